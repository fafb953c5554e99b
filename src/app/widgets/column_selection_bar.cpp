#include "app/widgets/column_selection_bar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

#include "app/qt_text.h"
#include "app/widget_style.h"

namespace torvane {

ColumnSelectionBar::ColumnSelectionBar(QWidget* parent) : QWidget(parent) {
    QHBoxLayout* row = style_bar(this, QStringLiteral("checkboxFrame"), "#f0f0f0", 5);
    auto* select_label = new QLabel(QStringLiteral("列選択:"), this);
    select_label->setFont(arial(9, true));
    row->addWidget(select_label);
    auto* scroller = new QScrollArea(this);
    scroller->setObjectName(QStringLiteral("checkboxScroller"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setStyleSheet(QStringLiteral("QScrollArea { background: #f0f0f0; }"));
    container_ = new QWidget(scroller);
    container_->setObjectName(QStringLiteral("checkboxContainer"));
    container_->setStyleSheet(QStringLiteral("QWidget#checkboxContainer { background: #f0f0f0; }"));
    auto* boxes = new QHBoxLayout(container_);
    boxes->setContentsMargins(0, 0, 0, 0);
    boxes->setSpacing(0);
    boxes->addStretch(1);
    scroller->setWidget(container_);
    // Room for one row of boxes, and for the sideways scroll bar below them only while there are
    // more boxes than the bar can show: the scroll bar never covers the labels.
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    const int indicator = style()->pixelMetric(QStyle::PM_IndicatorHeight);
    const int boxes_height = std::max(QFontMetrics(arial(8)).height(), indicator) + 14;
    scroller->setFixedHeight(boxes_height);
    QScrollBar* sideways = scroller->horizontalScrollBar();
    connect(sideways, &QScrollBar::rangeChanged, scroller,
            [scroller, sideways, boxes_height](int, int maximum) {
                const int extent = maximum > 0 ? sideways->sizeHint().height() : 0;
                scroller->setFixedHeight(boxes_height + extent);
            });
    row->addWidget(scroller, 1);
}

void ColumnSelectionBar::set_columns(const std::vector<std::string>& columns) {
    for (QCheckBox* box : boxes_) {
        delete box;
    }
    boxes_.clear();
    auto* layout = static_cast<QHBoxLayout*>(container_->layout());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        // A heading is the file's text: its "&" is shown, not taken as a mnemonic.
        auto* box = new QCheckBox(mnemonic_safe(qs(columns[i])), container_);
        box->setObjectName(QStringLiteral("columnCheckbox%1").arg(i));
        box->setChecked(true);
        box->setFont(arial(8));
        box->setStyleSheet(QStringLiteral("QCheckBox { background: #f0f0f0; margin: 0 3px; }"));
        layout->insertWidget(static_cast<int>(i), box);
        boxes_.push_back(box);
    }
}

std::vector<std::size_t> ColumnSelectionBar::ticked() const {
    std::vector<std::size_t> ticked;
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        if (boxes_[i]->isChecked()) {
            ticked.push_back(i);
        }
    }
    return ticked;
}

}  // namespace torvane
