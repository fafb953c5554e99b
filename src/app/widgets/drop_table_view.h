// The main table: a table view that takes files dropped from the desktop, reports releases over
// its headings, and can keep its scroll position across a redraw.
#pragma once

#include <QList>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QTableView>
#include <QUrl>

class QMouseEvent;

namespace torvane {

class DropTableView : public QTableView {
    Q_OBJECT
  public:
    explicit DropTableView(QWidget* parent = nullptr);

    // The horizontal and vertical scroll bar values.
    QPoint scroll_position() const;
    // Lays the rows and columns out at once (a model reset only schedules it, and the scroll
    // bars' ranges stay empty until then) and scrolls back to `position`, as far as it goes.
    void restore_scroll_position(QPoint position);
    // Stores the text of a cell editor still open, as Return would, and closes it; nothing
    // when none is open. Commands that read what is unsaved call it first, so that text typed
    // but not yet stored is not lost.
    void commit_open_editor();

  signals:
    // The dropped files, in the order of the drop.
    void files_dropped(const QList<QUrl>& urls);
    // The left button was released over the headings; `section` is the column under the pointer
    // (0 for the row-number column, -1 past the last one). Emitted before the heading handles
    // the release, so before its sectionClicked.
    void heading_released(int section);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Opens the cell's editor on a double click even when no press on the same cell came
    // before it (some window systems send the double click alone).
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // Remembers which cell an editor was opened on, for commit_open_editor.
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    QPersistentModelIndex edited_;  // the cell of the editor opened last
};

}  // namespace torvane
