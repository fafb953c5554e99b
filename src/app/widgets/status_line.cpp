#include "app/widgets/status_line.h"

#include "app/qt_text.h"

namespace torvane {

namespace {

const char* tone_colour(Tone tone) {
    switch (tone) {
        case Tone::Success:
            return "#d4edda";
        case Tone::Notice:
            return "#fff3cd";
        case Tone::Error:
            return "#f8d7da";
        case Tone::Unchanged:
            break;
    }
    return "#fff3cd";
}

}  // namespace

StatusLine::StatusLine(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("statusLabel"));
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
}

void StatusLine::show_status(const std::string& text, Tone tone) {
    if (tone != Tone::Unchanged) {
        tone_ = tone;
    }
    setText(qs(text));
    setStyleSheet(QStringLiteral("QLabel { background: %1; padding: 5px 10px; }")
                      .arg(QString::fromLatin1(tone_colour(tone_))));
}

}  // namespace torvane
