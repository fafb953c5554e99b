/*
 * Builds the month-by-month dialog and keeps its three tabs in step with the ticked datasets. The
 * constructor reads the date keywords and the kessan file once, builds the dataset list, the grid
 * page, the chart page and the form page, then calls recompute(). Each tick change runs
 * recompute() again: it totals the ticked datasets that have money columns into totals_, then
 * refills the grid, both charts and the form table from it. A change of form refills the form
 * table alone. The two save commands write from the stored totals_, not from the widgets.
 */
#include "app/dialogs/months_dialog.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QCursor>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedBarSeries>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>
#include <cmath>
#include <span>
#include <sstream>
#include <unordered_map>
#include <variant>

#include "app/dialogs/user_dialogs.h"
#include "app/qt_text.h"
#include "app/widget_style.h"
#include "app/window_texts.h"
#include "core/dates/date_keywords.h"
#include "core/export/export.h"
#include "core/export/kessan.h"
#include "core/rules/classify.h"
#include "core/text/csv_writer.h"
#include "core/text/number.h"

namespace torvane {

namespace {

// Filters for the save-file dialog: CSV first, then any file.
const QList<FileFilter> CSV_FILTERS = {{QStringLiteral("CSV files"), QStringLiteral("*.csv")},
                                       {qs(ANY_FILE_FILTER), QStringLiteral("*.*")}};
const QList<FileFilter> PNG_FILTERS = {{qs(PNG_FILES_FILTER), QStringLiteral("*.png")},
                                       {qs(ANY_FILE_FILTER), QStringLiteral("*.*")}};

// Collects the rows a writer is given, for showing them in a table.
class RowCollector : public CsvWriter {
  public:
    void write_row(const std::vector<std::string>& row) override { rows.push_back(row); }
    void write_cells(std::span<const std::string_view> row) override {
        // Each view is copied into an owned string, so the collected rows stay valid after the
        // call whatever the views pointed into.
        rows.emplace_back(row.begin(), row.end());
    }
    std::vector<std::vector<std::string>> rows;
};

// The rows under the first row's headings; the columns from `first_amount` to `last_amount`
// hold amounts and are aligned right.
void fill_table(QTableWidget* table, const std::vector<std::vector<std::string>>& rows,
                std::size_t first_amount = 0, std::size_t last_amount = 0) {
    // clear() drops the items and heading labels but keeps the row and column counts, which are
    // set again below.
    table->clear();
    // No rows at all, not even a heading row: the table shrinks to nothing.
    if (rows.empty()) {
        table->setRowCount(0);
        table->setColumnCount(0);
        return;
    }
    const auto& header = rows.front();
    table->setColumnCount(static_cast<int>(header.size()));
    // The first row is the heading, so table row r-1 shows rows[r]; a heading alone gives zero
    // rows.
    table->setRowCount(static_cast<int>(rows.size() - 1));
    QStringList labels;
    for (const auto& text : header) {
        labels << qs(text);
    }
    table->setHorizontalHeaderLabels(labels);
    for (std::size_t r = 1; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            // The amount range is inclusive at both ends, so fill_kessan's 2 and 2 mark column 2
            // alone. A row shorter than the heading leaves the cells past its end empty.
            const bool amount = c >= first_amount && c <= last_amount;
            auto* item = new QTableWidgetItem(qs(amount ? grouped_amount(rows[r][c]) : rows[r][c]));
            // Selectable and enabled but not editable.
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            if (amount) {
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            }
            table->setItem(static_cast<int>(r - 1), static_cast<int>(c), item);
        }
    }
    table->resizeColumnsToContents();
}

// One colour per account, the same in both charts: hues a golden angle apart.
QColor account_colour(std::size_t index) {
    // Index 0 gives hue 0, 1 gives 137, 2 gives 275 and 3 gives 52 (412.524 less 360), so accounts
    // next to each other in the order get hues far apart.
    const int hue = static_cast<int>(std::fmod(static_cast<double>(index) * 137.508, 360.0));
    return QColor::fromHsv(hue, 150, 220);
}

// The amount axis of a chart whose highest column reaches `highest`: from 0 to a round top, with
// ticks on whole steps of 1, 2 or 5 times a power of ten, so that no two ticks read alike when
// shown without decimals. An empty chart reads 0 and 1.
void set_amount_axis(QValueAxis* axis, double highest) {
    constexpr double TICKS = 5.0;  // about this many steps
    double step = 1.0;
    double steps = 1.0;
    // Worked example: highest 1234 gives top 1295.7 and rough 259.14; power is 100, the first
    // factor reaching 259.14 is 5, so step is 500, steps is ceil(1295.7 / 500) = 3, and the axis
    // runs from 0 to 1500 with ticks at 0, 500, 1000 and 1500.
    if (highest > 0.0 && std::isfinite(highest)) {
        // 5% headroom above the tallest column.
        const double top = highest * 1.05;
        const double rough = top / TICKS;
        const double power = std::pow(10.0, std::floor(std::log10(rough)));
        // Kept when rough lies above 5 times power: highest 3 gives rough 0.63 and power 0.1, and
        // since 0.5 falls short the step is 1, for an axis of 0 to 4.
        step = 10.0 * power;
        for (double factor : {1.0, 2.0, 5.0}) {
            if (factor * power >= rough) {
                step = factor * power;
                break;
            }
        }
        // No step below 1, so labels written without decimals stay distinct: highest 2 gives step
        // 0.5, raised to 1, and an axis of 0 to 3.
        step = std::max(step, 1.0);
        steps = std::max(1.0, std::ceil(top / step));
    }
    // A highest that is zero, negative or not finite keeps step and steps at 1: range 0 to 1 with
    // two ticks.
    axis->setRange(0.0, steps * step);
    axis->setTickCount(static_cast<int>(steps) + 1);
    axis->setMinorTickCount(0);
    axis->setLabelFormat(QStringLiteral("%.0f"));
}

// True only when `account` has a type entry reading "excluded"; an account with no entry is kept.
bool is_excluded_account(const TypeMap& types, const std::string& account) {
    const std::string* group = types.find(account);
    return group != nullptr && *group == "excluded";
}

}  // namespace

MonthsDialog::MonthsDialog(std::vector<std::pair<std::string, const Dataset*>> datasets,
                           Rules rules, std::filesystem::path base_dir, UserDialogs& dialogs,
                           QWidget* parent)
    : QDialog(parent),
      datasets_(std::move(datasets)),
      rules_(std::move(rules)),
      base_dir_(std::move(base_dir)),
      dialogs_(dialogs) {
    setObjectName(QStringLiteral("monthsDialog"));
    setWindowTitle(qs(MONTHS_TITLE));
    setWindowModality(Qt::ApplicationModal);
    resize(1000, 680);

    std::ostringstream console;
    date_keywords_ = load_date_keywords(base_dir_, console);
    // The outcome is kept as kessan_note_ and shown above the form table on each fill: the missing
    // file, the lines it could not use, or the read error. A file with problems stays in kessan_
    // and is still used.
    try {
        kessan_ = load_kessan_file(base_dir_);
        if (!kessan_) {
            kessan_note_ = qs(std::string(KESSAN_FILE_NAME) + " が見つかりません");
        } else if (!kessan_->problems.empty()) {
            std::string text = std::string(KESSAN_FILE_NAME) + " の使えない行:";
            for (const KessanProblem& problem : kessan_->problems) {
                text += "\n" + problem.text;
            }
            kessan_note_ = qs(text);
        }
    } catch (const std::exception& e) {
        // kessan_ keeps its empty default here, so the form tab and its CSV behave as if the file
        // were missing.
        kessan_note_ = qs(std::string(KESSAN_FILE_NAME) + "の読み込みエラー: " + e.what());
    }

    auto* layout = new QVBoxLayout(this);
    auto* body = new QHBoxLayout();
    layout->addLayout(body, 1);

    dataset_list_ = new QListWidget(this);
    dataset_list_->setObjectName(QStringLiteral("monthsDatasetList"));
    dataset_list_->setMaximumWidth(220);
    // The list rows follow datasets_ one to one; recompute() relies on row i being datasets_[i].
    for (const auto& [name, dataset] : datasets_) {
        auto* item = new QListWidgetItem(one_line(qs(name)), dataset_list_);
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(name.starts_with("_") ? Qt::Unchecked : Qt::Checked);
    }
    body->addWidget(dataset_list_);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("monthsTabs"));
    // build_grid_page() parents its page to tabs_, so tabs_ must exist first. The form page must
    // stay third, at index 2 (KESSAN_TAB), which save_csv() tests.
    tabs_->addTab(build_grid_page(), QStringLiteral("表"));
    charts_ = new QWidget(tabs_);
    charts_->setObjectName(QStringLiteral("monthsCharts"));
    // Created here and found again through charts_->layout() by fill_charts(), which empties and
    // refills it.
    new QVBoxLayout(charts_);
    tabs_->addTab(charts_, QStringLiteral("グラフ"));
    auto* kessan_page = new QWidget(tabs_);
    auto* kessan_layout = new QVBoxLayout(kessan_page);
    form_combo_ = new QComboBox(kessan_page);
    form_combo_->setObjectName(QStringLiteral("kessanFormCombo"));
    // Item order matters: current_form() reads index 1 as Shushi and any other as Aoiro.
    form_combo_->addItems({QStringLiteral("青色申告決算書"), QStringLiteral("収支内訳書")});
    kessan_layout->addWidget(form_combo_);
    kessan_label_ = new QLabel(kessan_page);
    kessan_label_->setObjectName(QStringLiteral("kessanNote"));
    kessan_label_->setTextFormat(Qt::PlainText);
    kessan_label_->setWordWrap(true);
    kessan_layout->addWidget(kessan_label_);
    kessan_table_ = new QTableWidget(kessan_page);
    kessan_table_->setObjectName(QStringLiteral("kessanTable"));
    kessan_table_->verticalHeader()->setVisible(false);
    kessan_table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    kessan_layout->addWidget(kessan_table_, 1);
    tabs_->addTab(kessan_page, QStringLiteral("決算書"));
    body->addWidget(tabs_, 1);

    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("monthsNote"));
    note_->setTextFormat(Qt::PlainText);
    note_->setWordWrap(true);
    layout->addWidget(note_);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    QPushButton* save_csv = make_colour_button(this, QStringLiteral("monthsSaveCsvButton"),
                                               QStringLiteral("CSVで保存"), "#16a085", 5, 15);
    QPushButton* save_png =
        make_colour_button(this, QStringLiteral("monthsSavePngButton"),
                           QStringLiteral("グラフを画像で保存"), "#2980b9", 5, 15);
    QPushButton* close = make_colour_button(this, QStringLiteral("monthsCloseButton"),
                                            QStringLiteral("閉じる"), "#95a5a6", 5, 15);
    buttons->addWidget(save_csv);
    buttons->addWidget(save_png);
    buttons->addWidget(close);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    connect(save_csv, &QPushButton::clicked, this, &MonthsDialog::save_csv);
    connect(save_png, &QPushButton::clicked, this, &MonthsDialog::save_png);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Connected after the items were added, so building the list starts no recompute; afterwards
    // each tick or untick recomputes everything.
    connect(dataset_list_, &QListWidget::itemChanged, this, [this] { recompute(); });
    // A form change needs no new totals: only the form table is redrawn from the stored ones.
    connect(form_combo_, &QComboBox::currentIndexChanged, this, [this] {
        if (totals_) {
            fill_kessan(*totals_);
        }
    });
    // Last, once every widget the fill methods touch exists.
    recompute();
}

MonthsDialog::~MonthsDialog() = default;

QWidget* MonthsDialog::build_grid_page() {
    auto* page = new QWidget(tabs_);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* tables = new QHBoxLayout();
    tables->setSpacing(0);
    layout->addLayout(tables, 1);
    grid_ = new QTableWidget(page);
    grid_->setObjectName(QStringLiteral("monthsTable"));
    totals_table_ = new QTableWidget(page);
    totals_table_->setObjectName(QStringLiteral("monthsTotalsTable"));
    for (QTableWidget* table : {grid_, totals_table_}) {
        table->verticalHeader()->setVisible(false);
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        tables->addWidget(table);
    }
    // Only the grid stretches; the totals table gets the fixed width that fill_grid() sets.
    tables->setStretch(0, 1);
    // One vertical scroll bar, the totals' at the far right, moves both tables; one horizontal
    // bar below both moves the grid alone, so that both tables keep the same height.
    grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    totals_table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The two bars feed each other; setValue with the value a bar already holds emits nothing, so
    // the pair does not loop.
    connect(totals_table_->verticalScrollBar(), &QScrollBar::valueChanged,
            grid_->verticalScrollBar(), &QScrollBar::setValue);
    connect(grid_->verticalScrollBar(), &QScrollBar::valueChanged,
            totals_table_->verticalScrollBar(), &QScrollBar::setValue);
    grid_scroll_ = new QScrollBar(Qt::Horizontal, page);
    grid_scroll_->setObjectName(QStringLiteral("monthsTableScrollBar"));
    QScrollBar* inner = grid_->horizontalScrollBar();
    // The outer bar copies the inner bar's range and page step, and shows only when there is
    // something to scroll.
    connect(inner, &QScrollBar::rangeChanged, grid_scroll_, [this](int low, int high) {
        grid_scroll_->setRange(low, high);
        grid_scroll_->setPageStep(grid_->horizontalScrollBar()->pageStep());
        grid_scroll_->setVisible(high > low);
    });
    // Kept in step both ways, so wheel or keyboard scrolling inside the grid also moves the outer
    // bar.
    connect(grid_scroll_, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
    connect(inner, &QScrollBar::valueChanged, grid_scroll_, &QScrollBar::setValue);
    grid_scroll_->setVisible(false);
    layout->addWidget(grid_scroll_);
    return page;
}

void MonthsDialog::recompute() {
    std::vector<NamedInput> inputs;
    std::vector<std::string> left_out;
    // Only ticked rows count; unticked and money-less datasets add nothing to totals_.
    for (int i = 0; i < dataset_list_->count(); ++i) {
        if (dataset_list_->item(i)->checkState() != Qt::Checked) {
            continue;
        }
        const auto& [name, dataset] = datasets_[static_cast<std::size_t>(i)];
        // A dataset without money columns has nothing to add: it is named below the grid.
        if (find_column_roles(dataset->headers, rules_.payment_keywords, rules_.income_keywords)
                .empty()) {
            left_out.push_back(name);
            continue;
        }
        inputs.push_back({name, dataset});
    }
    const Classifier classifier(rules_.kamoku_data);
    auto result = year_totals(inputs, rules_, classifier, &date_keywords_);
    totals_ = std::move(std::get<YearTotals>(result));
    std::string note;
    if (!left_out.empty()) {
        note = "集計対象となる列がないため除外:";
        for (const std::string& name : left_out) {
            note += " " + name;
        }
    }
    // When both notes are present they share one line, parted by " / ".
    if (totals_->implausible_dates > 0) {
        note += (note.empty() ? "" : " / ") + implausible_dates_note(totals_->implausible_dates);
    }
    // Set before filling, so a failure below can replace it with the error text.
    note_->setText(one_line(qs(note)));
    try {
        // An exception in the grid leaves the charts and the form table showing the previous
        // totals; one in the charts leaves the form table so.
        fill_grid(*totals_);
        fill_charts(*totals_);
        fill_kessan(*totals_);
    } catch (const std::exception& e) {
        // An amount that cannot be written (infinite): the grid is left as far as it came.
        note_->setText(one_line(qs(EXPORT_FAILED_PREFIX + e.what())));
    }
}

void MonthsDialog::fill_grid(const YearTotals& totals) {
    // Emptied first, so a grid that fails to write leaves no CSV from earlier totals.
    grid_csv_.clear();
    RowCollector rows;
    CsvStringWriter bytes;
    // Written twice: once as cells for the two tables and once as the CSV bytes that grid_csv()
    // returns.
    write_months(totals, rules_, rows);
    write_months(totals, rules_, bytes);
    grid_csv_ = bytes.bytes();
    // Columns 0 and 1 are text; amounts run from column 2 through the month count plus 3, e.g. 2
    // through 15 for 12 months.
    const std::size_t last_amount = totals.months.size() + 3;
    fill_table(grid_, rows.rows, 2, last_amount);
    // The last two columns show in the table beside, and only there.
    std::vector<std::vector<std::string>> totals_rows;
    for (const auto& row : rows.rows) {
        // The last two cells of each row, or the whole row when it has fewer than two.
        totals_rows.emplace_back(row.end() - std::min<std::ptrdiff_t>(2, std::ssize(row)),
                                 row.end());
    }
    fill_table(totals_table_, totals_rows, 0, 1);
    // Hides exactly the last two grid columns, which the totals table shows instead: with 16
    // columns, 14 and 15.
    for (int c = 0; c < grid_->columnCount(); ++c) {
        grid_->setColumnHidden(c, c + 2 >= grid_->columnCount());
    }
    // Fits both columns, the always-shown vertical bar and the frame on both sides, so the totals
    // table needs no horizontal bar.
    totals_table_->setFixedWidth(totals_table_->horizontalHeader()->length() +
                                 totals_table_->verticalScrollBar()->sizeHint().width() +
                                 2 * totals_table_->frameWidth());
}

void MonthsDialog::fill_charts(const YearTotals& totals) {
    QLayout* layout = charts_->layout();
    // The old chart views are deleted with their layout items before new ones are added; an item
    // without a widget passes null to delete, which does nothing.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QStringList months;
    for (int month : totals.months) {
        months << qs(month_label(month));
    }
    // Account name to its place in summary.totals; the same index picks the account's row in
    // by_month.
    std::unordered_map<std::string_view, std::size_t> index_of;
    for (std::size_t i = 0; i < totals.summary.totals.size(); ++i) {
        index_of.emplace(totals.summary.totals.entry(i).first, i);
    }
    const std::vector<std::string> order = summary_account_order(totals.summary);
    const char* const titles[] = {"支出", "収入"};
    // Side 0 draws expenses, side 1 income, each as its own chart.
    for (int side = 0; side < 2; ++side) {
        auto* series = new QStackedBarSeries();
        double highest = 0.0;
        std::vector<double> stacked(totals.months.size(), 0.0);
        std::size_t colour = 0;
        for (const std::string& account : order) {
            // Counted before any skip, so an account's colour depends only on its place in `order`
            // and matches in both charts, even when it is left out of one.
            ++colour;
            if (is_excluded_account(rules_.types, account)) {
                continue;
            }
            const std::size_t index = index_of.at(account);
            const AccountTotals& sum = totals.summary.totals.entry(index).second;
            // An account with no amount on this side gets no bar set and no legend entry.
            if ((side == 0 ? sum.expense : sum.income) == 0.0) {
                continue;
            }
            // The legend draws its labels as markup: the name goes in escaped.
            auto* set = new QBarSet(one_line(qs(account)).toHtmlEscaped());
            set->setProperty("account", qs(account));
            set->setColor(account_colour(colour - 1));
            for (std::size_t m = 0; m < totals.months.size(); ++m) {
                const AccountTotals& cell = totals.by_month[index][m];
                const double value = side == 0 ? cell.expense : cell.income;
                set->append(value);
                // stacked[m] is the height of month m's column so far; highest, the tallest
                // column, sets the amount axis.
                stacked[m] += value;
                highest = std::max(highest, stacked[m]);
            }
            series->append(set);
        }
        connect(series, &QStackedBarSeries::hovered, this,
                [this, months](bool status, int index, QBarSet* set) {
                    // Leaving a bar, or an index outside the months, hides the tip.
                    if (!status || set == nullptr || index < 0 || index >= months.size()) {
                        QToolTip::hideText();
                        return;
                    }
                    // The tip uses the raw account name kept as a property, not the escaped legend
                    // label.
                    hover_text_ = set->property("account").toString() + QStringLiteral("\n") +
                                  months[index] + QStringLiteral("\n") +
                                  qs(grouped_amount(format_amount(set->at(index))));
                    QToolTip::showText(QCursor::pos(), tool_tip_text(hover_text_));
                });
        auto* chart = new QChart();
        chart->setTitle(QString::fromUtf8(titles[side]));
        chart->addSeries(series);
        auto* axis_x = new QBarCategoryAxis();
        axis_x->append(months);
        // More than six month labels are turned upright.
        if (months.size() > 6) {
            axis_x->setLabelsAngle(-90);
        }
        chart->addAxis(axis_x, Qt::AlignBottom);
        series->attachAxis(axis_x);
        auto* axis_y = new QValueAxis();
        set_amount_axis(axis_y, highest);
        chart->addAxis(axis_y, Qt::AlignLeft);
        series->attachAxis(axis_y);
        chart->legend()->setAlignment(Qt::AlignRight);
        // Parented to charts_ and placed in its layout, so the next fill_charts() finds and
        // deletes it.
        auto* view = new QChartView(chart, charts_);
        view->setObjectName(side == 0 ? QStringLiteral("monthsExpenseChart")
                                      : QStringLiteral("monthsIncomeChart"));
        view->setRenderHint(QPainter::Antialiasing);
        layout->addWidget(view);
    }
}

void MonthsDialog::fill_kessan(const YearTotals& totals) {
    // Shown on every fill; it is empty when the file was read without problems.
    kessan_label_->setText(kessan_note_);
    // Without a kessan file the form table is emptied.
    if (!kessan_) {
        fill_table(kessan_table_, {}, 0, 0);
        return;
    }
    RowCollector rows;
    write_kessan(kessan_sheet(totals.summary, rules_, *kessan_, current_form()), rows);
    // Only column 2 holds amounts.
    fill_table(kessan_table_, rows.rows, 2, 2);
}

void MonthsDialog::save_csv() {
    // The tab shown says what is saved: the form lines on 決算書, else the month grid.
    const bool form_lines = tabs_->currentIndex() == KESSAN_TAB;
    // With no kessan file the warning shows the same note as the form tab, and no file dialog
    // opens.
    if (form_lines && !kessan_) {
        dialogs_.warning(this, QStringLiteral("警告"), kessan_note_);
        return;
    }
    const QString form_name = form_combo_->currentText();
    const QString path =
        form_lines ? dialogs_.save_file(this, qs(KESSAN_EXPORT_TITLE), qs(base_dir_.string()),
                                        form_name + QStringLiteral(".csv"), CSV_FILTERS,
                                        QStringLiteral(".csv"))
                   : dialogs_.save_file(this, QStringLiteral("月別集計をCSVエクスポート"),
                                        qs(base_dir_.string()), QStringLiteral("月別集計.csv"),
                                        CSV_FILTERS, QStringLiteral(".csv"));
    // Nothing is written without a path or without totals.
    if (path.isEmpty() || !totals_) {
        return;
    }
    try {
        // The form lines and the grid are written afresh from totals_, with the form chosen now,
        // not read back from the tables.
        CsvFileWriter file(utf8(path));
        if (form_lines) {
            write_kessan(kessan_sheet(totals_->summary, rules_, *kessan_, current_form()), file);
        } else {
            write_months(*totals_, rules_, file);
        }
        // Closed inside the try, so a failure while closing is reported like one while writing,
        // and no success message follows.
        file.close();
    } catch (const std::exception& e) {
        dialogs_.error(this, QStringLiteral("エラー"), qs(EXPORT_FAILED_PREFIX + e.what()));
        return;
    }
    dialogs_.information(this, QStringLiteral("成功"),
                         (form_lines ? form_name + qs(KESSAN_EXPORTED)
                                     : QStringLiteral("月別集計をエクスポートしました: ")) +
                             QFileInfo(path).fileName());
}

KessanForm MonthsDialog::current_form() const {
    return form_combo_->currentIndex() == 1 ? KessanForm::Shushi : KessanForm::Aoiro;
}

void MonthsDialog::save_png() {
    const QString path =
        dialogs_.save_file(this, QStringLiteral("グラフを画像で保存"), qs(base_dir_.string()),
                           QStringLiteral("月別集計.png"), PNG_FILTERS, QStringLiteral(".png"));
    if (path.isEmpty()) {
        return;
    }
    // Drawn at its own size even while another tab is shown.
    if (charts_->size().width() < 200) {
        charts_->resize(tabs_->currentWidget()->size());
    }
    // grab() renders the chart page into a pixmap at its current size.
    const QPixmap image = charts_->grab();
    if (!image.save(path, "PNG")) {
        dialogs_.error(this, QStringLiteral("エラー"),
                       QStringLiteral("画像の保存に失敗: ") + QFileInfo(path).fileName());
        return;
    }
    dialogs_.information(this, QStringLiteral("成功"),
                         QStringLiteral("グラフを保存しました: ") + QFileInfo(path).fileName());
}

MonthsDialog* open_months_dialog(QWidget* parent, const DatasetMap& datasets, const Rules& rules,
                                 const std::filesystem::path& base_dir, UserDialogs& dialogs) {
    std::vector<std::pair<std::string, const Dataset*>> list;
    // Pointers into `datasets` in map order; the dialog reads through them, so the map's entries
    // must stay in place while it is open.
    for (std::size_t i = 0; i < datasets.size(); ++i) {
        const auto& [name, dataset] = datasets.entry(i);
        list.emplace_back(name, &dataset);
    }
    auto* dialog = new MonthsDialog(std::move(list), rules, base_dir, dialogs, parent);
    // Closing it, by 閉じる (reject) or from the window frame, deletes the dialog, so the returned
    // pointer is valid only until then.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Modal: the command returns now and the dialog's buttons do the work.
    dialog->show();
    return dialog;
}

}  // namespace torvane
