// The overview of all datasets: a table of their names, sizes and creation times from which the
// user selects the datasets to merge. The dialog changes nothing itself: the merge button hands
// the selected names to the application, which checks them, shows its boxes over the dialog and
// closes it after a merge.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "core/datasets/merged_view.h"

class QCheckBox;
class QPushButton;
class QTableView;

namespace torvane {

class OverviewModel;

class OverviewDialog : public QDialog {
    Q_OBJECT
  public:
    // Application-modal over `parent`, 650 x 450, the rows as given (name order).
    explicit OverviewDialog(std::vector<OverviewRow> rows, QWidget* parent = nullptr);

    // Called with selected_names() each time the merge button is pressed.
    void set_on_merge(std::function<void(const std::vector<std::string>&)> on_merge);

    // The selected rows' names in the order of the table, whatever order they were picked in.
    std::vector<std::string> selected_names() const;

    QTableView* table() const { return table_; }

    // Whether 重複を除く is ticked: the rows that an earlier selected dataset already holds are
    // left out of the merge. Not ticked when the dialog opens; until the person ticks or unticks
    // it, each change of the selection ticks it exactly when `test` finds that the selected
    // datasets hold repeated rows.
    bool dedupe() const;
    void set_duplicate_test(std::function<bool(const std::vector<std::string>&)> test);

  private:
    OverviewModel* model_ = nullptr;
    QTableView* table_ = nullptr;
    QCheckBox* dedupe_ = nullptr;
    std::function<void(const std::vector<std::string>&)> on_merge_;
    std::function<bool(const std::vector<std::string>&)> duplicate_test_;
    bool dedupe_chosen_ = false;  // the person ticked or unticked 重複を除く
};

}  // namespace torvane
