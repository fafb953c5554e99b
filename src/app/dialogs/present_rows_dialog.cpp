/*
 * Builds the application-modal list of the rows of one dataset that another statement already
 * holds. Each PresentRow becomes one table row of seven cells: the dataset name, the one-based
 * row, the date, the amount, the shop name, the holder and the holder's one-based row. The delete
 * button runs the callback given to set_on_delete and then accepts. The close button rejects. If
 * no callback was set, pressing delete simply closes the dialog as accepted.
 */
#include "app/dialogs/present_rows_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <stdexcept>

#include "app/qt_text.h"
#include "app/widget_style.h"
#include "app/window_texts.h"

namespace torvane {

namespace {

// The flags leave out ItemIsEditable, so cells can be selected but never edited. Callers pass
// right_aligned for the numeric columns: both row numbers and the amount.
QTableWidgetItem* plain_item(const std::string& text, bool right_aligned = false) {
    // A table item's text is never read as markup.
    auto* item = new QTableWidgetItem(qs(text));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    if (right_aligned) {
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    return item;
}

// If either formatting step throws std::domain_error, the cell is left empty rather than the
// exception escaping the constructor, so one amount that cannot be shown does not keep the dialog
// from opening.
std::string amount_cell(double amount) {
    try {
        return grouped_amount(signed_amount_text(amount));
    } catch (const std::domain_error&) {
        return "";
    }
}

}  // namespace

PresentRowsDialog::PresentRowsDialog(const std::string& name, const std::vector<PresentRow>& rows,
                                     QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("presentRowsDialog"));
    setWindowTitle(qs(PRESENT_ROWS_TITLE));
    setWindowModality(Qt::ApplicationModal);
    resize(760, 400);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);

    auto* note = new QLabel(qs(rows_already_present_note(rows.size())), this);
    note->setObjectName(QStringLiteral("presentRowsNote"));
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    layout->addWidget(note);

    // The column count comes from the report's heading list, so the headings match the report's
    // columns; the loop below fills columns 0 to 6 of every row.
    table_ = new QTableWidget(static_cast<int>(rows.size()),
                              static_cast<int>(DEDUPE_REPORT_HEADER.size()), this);
    table_->setObjectName(QStringLiteral("presentRowsTable"));
    QStringList headings;
    for (const std::string& heading : DEDUPE_REPORT_HEADER) {
        headings << qs(heading);
    }
    table_->setHorizontalHeaderLabels(headings);
    table_->setFont(arial(11));
    table_->horizontalHeader()->setFont(arial(10, true));
    table_->horizontalHeader()->setHighlightSections(false);
    table_->horizontalHeader()->setStretchLastSection(false);
    table_->verticalHeader()->setVisible(false);
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(26);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(false);
    table_->setShowGrid(false);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const PresentRow& row = rows[i];
        const int r = static_cast<int>(i);
        table_->setItem(r, 0, plain_item(name));
        // PresentRow::row is zero-based and is shown one-based: a stored 0 appears as "1".
        // holder_row below is shown the same way.
        table_->setItem(r, 1, plain_item(std::to_string(row.row + 1), true));
        table_->setItem(r, 2, plain_item(packed_date_text(row.date)));
        // A row without an amount gets an empty, still right-aligned cell, and the formatter is
        // never called for it.
        table_->setItem(r, 3, plain_item(row.has_amount ? amount_cell(row.amount) : "", true));
        table_->setItem(r, 4, plain_item(row.shop_name));
        table_->setItem(r, 5, plain_item(row.holder));
        table_->setItem(r, 6, plain_item(std::to_string(row.holder_row + 1), true));
    }
    // Each column as wide as its widest text and a little room; the shop name takes what is left.
    table_->resizeColumnsToContents();
    for (int c = 0; c < table_->columnCount(); ++c) {
        table_->setColumnWidth(c, table_->columnWidth(c) + 16);
    }
    // This is set after the widths are fixed, so column 4 alone takes up any extra width when the
    // dialog is resized.
    table_->horizontalHeader()->setSectionResizeMode(4, QHeaderView::Stretch);
    layout->addWidget(table_, 1);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    buttons->addStretch(1);
    QPushButton* remove = make_colour_button(this, QStringLiteral("deletePresentRowsButton"),
                                             qs(PRESENT_ROWS_DELETE_BUTTON), "#e74c3c", 5, 15);
    QPushButton* close = make_colour_button(this, QStringLiteral("closePresentRowsButton"),
                                            qs(PRESENT_ROWS_CLOSE_BUTTON), "#95a5a6", 5, 15);
    // Return closes the dialog; only a press of its own button removes rows.
    remove->setAutoDefault(false);
    close->setDefault(true);
    buttons->addWidget(remove);
    buttons->addWidget(close);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    // The callback runs first and then accept(), so the caller's work is done before exec()
    // returns Accepted.
    connect(remove, &QPushButton::clicked, this, [this] {
        if (on_delete_) {
            on_delete_();
        }
        accept();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Keyboard focus starts on the close button, which matches it being the default button.
    close->setFocus();
}

void PresentRowsDialog::set_on_delete(std::function<void()> on_delete) {
    on_delete_ = std::move(on_delete);
}

}  // namespace torvane
