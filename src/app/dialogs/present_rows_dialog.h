// The review after an import whose rows other statements of the same company already hold: the
// rows listed as the report of merge --dedupe lists them, and a button that takes them out of the
// imported dataset. The dialog changes nothing itself: the button hands the work to the
// application and the dialog closes.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "core/export/dedupe.h"

class QTableWidget;

namespace torvane {

class PresentRowsDialog : public QDialog {
    Q_OBJECT
  public:
    // Application-modal over `parent`: the rows of the dataset `name` that `rows` lists.
    PresentRowsDialog(const std::string& name, const std::vector<PresentRow>& rows,
                      QWidget* parent = nullptr);

    // Called when the delete button is pressed, before the dialog closes.
    void set_on_delete(std::function<void()> on_delete);

    QTableWidget* table() const { return table_; }

  private:
    QTableWidget* table_ = nullptr;
    std::function<void()> on_delete_;
};

}  // namespace torvane
