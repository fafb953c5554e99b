// The 編集 menu (undo and redo), the modified state shown in the title, and the question about
// unsaved work when the window closes.
#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenuBar>
#include <QScopedValueRollback>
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

void Quillmar::undo() {
    take_step(true);
}

void Quillmar::redo() {
    take_step(false);
}

void Quillmar::take_step(bool undoing) {
    // The table keeps its scroll position through whatever the step redraws.
    const QScopedValueRollback keep(table_draw_, TableDraw::InPlace);
    Outcome outcome = undoing ? session_.undo() : session_.redo();
    if (outcome.refused_step && outcome.box) {
        // A step that cannot be taken any more would stop the history there for good: the
        // refusal offers to take it out, so that the steps behind it can still be taken.
        const QString text = qs(outcome.box->text + "\n" + std::string(DROP_STEP_QUESTION));
        if (dialogs_.question(root_, qs(outcome.box->title), text)) {
            show_outcome(session_.drop_refused_step(undoing));
        }
        return;
    }
    show_outcome(outcome);
}

void Quillmar::show_moved_rows(const std::string& name, const std::vector<std::uint32_t>& moves) {
    const Dataset* shown = workspace_.current();
    if (table_draw_ == TableDraw::Prepared) {
        // A sort's end: its worker has moved the drawing already; shown when it is the table's.
        if (shown != nullptr && name == *workspace_.current_dataset && prepared_drawing_) {
            TableSnapshot drawing = std::move(*prepared_drawing_);
            prepared_drawing_.reset();
            const QPoint scroll = tree_->scroll_position();
            show_snapshot(std::move(drawing));
            tree_->restore_scroll_position(scroll);
        }
        return;
    }
    if (shown == nullptr || name != *workspace_.current_dataset || model_->dataset() != shown ||
        model_->snapshot().rows() != shown->data.size() || moves.size() != shown->data.size()) {
        show_current_dataset();
        return;
    }
    // The drawing's account column moves with the rows, nothing is classified again.
    TableSnapshot drawing = model_->snapshot();
    std::vector<std::uint32_t> accounts(moves.size());
    for (std::size_t i = 0; i < moves.size(); ++i) {
        accounts[i] = drawing.row_accounts[moves[i]];
    }
    drawing.row_accounts = std::move(accounts);
    const QPoint scroll = tree_->scroll_position();
    show_snapshot(std::move(drawing));
    tree_->restore_scroll_position(scroll);
}

void Quillmar::update_history_actions() {
    const bool idle = session_.can_change();
    if (auto* undo = root_->findChild<QAction*>(QStringLiteral("undoAction"))) {
        undo->setEnabled(idle && session_.can_undo());
    }
    if (auto* redo = root_->findChild<QAction*>(QStringLiteral("redoAction"))) {
        redo->setEnabled(idle && session_.can_redo());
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
    if (session_.foreground_busy() || command_depth_ > 0) {
        // Asked again once the work has ended: its end may change what there is to save.
        close_when_idle_ = true;
        return false;
    }
    switch (ask_to_save()) {
        case SaveAnswer::Save:
            // The save runs on; its end closes the window when it succeeded. A cancelled save
            // dialog keeps the window open.
            close_after_save_ = true;
            run_command(PROJECT_SAVE_ERROR_PREFIX, [this] { save_project(); });
            if (!session_.foreground_busy()) {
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

SaveAnswer Quillmar::ask_to_save() {
    // Text typed into a cell and not yet stored is work too: stored first, it counts.
    tree_->commit_open_editor();
    if (!modified()) {
        return SaveAnswer::Discard;
    }
    return dialogs_.save_question(root_, qs(SAVE_QUESTION_TITLE), qs(SAVE_QUESTION));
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

}  // namespace torvane
