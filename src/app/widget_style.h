// Small pieces of the look that the main window and the dialogs share.
#pragma once

#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QHBoxLayout>
#include <QPushButton>
#include <QString>

namespace torvane {

inline QFont arial(int points, bool bold = false) {
    QFont font(QStringLiteral("Arial"), points);
    font.setBold(bold);
    return font;
}

// A flat button in a colour with white text and the given inner space; it shifts slightly while
// pressed, as the flat style has no frame to show it, and turns grey while disabled (its colour
// would otherwise hide that it does nothing).
inline QPushButton* make_colour_button(QWidget* parent, const QString& name, const QString& text,
                                       const char* background, int vertical_space,
                                       int horizontal_space) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    const int v = vertical_space;
    const int h = horizontal_space;
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                         " padding: %2px %3px; }"
                                         "QPushButton:pressed { padding: %4px %5px %6px %7px; }"
                                         "QPushButton:disabled { background: #95a5a6;"
                                         " color: #dfe4e5; }")
                              .arg(QString::fromLatin1(background))
                              .arg(v)
                              .arg(h)
                              .arg(v + 1)
                              .arg(h - 1)
                              .arg(v - 1)
                              .arg(h + 1));
    return button;
}

// Gives `bar` the look of a full-width bar with a background colour and returns its row layout,
// which lays its items out left to right.
inline QHBoxLayout* style_bar(QWidget* bar, const QString& name, const char* background,
                              int vertical_space) {
    bar->setObjectName(name);
    bar->setAutoFillBackground(true);
    bar->setStyleSheet(QStringLiteral("QWidget#%1 { background: %2; }")
                           .arg(name, QString::fromLatin1(background)));
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(5, vertical_space, 5, vertical_space);
    layout->setSpacing(5);
    return layout;
}

// A read-only combo box about `characters` characters wide.
template <typename Combo = QComboBox>
inline Combo* make_combo(QWidget* parent, const QString& name, int characters) {
    auto* combo = new Combo(parent);
    combo->setObjectName(name);
    combo->setEditable(false);
    combo->setMinimumWidth(combo->fontMetrics().averageCharWidth() * characters + 24);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return combo;
}

// Shows the busy cursor for as long as it lives.
class BusyCursor {
  public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace torvane
