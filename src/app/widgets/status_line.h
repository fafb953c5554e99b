// The status line: one line of text on the background of its tone. The text is shown as plain
// text, cut short with "…" to the line's width, and whole in the tool tip; a long text never
// widens the window.
#pragma once

#include <QLabel>
#include <QString>
#include <string>

#include "core/report.h"

namespace torvane {

class StatusLine : public QLabel {
    Q_OBJECT
  public:
    explicit StatusLine(QWidget* parent = nullptr);

    // Shows `text`; Tone::Unchanged keeps the background of the tone shown before.
    void show_status(const std::string& text, Tone tone);
    Tone tone() const { return tone_; }
    // The whole text of the last update (text() is the line as shown).
    const QString& full_text() const { return full_text_; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void update_shown_text();

    Tone tone_ = Tone::Notice;
    QString full_text_;
    QString line_;  // full_text_ on one line
};

}  // namespace torvane
