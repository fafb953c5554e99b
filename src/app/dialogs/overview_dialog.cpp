/*
 * Shows rows in a read-only table through an OverviewModel and lets the person pick several of
 * them to merge. The merge button hands the picked names, in table order, to the callback set by
 * set_on_merge(); the dialog merges nothing itself and stays open. On each selection change the
 * dedupe box follows the callback set by set_duplicate_test(), until the person clicks the box;
 * from then on their choice stays.
 */
#include "app/dialogs/overview_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "app/models/overview_model.h"
#include "app/qt_text.h"
#include "app/widget_style.h"
#include "app/window_texts.h"

namespace torvane {

OverviewDialog::OverviewDialog(std::vector<OverviewRow> rows, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("overviewDialog"));
    setWindowTitle(qs(OVERVIEW_TITLE));
    // Takes all input of the application while open, over its parent window.
    setWindowModality(Qt::ApplicationModal);
    resize(650, 450);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);

    auto* prompt = new QLabel(qs(OVERVIEW_PROMPT), this);
    prompt->setObjectName(QStringLiteral("overviewPromptLabel"));
    prompt->setTextFormat(Qt::PlainText);
    prompt->setWordWrap(true);
    layout->addWidget(prompt);

    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("overviewTable"));
    // The model is a child of the table, so it is deleted with it.
    model_ = new OverviewModel(std::move(rows), table_);
    table_->setModel(model_);
    // The main table's look: Arial 11 rows of 30 pixels under Arial 10 bold headings.
    table_->setFont(arial(11));
    QHeaderView* header = table_->horizontalHeader();
    header->setFont(arial(10, true));
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    // Section i takes OVERVIEW_COLUMNS[i].width, so the model's columns must come in that order.
    for (std::size_t i = 0; i < OVERVIEW_COLUMNS.size(); ++i) {
        header->resizeSection(static_cast<int>(i), OVERVIEW_COLUMNS[i].width);
    }
    table_->verticalHeader()->setVisible(false);
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(30);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A click selects one row, Ctrl+click adds or removes one, Shift+click selects a range.
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    table_->setWordWrap(false);
    table_->setShowGrid(false);
    table_->setAlternatingRowColors(false);
    layout->addWidget(table_, 1);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    dedupe_ = new QCheckBox(qs(MERGE_DEDUPE_CHECK), this);
    dedupe_->setObjectName(QStringLiteral("dedupeCheckBox"));
    buttons->addWidget(dedupe_);
    buttons->addStretch(1);
    QPushButton* merge = make_colour_button(this, QStringLiteral("mergeButton"),
                                            qs(OVERVIEW_MERGE_BUTTON), "#16a085", 5, 15);
    QPushButton* close = make_colour_button(this, QStringLiteral("closeOverviewButton"),
                                            qs(OVERVIEW_CLOSE_BUTTON), "#95a5a6", 5, 15);
    buttons->addWidget(merge);
    buttons->addWidget(close);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    connect(merge, &QPushButton::clicked, this, [this] {
        // Without a merge callback the button does nothing.
        if (on_merge_) {
            on_merge_(selected_names());
        }
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // `clicked` comes only from the person (or a test pressing the box), never from setChecked.
    connect(dedupe_, &QCheckBox::clicked, this, [this] { dedupe_chosen_ = true; });
    // Connected after setModel(), which gives the table the selection model watched here.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // Until the box has been clicked, each selection sets it to what the duplicate test says
        // of the picked names; setChecked emits no clicked, so this never marks the choice as
        // made.
        if (!dedupe_chosen_ && duplicate_test_) {
            dedupe_->setChecked(duplicate_test_(selected_names()));
        }
    });
}

void OverviewDialog::set_duplicate_test(std::function<bool(const std::vector<std::string>&)> test) {
    duplicate_test_ = std::move(test);
}

void OverviewDialog::set_on_merge(std::function<void(const std::vector<std::string>&)> on_merge) {
    on_merge_ = std::move(on_merge);
}

bool OverviewDialog::dedupe() const {
    return dedupe_->isChecked();
}

std::vector<std::string> OverviewDialog::selected_names() const {
    // selectedRows() lists rows in the order they were picked; sorting gives table order, so
    // picking row 4 and then row 1 yields the names of rows 1 and 4.
    QModelIndexList picked = table_->selectionModel()->selectedRows();
    std::vector<int> rows;
    rows.reserve(static_cast<std::size_t>(picked.size()));
    for (const QModelIndex& index : picked) {
        rows.push_back(index.row());
    }
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> names;
    names.reserve(rows.size());
    for (int row : rows) {
        names.push_back(model_->row(row).name);
    }
    return names;
}

}  // namespace torvane
