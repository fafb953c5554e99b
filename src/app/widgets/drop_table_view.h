// The main table: a table view that takes files dropped from the desktop.
#pragma once

#include <QList>
#include <QTableView>
#include <QUrl>

namespace torvane {

class DropTableView : public QTableView {
    Q_OBJECT
  public:
    explicit DropTableView(QWidget* parent = nullptr);

  signals:
    // The dropped files, in the order of the drop.
    void files_dropped(const QList<QUrl>& urls);

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

}  // namespace torvane
