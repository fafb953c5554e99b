// The review dialog of an AI answer: one row per shop -> account pair with a check box, so the
// user can leave out wrong pairs before they become rules. The dialog touches no file: pressing
// "承認して追加" hands the ticked pairs to the application, which appends them, shows the boxes
// and closes the dialog on success.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <vector>

#include "core/ai/classification.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;

namespace torvane {

class ReviewDialog : public QDialog {
    Q_OBJECT
  public:
    // Builds the rows in answer order, every row ticked except pairs that cannot be written as a
    // rule (pair_refusal_reason), which are shown unticked and disabled with their reason.
    // Application-modal over `parent`, 800 x 600, resizable; call show() or open().
    explicit ReviewDialog(const Classifications& classifications, QWidget* parent = nullptr);

    // Called with approved() each time "承認して追加" is pressed, possibly with no pairs; the
    // callee warns about an empty approval, appends, and closes the dialog (accept()) on success.
    void set_on_approve(std::function<void(const Classifications&)> on_approve);

    // The ticked pairs, in row order.
    Classifications approved() const;

    // For tests: the rows and their widgets.
    int row_count() const { return static_cast<int>(rows_.size()); }
    QCheckBox* check_box(int row) const { return rows_.at(static_cast<std::size_t>(row)).check; }
    QString shop_text(int row) const;
    QString account_text(int row) const;
    QString refusal_text(int row) const;  // empty for a pair that can be approved
    QPushButton* approve_button() const { return approve_button_; }
    QPushButton* cancel_button() const { return cancel_button_; }

  signals:
    // Emitted with approved() when "承認して追加" is pressed, after the callback has run.
    void approve_requested(const torvane::Classifications& approved);

  private:
    struct Row {
        std::string shop;
        nlohmann::ordered_json value;
        QCheckBox* check = nullptr;
        QLabel* shop_label = nullptr;
        QLabel* account_label = nullptr;
        QLabel* reason_label = nullptr;  // only for refused pairs
    };

    QWidget* make_header(int check_width, int arrow_width, int account_width);
    QWidget* make_row(Row& row, QWidget* panel, int check_width, int arrow_width,
                      int account_width);
    void on_approve_clicked();

    std::vector<Row> rows_;
    QPushButton* approve_button_ = nullptr;
    QPushButton* cancel_button_ = nullptr;
    std::function<void(const Classifications&)> on_approve_;
};

}  // namespace torvane
