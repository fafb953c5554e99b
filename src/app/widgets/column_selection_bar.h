// The column-selection bar: one check box per display column, ticked when drawn; the
// selected-columns export reads the ticks. The boxes scroll sideways when there are many.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

class QCheckBox;

namespace torvane {

class ColumnSelectionBar : public QWidget {
    Q_OBJECT
  public:
    explicit ColumnSelectionBar(QWidget* parent = nullptr);

    // Replaces the check boxes by one ticked box per column (none for an empty list).
    void set_columns(const std::vector<std::string>& columns);

    // The display indices whose boxes are ticked, ascending.
    std::vector<std::size_t> ticked() const;

  private:
    QWidget* container_ = nullptr;
    std::vector<QCheckBox*> boxes_;  // display index -> its check box
};

}  // namespace torvane
