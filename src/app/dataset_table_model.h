// The main table's model: the current dataset as drawn, a row-number column in front. Cell texts
// are read from the dataset when shown; whoever changes or drops the dataset sets a new drawing
// (or clears the model) before the view paints again.
#pragma once

#include <QAbstractTableModel>
#include <string>

#include "core/table/display.h"

namespace torvane {

class DatasetTableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    using QAbstractTableModel::QAbstractTableModel;

    // Replaces everything shown by `snapshot`, a drawing of `dataset` (which must outlive its
    // use here), with the sort marker at `sort_column_index` (-1: none).
    void set_snapshot(const Dataset& dataset, TableSnapshot snapshot, long sort_column_index,
                      std::string sort_order);
    void clear();

    const TableSnapshot& snapshot() const { return snapshot_; }
    const Dataset* dataset() const { return dataset_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

  private:
    TableSnapshot snapshot_;
    const Dataset* dataset_ = nullptr;
    long sort_column_index_ = -1;
    std::string sort_order_ = "asc";
    bool has_columns_ = false;
};

}  // namespace torvane
