#include "app/models/overview_model.h"

#include "app/qt_text.h"
#include "app/window_texts.h"

namespace torvane {

OverviewModel::OverviewModel(std::vector<OverviewRow> rows, QObject* parent)
    : QAbstractTableModel(parent), rows_(std::move(rows)) {}

int OverviewModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int OverviewModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(OVERVIEW_COLUMNS.size());
}

QVariant OverviewModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) {
        return {};
    }
    const auto column = static_cast<std::size_t>(index.column());
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(
            Qt::AlignVCenter |
            (OVERVIEW_COLUMNS[column].right_aligned ? Qt::AlignRight : Qt::AlignLeft));
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    // An item view draws its text as it stands: a name never becomes markup here.
    const OverviewRow& r = row(index.row());
    switch (column) {
        case 0:
            return one_line_marked(qs(r.name));
        case 1:
            return QString::number(r.rows);
        case 2:
            return QString::number(r.columns);
        default:
            return qs(r.created);
    }
}

QVariant OverviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= columnCount()) {
        return {};
    }
    return qs(OVERVIEW_COLUMNS[static_cast<std::size_t>(section)].heading);
}

}  // namespace torvane
