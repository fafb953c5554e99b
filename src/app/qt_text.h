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

// An amount as the summary file writes it ("8000", "-1200", "1,234.50") with thousands
// separators in its whole part too ("8,000", "-1,200"), as the window shows amounts. Any other
// text comes back as it is.
inline std::string grouped_amount(std::string_view amount) {
    const std::size_t sign = amount.starts_with('-') ? 1 : 0;
    std::size_t end = amount.find('.');
    if (end == std::string_view::npos) {
        end = amount.size();
    }
    if (end <= sign) {
        return std::string(amount);
    }
    for (std::size_t i = sign; i < end; ++i) {
        if (amount[i] < '0' || amount[i] > '9') {
            return std::string(amount);  // already grouped, or not a plain amount
        }
    }
    std::string out(amount.substr(0, sign));
    for (std::size_t i = sign; i < end; ++i) {
        if (i > sign && (end - i) % 3 == 0) {
            out += ',';
        }
        out += amount[i];
    }
    out += amount.substr(end);
    return out;
}

// Window titles read "[*]" as the place of the modified mark: a name in a title keeps it doubled,
// which shows it as written, and stays on one line.
inline QString title_safe(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        out += (u < 0x20 || (u >= 0x7f && u < 0xa0) || u == 0x2028 || u == 0x2029)
                   ? QChar(QLatin1Char(' '))
                   : c;
    }
    return out.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

// A button, check-box or action label that shows `text` as it stands: a single "&" would mark a
// keyboard mnemonic and vanish.
inline QString mnemonic_safe(const QString& text) {
    QString out = text;
    return out.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Tool tips longer than this are cut short with "…": a tool tip is read at a glance.
inline constexpr qsizetype TOOL_TIP_CHARS = 1000;
// A run of this many characters without a break opportunity gets one, so that a tool tip wraps.
inline constexpr qsizetype TOOL_TIP_UNBROKEN_RUN = 40;

// A tool tip that shows `text` literally. Tool tips guess their format, so plain text that looks
// like markup would be drawn (and its images loaded); escaped markup that keeps white space and
// line breaks shows it as written. It wraps at a readable width: a long run without spaces (a
// shop name of digits and letters) gets invisible break opportunities, and a very long text is
// cut short.
inline QString tool_tip_text(const QString& text) {
    if (text.isEmpty()) {
        return {};
    }
    QString shown = text;
    if (shown.size() > TOOL_TIP_CHARS) {
        qsizetype cut = TOOL_TIP_CHARS;
        if (shown.at(cut - 1).isHighSurrogate()) {
            --cut;
        }
        shown = shown.left(cut) + QChar(0x2026);
    }
    QString broken;
    broken.reserve(shown.size() + shown.size() / TOOL_TIP_UNBROKEN_RUN);
    qsizetype run = 0;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QChar c = shown.at(i);
        run = c.isSpace() ? 0 : run + 1;
        // Never between the halves of a surrogate pair.
        if (run > TOOL_TIP_UNBROKEN_RUN && !c.isLowSurrogate()) {
            broken += QChar(0x200b);  // zero width space
            run = 1;
        }
        broken += c;
    }
    return QStringLiteral("<p style='white-space:pre-wrap'>") + broken.toHtmlEscaped() +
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

// A name on one line with its line breaks marked "↵" (a dataset name made from a file name may
// hold them), other control characters as spaces: a list or a selector shows one line per name.
inline QString one_line_marked(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (u == u'\r' && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
            continue;  // CR LF is one break
        }
        if (u == u'\n' || u == u'\r' || u == 0x2028 || u == 0x2029) {
            out += QChar(0x21b5);
        } else if (u < 0x20 || (u >= 0x7f && u < 0xa0)) {
            out += QLatin1Char(' ');
        } else {
            out += text.at(i);
        }
    }
    return out;
}

}  // namespace torvane
