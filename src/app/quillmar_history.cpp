// The 編集 menu (undo and redo), the modified state shown in the title, and the question about
// unsaved work when the window closes.
#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenuBar>
#include <QUndoStack>
#include <algorithm>
#include <cstdint>

#include "app/dialogs/user_dialogs.h"
#include "app/history_steps.h"
#include "app/models/dataset_table_model.h"
#include "app/qt_text.h"
#include "app/quillmar.h"
#include "app/widgets/drop_table_view.h"
#include "app/window_texts.h"
#include "core/datasets/project_file.h"
#include "core/rules/kamoku_file.h"

namespace torvane {

void Quillmar::build_edit_menu() {
    QMenu* menu = root_->menuBar()->addMenu(qs(EDIT_MENU));
    menu->setTearOffEnabled(false);
    QAction* undo = menu->addAction(qs(UNDO_ACTION));
    undo->setObjectName(QStringLiteral("undoAction"));
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    connect(undo, &QAction::triggered, this, [this] { run_command({}, [this] { this->undo(); }); });
    QAction* redo = menu->addAction(qs(REDO_ACTION));
    redo->setObjectName(QStringLiteral("redoAction"));
    redo->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    connect(redo, &QAction::triggered, this, [this] { run_command({}, [this] { this->redo(); }); });
    update_history_actions();
}

void Quillmar::record(HistoryStep* step) {
    history_->push(step);
    keep_history_within(*history_, history_budget_);
    update_history_actions();
}

bool Quillmar::modified() const {
    const int clean = history_->cleanIndex();
    if (clean < 0) {
        return true;  // the saved state was undone and replaced by other steps
    }
    const int now = history_->index();
    for (int i = std::min(clean, now); i < std::max(clean, now); ++i) {
        if (static_cast<const HistoryStep*>(history_->command(i))->changes_project()) {
            return true;
        }
    }
    return false;
}

void Quillmar::undo() {
    if (!history_->canUndo()) {
        return;
    }
    auto* step = static_cast<HistoryStep*>(
        const_cast<QUndoCommand*>(history_->command(history_->index() - 1)));
    if (step->forgotten()) {
        return;
    }
    if (auto refusal = step->prepare(true)) {
        dialogs_.error(root_, qs(HISTORY_REFUSED_TITLE), qs(*refusal));
        return;
    }
    // The drawing shown before the step, which a sort's step moves along with the rows.
    history_->undo();
    // The step now holds what the datasets gave back to it.
    keep_history_within(*history_, history_budget_);
    show_after_history(*step, true);
}

void Quillmar::redo() {
    if (!history_->canRedo()) {
        return;
    }
    auto* step =
        static_cast<HistoryStep*>(const_cast<QUndoCommand*>(history_->command(history_->index())));
    if (step->forgotten()) {
        return;
    }
    if (auto refusal = step->prepare(false)) {
        dialogs_.error(root_, qs(HISTORY_REFUSED_TITLE), qs(*refusal));
        return;
    }
    history_->redo();
    keep_history_within(*history_, history_budget_);
    show_after_history(*step, false);
}

void Quillmar::show_after_history(const HistoryStep& step, bool undone) {
    const QString step_text = step.text();
    update_dataset_combo();
    const auto* sort = dynamic_cast<const RowSortStep*>(&step);
    const Dataset* shown = workspace_.current();
    if (sort != nullptr && shown != nullptr && sort->name() == *workspace_.current_dataset &&
        model_->dataset() == shown && model_->snapshot().rows() == shown->data.size()) {
        // The rows moved: the drawing's account column moves with them, nothing is classified
        // again.
        dataset_combo_->setCurrentText(qs(*workspace_.current_dataset));
        TableSnapshot drawing = model_->snapshot();
        const std::vector<std::uint32_t> moves = sort->moves(undone);
        std::vector<std::uint32_t> accounts(moves.size());
        for (std::size_t i = 0; i < moves.size(); ++i) {
            accounts[i] = drawing.row_accounts[moves[i]];
        }
        drawing.row_accounts = std::move(accounts);
        const QPoint scroll = tree_->scroll_position();
        show_snapshot(std::move(drawing));
        tree_->restore_scroll_position(scroll);
    } else if (shown != nullptr) {
        dataset_combo_->setCurrentText(qs(*workspace_.current_dataset));
        redraw_in_place();
    } else {
        workspace_.current_dataset.reset();
        dataset_combo_->setCurrentIndex(-1);
        clear_table();
    }
    set_status(utf8((undone ? qs(UNDONE_STATUS) : qs(REDONE_STATUS)) + step_text), Tone::Notice);
}

void Quillmar::update_history_actions() {
    const bool idle = !ai_running() && !foreground_busy();
    // A forgotten step ends the history on its side.
    auto can_take = [this](int index) {
        return index >= 0 && index < history_->count() &&
               !static_cast<const HistoryStep*>(history_->command(index))->forgotten();
    };
    if (auto* undo = root_->findChild<QAction*>(QStringLiteral("undoAction"))) {
        undo->setEnabled(idle && can_take(history_->index() - 1));
    }
    if (auto* redo = root_->findChild<QAction*>(QStringLiteral("redoAction"))) {
        redo->setEnabled(idle && can_take(history_->index()));
    }
}

void Quillmar::update_title() {
    const std::string mark = modified() ? "*" : "";
    if (workspace_.project_file) {
        root_->setWindowTitle(
            qs(project_window_title(mark + project_file_name(*workspace_.project_file))));
    } else {
        root_->setWindowTitle(qs(mark) + QStringLiteral("Torvane"));
    }
}

bool Quillmar::confirm_close() {
    if (foreground_busy() || command_depth_ > 0) {
        // Asked again once the work has ended: its end may change what there is to save.
        close_when_idle_ = true;
        return false;
    }
    if (!modified()) {
        return true;
    }
    switch (dialogs_.save_question(root_, qs(SAVE_QUESTION_TITLE), qs(SAVE_QUESTION))) {
        case SaveAnswer::Save:
            // The save runs on; its end closes the window when it succeeded. A cancelled save
            // dialog keeps the window open.
            close_after_save_ = true;
            run_command(PROJECT_SAVE_ERROR_PREFIX, [this] { save_project(); });
            if (!foreground_busy()) {
                close_after_save_ = false;
            }
            return false;
        case SaveAnswer::Discard:
            return true;
        case SaveAnswer::Cancel:
            return false;
    }
    return false;
}

bool Quillmar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == root_ && event->type() == QEvent::Close) {
        if (!confirm_close()) {
            event->ignore();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void Quillmar::record_rule_file_change(const QString& text, RuleFileChange change) {
    if (change.after == change.before) {
        return;
    }
    record(new RuleFileStep(
        text, base_dir_, std::move(change.before), std::move(change.after), console_,
        [this] { rules_.kamoku_data = load_kamoku_file(base_dir_, console_, errors_); }));
}

}  // namespace torvane
