// The one-line box that edits a table cell in place. It commits once: on Return (or Enter) or
// when it loses the keyboard focus, whichever comes first. No key cancels it.
#pragma once

#include <QLineEdit>

namespace torvane {

class CellEditor : public QLineEdit {
    Q_OBJECT
  public:
    explicit CellEditor(QWidget* parent = nullptr);

  signals:
    // The text as typed; emitted at most once.
    void committed(const QString& text);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    void commit();
    bool committed_ = false;
};

}  // namespace torvane
