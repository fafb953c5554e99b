#include "app/widgets/cell_editor.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <limits>

namespace torvane {

CellEditor::CellEditor(QWidget* parent) : QLineEdit(parent) {
    setObjectName(QStringLiteral("cellEditor"));
    // Its context menu would take the focus away and so commit the box under the menu.
    setContextMenuPolicy(Qt::NoContextMenu);
    // A line edit keeps 32767 characters by default and would cut a longer cell short even when
    // the box is left unchanged; a cell may be far longer.
    setMaxLength(std::numeric_limits<int>::max());
}

void CellEditor::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            commit();
            return;
        case Qt::Key_Escape:
            // No key cancels an edit; leaving the box is what ends it.
            event->accept();
            return;
        default:
            QLineEdit::keyPressEvent(event);
    }
}

void CellEditor::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    commit();
}

void CellEditor::commit() {
    if (committed_) {
        return;
    }
    committed_ = true;
    emit committed(text());
}

}  // namespace torvane
