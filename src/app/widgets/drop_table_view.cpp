#include "app/widgets/drop_table_view.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>

namespace torvane {

DropTableView::DropTableView(QWidget* parent) : QTableView(parent) {
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    // The heading's own release handling (which emits sectionClicked) runs after this filter.
    horizontalHeader()->viewport()->installEventFilter(this);
}

QPoint DropTableView::scroll_position() const {
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

void DropTableView::restore_scroll_position(QPoint position) {
    updateGeometries();
    horizontalScrollBar()->setValue(position.x());
    verticalScrollBar()->setValue(position.y());
}

bool DropTableView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == horizontalHeader()->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton &&
            horizontalHeader()->viewport()->rect().contains(mouse->position().toPoint())) {
            emit heading_released(horizontalHeader()->logicalIndexAt(mouse->position().toPoint()));
        }
    }
    return QTableView::eventFilter(watched, event);
}

void DropTableView::mouseDoubleClickEvent(QMouseEvent* event) {
    QTableView::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton || state() == QAbstractItemView::EditingState) {
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid()) {
        edit(index, QAbstractItemView::DoubleClicked, event);
    }
}

bool DropTableView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    const bool opened = QTableView::edit(index, trigger, event);
    if (opened) {
        edited_ = index;
    }
    return opened;
}

void DropTableView::commit_open_editor() {
    if (state() != QAbstractItemView::EditingState || !edited_.isValid()) {
        return;
    }
    if (QWidget* editor = indexWidget(edited_)) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void DropTableView::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void DropTableView::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void DropTableView::dropEvent(QDropEvent* event) {
    if (!event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    emit files_dropped(event->mimeData()->urls());
}

}  // namespace torvane
