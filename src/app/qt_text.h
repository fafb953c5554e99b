// Conversions at the widget boundary: the core speaks UTF-8 std::string, Qt speaks QString. Also
// the forms in which text from a file, a person or a service may reach a widget safely.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace torvane {

inline QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string utf8(const QString& text) {
    return text.toStdString();
}

// A button, check-box or action label that shows `text` as it stands: a single "&" would mark a
// keyboard mnemonic and vanish.
inline QString mnemonic_safe(const QString& text) {
    QString out = text;
    return out.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// A tool tip that shows `text` literally. Tool tips guess their format, so plain text that looks
// like markup would be drawn (and its images loaded); escaped markup that keeps white space and
// line breaks shows it as written, wrapped to the screen.
inline QString tool_tip_text(const QString& text) {
    if (text.isEmpty()) {
        return {};
    }
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

// `text` on one line: line breaks, tabs and other control characters become spaces.
inline QString one_line(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7f && u < 0xa0) || u == 0x2028 || u == 0x2029) {
            c = QLatin1Char(' ');
        }
    }
    return out;
}

}  // namespace torvane
