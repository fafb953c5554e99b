// The status line: one line of text on the background of its tone.
#pragma once

#include <QLabel>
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

  private:
    Tone tone_ = Tone::Notice;
};

}  // namespace torvane
