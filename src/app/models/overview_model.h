// The overview dialog's table: one row per dataset with its name, rows, columns and creation time.
#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "core/datasets/merged_view.h"

namespace torvane {

class OverviewModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit OverviewModel(std::vector<OverviewRow> rows, QObject* parent = nullptr);

    const OverviewRow& row(int index) const { return rows_.at(static_cast<std::size_t>(index)); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

  private:
    std::vector<OverviewRow> rows_;
};

}  // namespace torvane
