#include "app/dialogs/review_dialog.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "app/qt_text.h"
#include "app/widget_style.h"
#include "core/ai/kamoku_append.h"

namespace torvane {

namespace {

constexpr int SIDE = 10;           // space at the sides of every block
constexpr int GAP = 5;             // space between the columns of the header and of the rows
constexpr int SCROLL_FILLER = 17;  // the header's right end, above the list's scroll bar
constexpr int SHOP_WRAP = 450;     // shop names wrap at this width

// Width of `n` characters of a font, as a label "n characters wide" would have.
int chars(const QFont& font, int n) {
    return QFontMetrics(font).horizontalAdvance(QLatin1Char('0')) * n;
}

// A label that shows data as plain text: names from the model must never be read as markup.
QLabel* data_label(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

ReviewDialog::ReviewDialog(const Classifications& classifications, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("reviewDialog"));
    setWindowTitle(QStringLiteral("AI分類結果の確認"));
    // Takes all input of the application while open, over its parent window.
    setWindowModality(Qt::ApplicationModal);
    setSizeGripEnabled(true);
    resize(800, 600);

    // The columns of the header and of the rows share their widths, so they line up; each is the
    // wider of the header's and the row's own "n characters".
    const QFont header_font = arial(9, true);
    const QFont row_font = font();
    const int check_width = std::max(chars(header_font, 6), chars(row_font, 4) + 16);
    const int arrow_width = std::max(chars(header_font, 3), chars(row_font, 3));
    const int account_width = std::max(chars(header_font, 20), chars(row_font, 20));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* instruction =
        new QLabel(QStringLiteral("以下の分類結果を確認してください "
                                  "(チェックを外すとkamoku.txtへの追加から除外されます)"),
                   this);
    instruction->setObjectName(QStringLiteral("instructionLabel"));
    instruction->setFont(arial(10, true));
    instruction->setWordWrap(true);
    instruction->setContentsMargins(SIDE, SIDE, SIDE, SIDE);
    layout->addWidget(instruction);

    auto* header_holder = new QWidget(this);
    auto* header_holder_layout = new QHBoxLayout(header_holder);
    header_holder_layout->setContentsMargins(SIDE, 0, SIDE, GAP);
    header_holder_layout->addWidget(make_header(check_width, arrow_width, account_width));
    layout->addWidget(header_holder);

    auto* area = new QScrollArea(this);
    area->setObjectName(QStringLiteral("rowsArea"));
    // A resizable widget makes the panel as wide as the area and the scrollable region as large as
    // the panel, whenever either changes size.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar's width is what the header's filler stands above; a style sheet sets the width that
    // the area's own layout reserves, not just the widget's.
    area->setStyleSheet(QStringLiteral("QScrollBar:vertical { width: %1px; }").arg(SCROLL_FILLER));
    auto* panel = new QWidget(area);
    panel->setObjectName(QStringLiteral("rowsPanel"));
    auto* panel_layout = new QVBoxLayout(panel);
    panel_layout->setContentsMargins(0, 0, 0, 0);
    panel_layout->setSpacing(0);
    rows_.reserve(classifications.size());
    for (const auto& [shop, value] : classifications) {
        rows_.push_back(Row{shop, value});
    }
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        QWidget* row = make_row(rows_[i], panel, check_width, arrow_width, account_width);
        row->setObjectName(QStringLiteral("row%1").arg(i));
        panel_layout->addWidget(row);
    }
    panel_layout->addStretch(1);
    area->setWidget(panel);

    auto* area_holder = new QWidget(this);
    auto* area_holder_layout = new QHBoxLayout(area_holder);
    area_holder_layout->setContentsMargins(SIDE, 0, SIDE, GAP);
    area_holder_layout->addWidget(area);
    layout->addWidget(area_holder, 1);

    auto* buttons = new QWidget(this);
    auto* buttons_layout = new QHBoxLayout(buttons);
    buttons_layout->setContentsMargins(SIDE, GAP, SIDE, SIDE);
    buttons_layout->setSpacing(SIDE);
    approve_button_ = make_colour_button(buttons, QStringLiteral("approveButton"),
                                         QStringLiteral("承認して追加"), "#27ae60", 6, 20);
    cancel_button_ = make_colour_button(buttons, QStringLiteral("cancelButton"),
                                        QStringLiteral("キャンセル"), "#95a5a6", 6, 20);
    // Equal stretch and no size preference of their own give the two buttons equal widths.
    for (QPushButton* button : {approve_button_, cancel_button_}) {
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        button->setMinimumWidth(button->sizeHint().width());
        buttons_layout->addWidget(button, 1);
    }
    approve_button_->setMinimumWidth(
        std::max(approve_button_->minimumWidth(), cancel_button_->minimumWidth()));
    cancel_button_->setMinimumWidth(approve_button_->minimumWidth());
    approve_button_->setDefault(false);
    approve_button_->setAutoDefault(false);
    cancel_button_->setAutoDefault(false);
    layout->addWidget(buttons);

    connect(approve_button_, &QPushButton::clicked, this, &ReviewDialog::on_approve_clicked);
    connect(cancel_button_, &QPushButton::clicked, this, &QDialog::reject);
}

QWidget* ReviewDialog::make_header(int check_width, int arrow_width, int account_width) {
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("headerStrip"));
    header->setAttribute(Qt::WA_StyledBackground, true);
    header->setStyleSheet(QStringLiteral("QWidget#headerStrip { background: #ecf0f1; }"));
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(GAP);
    const QFont font = arial(9, true);
    auto add = [&](const QString& text, int width, int stretch) {
        auto* label = new QLabel(text, header);
        label->setFont(font);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        if (width > 0) {
            label->setFixedWidth(width);
        }
        layout->addWidget(label, stretch);
        return label;
    };
    add(QStringLiteral("承認"), check_width, 0)->setAlignment(Qt::AlignCenter);
    add(QStringLiteral("店名"), 0, 1);
    add(QStringLiteral("→"), arrow_width, 0)->setAlignment(Qt::AlignCenter);
    add(QStringLiteral("科目"), account_width, 0);
    // An empty strip above the list's scroll bar (a box layout puts no gap beside a spacing).
    layout->addSpacing(SCROLL_FILLER);
    return header;
}

QWidget* ReviewDialog::make_row(Row& row, QWidget* panel, int check_width, int arrow_width,
                                int account_width) {
    auto* widget = new QWidget(panel);
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(GAP);

    const std::optional<std::string> refusal = pair_refusal_reason(row.shop, row.value);

    row.check = new QCheckBox(widget);
    row.check->setFixedWidth(check_width);
    // As tall as one line of text, so the box stands level with the first line of the name.
    row.check->setFixedHeight(
        std::max(row.check->sizeHint().height(), QFontMetrics(font()).height()));
    row.check->setChecked(!refusal);
    row.check->setEnabled(!refusal);
    // Centre the box under the "承認" heading.
    row.check->setStyleSheet(QStringLiteral("QCheckBox { padding-left: %1px; }")
                                 .arg(std::max(0, (check_width - 16) / 2)));
    layout->addWidget(row.check, 0, Qt::AlignTop);

    auto* shop_column = new QWidget(widget);
    auto* shop_layout = new QVBoxLayout(shop_column);
    shop_layout->setContentsMargins(0, 0, 0, 0);
    shop_layout->setSpacing(1);
    row.shop_label = data_label(qs(row.shop), shop_column);
    row.shop_label->setWordWrap(true);
    row.shop_label->setMaximumWidth(SHOP_WRAP);
    row.shop_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // No alignment flag: with one, the layout would ignore the wrapped label's height for width.
    shop_layout->addWidget(row.shop_label);
    if (refusal) {
        row.reason_label = data_label(qs(*refusal), shop_column);
        row.reason_label->setObjectName(QStringLiteral("refusalLabel"));
        row.reason_label->setStyleSheet(QStringLiteral("color: #c0392b;"));
        shop_layout->addWidget(row.reason_label);
        row.check->setToolTip(qs(*refusal));
    }
    layout->addWidget(shop_column, 1, Qt::AlignTop);

    auto* arrow = new QLabel(QStringLiteral("→"), widget);
    arrow->setFixedWidth(arrow_width);
    arrow->setAlignment(Qt::AlignCenter);
    layout->addWidget(arrow, 0, Qt::AlignTop);

    row.account_label = data_label(qs(classification_value_text(row.value)), widget);
    row.account_label->setFixedWidth(account_width);
    row.account_label->setWordWrap(true);
    row.account_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(row.account_label, 0, Qt::AlignTop);
    return widget;
}

void ReviewDialog::set_on_approve(std::function<void(const Classifications&)> on_approve) {
    on_approve_ = std::move(on_approve);
}

Classifications ReviewDialog::approved() const {
    Classifications out;
    for (const auto& row : rows_) {
        // A refused row cannot be ticked; checking the refusal again keeps that true whatever a
        // caller does to the check box.
        if (row.check->isChecked() && !pair_refusal_reason(row.shop, row.value)) {
            out.set(row.shop, row.value);
        }
    }
    return out;
}

QString ReviewDialog::shop_text(int row) const {
    return rows_.at(static_cast<std::size_t>(row)).shop_label->text();
}

QString ReviewDialog::account_text(int row) const {
    return rows_.at(static_cast<std::size_t>(row)).account_label->text();
}

QString ReviewDialog::refusal_text(int row) const {
    const QLabel* label = rows_.at(static_cast<std::size_t>(row)).reason_label;
    return label ? label->text() : QString();
}

void ReviewDialog::on_approve_clicked() {
    const Classifications pairs = approved();
    // The callback may close the dialog and schedule its deletion; emit only while it lives.
    QPointer<ReviewDialog> self(this);
    if (on_approve_) {
        on_approve_(pairs);
    }
    if (self) {
        emit approve_requested(pairs);
    }
}

}  // namespace torvane
