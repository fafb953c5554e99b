#include "app/models/dataset_table_model.h"

#include <QBrush>
#include <QColor>

#include "app/qt_text.h"

namespace torvane {

void DatasetTableModel::set_snapshot(const Dataset& dataset, TableSnapshot snapshot,
                                     long sort_column_index, std::string sort_order) {
    set_snapshot([&dataset] { return &dataset; }, std::move(snapshot), sort_column_index,
                 std::move(sort_order));
}

void DatasetTableModel::set_snapshot(DatasetSource source, TableSnapshot snapshot,
                                     long sort_column_index, std::string sort_order) {
    beginResetModel();
    snapshot_ = std::move(snapshot);
    source_ = std::move(source);
    sort_column_index_ = sort_column_index;
    sort_order_ = std::move(sort_order);
    has_columns_ = true;
    endResetModel();
}

void DatasetTableModel::clear() {
    beginResetModel();
    snapshot_ = TableSnapshot{};
    source_ = nullptr;
    has_columns_ = false;
    tool_tip_ = nullptr;
    endResetModel();
}

int DatasetTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(snapshot_.rows());
}

int DatasetTableModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid() || !has_columns_) {
        return 0;
    }
    return static_cast<int>(snapshot_.columns.size()) + 1;
}

QVariant DatasetTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    auto row = static_cast<std::size_t>(index.row());
    if (role == Qt::ToolTipRole && index.column() > 0 && tool_tip_) {
        if (std::optional<QString> tip =
                tool_tip_(row, static_cast<std::size_t>(index.column() - 1))) {
            return tool_tip_text(*tip);
        }
    }
    if (role == Qt::DisplayRole || (role == Qt::ToolTipRole && index.column() > 0)) {
        // The tool tip shows the whole text of a cell that its column width cuts short.
        if (index.column() == 0) {
            return qs(row_number_text(row));
        }
        const Dataset* dataset = this->dataset();
        if (dataset == nullptr || row >= dataset->data.size()) {
            return QString();
        }
        const RowView cells = dataset->data[row];
        auto column = static_cast<std::size_t>(index.column() - 1);
        QString text = column < snapshot_.shown_size(cells) ? qs(snapshot_.text(row, cells, column))
                                                            : QString();
        return role == Qt::ToolTipRole ? tool_tip_text(text) : text;
    }
    if (role == Qt::BackgroundRole) {
        return QBrush(row_tag(row) == "evenrow" ? QColor(0xe6, 0xf3, 0xff) : QColor(Qt::white));
    }
    return {};
}

QVariant DatasetTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    if (section <= 0 || section > static_cast<int>(snapshot_.columns.size())) {
        return QString();  // the row-number column has no heading
    }
    return qs(heading_text(snapshot_.columns, static_cast<std::size_t>(section - 1),
                           sort_column_index_, sort_order_));
}

}  // namespace torvane
