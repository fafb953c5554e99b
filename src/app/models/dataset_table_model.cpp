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
    if (role == Qt::DisplayRole || role == Qt::EditRole ||
        (role == Qt::ToolTipRole && index.column() > 0)) {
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
        // Light blue and white in turn, the first row blue.
        return QBrush(row % 2 == 0 ? QColor(0xe6, 0xf3, 0xff) : QColor(Qt::white));
    }
    return {};
}

Qt::ItemFlags DatasetTableModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // The data cells are edited in place; the row numbers are not, nor the accounts, which
    // change only through the rule file: no editor opens where nothing could be stored.
    if (index.isValid() && index.column() > 0 &&
        static_cast<std::size_t>(index.column() - 1) != snapshot_.account_column && editable_ &&
        edit_) {
        flags |= Qt::ItemIsEditable;
    }
    return flags;
}

bool DatasetTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || index.column() < 1 || !editable_ || !edit_ ||
        index.row() >= rowCount()) {
        return false;
    }
    if (!edit_(static_cast<std::size_t>(index.row()), static_cast<std::size_t>(index.column() - 1),
               value.toString())) {
        return false;
    }
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole, Qt::ToolTipRole});
    return true;
}

void DatasetTableModel::redraw_row(std::size_t row, const Rules& rules) {
    const Dataset* dataset = this->dataset();
    if (dataset == nullptr || row >= snapshot_.rows()) {
        return;
    }
    torvane::redraw_row(snapshot_, *dataset, rules, row);
    const QModelIndex account =
        index(static_cast<int>(row), static_cast<int>(snapshot_.account_column) + 1);
    emit dataChanged(account, account, {Qt::DisplayRole, Qt::EditRole, Qt::ToolTipRole});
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
