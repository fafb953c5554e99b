// The review dialog of an AI answer: a table of shop -> account pairs, each with a tick, so the
// user can leave out wrong pairs, or correct their accounts, before they become rules. The rows
// are a view over ReviewModel: no widgets per row, so a large answer opens at once. The dialog
// touches no file: pressing "承認して追加" hands the ticked pairs to the application, which
// appends them, shows the boxes and closes the dialog on success.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>

#include "core/ai/classification.h"

class QPushButton;
class QTableView;

namespace torvane {

class ReviewModel;

class ReviewDialog : public QDialog {
    Q_OBJECT
  public:
    // Rows in answer order, every row ticked except pairs that cannot be written as a rule, which
    // are shown unticked and disabled with their reason. `accounts` are the accounts that exist
    // (those of the rule file and of the account set file), offered when an account is corrected
    // (any other text may be typed); a pair whose account is none of them is marked 新規 and can
    // still be corrected and approved. Application-modal over `parent`, 800 x 600,
    // resizable; call show() or open().
    explicit ReviewDialog(const Classifications& classifications, QWidget* parent = nullptr,
                          const QStringList& accounts = {});

    // Called with approved() each time "承認して追加" is pressed, possibly with no pairs; the
    // callee warns about an empty approval, appends, and closes the dialog (accept()) on success.
    void set_on_approve(std::function<void(const Classifications&)> on_approve);

    // The ticked pairs, in row order, with the accounts as corrected.
    Classifications approved() const;

    // What tests and the application may look at and do.
    int row_count() const;
    QString shop_text(int row) const;
    QString account_text(int row) const;
    QString refusal_text(int row) const;  // empty for a pair that can be approved
    bool is_new_account(int row) const;   // marked 新規
    bool is_ticked(int row) const;
    bool is_tickable(int row) const;
    QTableView* view() const { return view_; }
    ReviewModel* model() const { return model_; }
    const QStringList& accounts() const { return accounts_; }
    QPushButton* approve_button() const { return approve_button_; }
    QPushButton* cancel_button() const { return cancel_button_; }
    QPushButton* select_all_button() const { return select_all_button_; }
    QPushButton* clear_all_button() const { return clear_all_button_; }

  signals:
    // Emitted with approved() when "承認して追加" is pressed, after the callback has run.
    void approve_requested(const torvane::Classifications& approved);

  private:
    void on_approve_clicked();
    void fit_row_height(int row);

    ReviewModel* model_ = nullptr;
    QTableView* view_ = nullptr;
    QStringList accounts_;
    int line_height_ = 0;
    QPushButton* approve_button_ = nullptr;
    QPushButton* cancel_button_ = nullptr;
    QPushButton* select_all_button_ = nullptr;
    QPushButton* clear_all_button_ = nullptr;
    std::function<void(const Classifications&)> on_approve_;
};

}  // namespace torvane
