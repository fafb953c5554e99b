#include "app/widgets/status_line.h"

#include <QFontMetrics>
#include <QResizeEvent>
#include <algorithm>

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

// The widest the label asks to be; the layout gives it the window's width anyway.
constexpr int SMALL_WIDTH = 40;

}  // namespace

StatusLine::StatusLine(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("statusLabel"));
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void StatusLine::show_status(const std::string& text, Tone tone) {
    if (tone != Tone::Unchanged) {
        tone_ = tone;
    }
    full_text_ = qs(text);
    line_ = one_line(full_text_);
    setToolTip(tool_tip_text(full_text_));
    setStyleSheet(QStringLiteral("QLabel { background: %1; padding: 5px 10px; }")
                      .arg(QString::fromLatin1(tone_colour(tone_))));
    update_shown_text();
}

QSize StatusLine::minimumSizeHint() const {
    return sizeHint();
}

QSize StatusLine::sizeHint() const {
    // One line's height whatever the text, even while the shown text is still empty.
    const QMargins margins = contentsMargins();
    const int line = fontMetrics().height() + margins.top() + margins.bottom();
    return {SMALL_WIDTH, std::max(line, QLabel::sizeHint().height())};
}

void StatusLine::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    update_shown_text();
}

void StatusLine::update_shown_text() {
    // contentsRect() leaves out the style sheet's padding.
    const int width = std::max(0, contentsRect().width());
    const QString shown = fontMetrics().elidedText(line_, Qt::ElideRight, width);
    if (shown != text()) {
        setText(shown);
    }
}

}  // namespace torvane
