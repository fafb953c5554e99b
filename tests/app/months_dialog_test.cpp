// The 月別集計 dialog, opened from the エクスポート menu: the month grid (the same bytes as the
// batch tool's months), the charts with their hover text, the form lines, and its two exports.
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QStackedBarSeries>
#include <QTabWidget>
#include <QTableWidget>
#include <QValueAxis>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/dialogs/months_dialog.h"
#include "app_fixture.h"

namespace torvane::testing_support {
namespace {

class MonthsDialogTest : public AppTest {
  protected:
    void SetUp() override {
        write("kamoku.txt",
              "[食費=コンビニ]\n[水道光熱費=電力]\n[売上高=ABC]\n[カード引落=カード]\n");
        write("kamokuset.txt",
              "[支出]\n食費=🍴\n水道光熱費=💡\n[収入]\n売上高=💰\n[集計外]\nカード引落=・\n");
        write("kessan.txt",
              "[水道光熱費=水道光熱費:30%]\n[売上高=売上(収入)金額]\n[カード引落=対象外]\n");
        january = write("card_2026-01.csv",
                        "利用日,摘要,お支払金額,お預り金額\n"
                        "2026/01/05,コンビニA,\"1,200\",\n"
                        "2026/01/10,電力会社,\"8,000\",\n"
                        "2026/01/15,振込 ABC,,\"50,000\"\n"
                        "不明,カード支払,\"30,000\",\n");
        february = write("card_2026-02.csv",
                         "利用日,摘要,お支払金額,お預り金額\n"
                         "02/03,コンビニB,350.5,\n"
                         "02/28,返金 コンビニA,,200\n");
        start();
        import_file(january);
        import_file(february);
    }

    MonthsDialog* open() {
        trigger("monthsAction");
        auto* dialog = window->findChild<MonthsDialog*>(QStringLiteral("monthsDialog"));
        EXPECT_NE(dialog, nullptr);
        return dialog;
    }

    std::filesystem::path january;
    std::filesystem::path february;
};

const std::string BOM = "\xEF\xBB\xBF";

TEST_F(MonthsDialogTest, GridIsTheBatchToolsMonths) {
    MonthsDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    const std::string expected = BOM +
                                 "科目,区分,2026-01,2026-02,日付不明,合計\r\n"
                                 "カード引落,集計外,0,0,30000,30000\r\n"
                                 "売上高,収入,50000,0,0,50000\r\n"
                                 "水道光熱費,支出,8000,0,0,8000\r\n"
                                 "食費,支出,1200,350.50,0,\"1,550.50\"\r\n"
                                 "食費,収入,0,200,0,200\r\n"
                                 "支出合計,,9200,350.50,0,\"9,550.50\"\r\n"
                                 "収入合計,,50000,200,0,50200\r\n"
                                 "集計外合計,,0,0,30000,30000\r\n";
    EXPECT_EQ(dialog->grid_csv(), expected);
    // The batch tool writes the same bytes for the same files.
    const std::string command = std::string("'") + TORVANE_CLI + "' --base '" + base.string() +
                                "' months '" + january.string() + "' '" + february.string() +
                                "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        out.append(buffer, n);
    }
    ::pclose(pipe);
    EXPECT_EQ(out, expected);

    auto* table = dialog->findChild<QTableWidget*>(QStringLiteral("monthsTable"));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rowCount(), 8);
    EXPECT_EQ(table->horizontalHeaderItem(2)->text(), q("2026-01"));
    EXPECT_EQ(table->item(3, 0)->text(), q("食費"));
    EXPECT_EQ(table->item(3, 5)->text(), q("1,550.50"));
    // Whole amounts too carry the thousands separators the window shows amounts with.
    EXPECT_EQ(table->item(0, 4)->text(), q("30,000"));
    EXPECT_EQ(table->item(1, 2)->text(), q("50,000"));
    EXPECT_EQ(table->item(3, 3)->text(), q("350.50"));

    // Unticking a dataset leaves its rows out.
    auto* list = dialog->findChild<QListWidget*>(QStringLiteral("monthsDatasetList"));
    ASSERT_EQ(list->count(), 2);
    list->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(dialog->grid_csv().substr(0, dialog->grid_csv().find("\r\n")),
              BOM + "科目,区分,2026-01,日付不明,合計");
    dialog->close();
}

TEST_F(MonthsDialogTest, ChartsShowTheAccountMonthAndAmountOnHover) {
    MonthsDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    auto* expense = dialog->findChild<QChartView*>(QStringLiteral("monthsExpenseChart"));
    auto* income = dialog->findChild<QChartView*>(QStringLiteral("monthsIncomeChart"));
    ASSERT_NE(expense, nullptr);
    ASSERT_NE(income, nullptr);
    auto* series = qobject_cast<QStackedBarSeries*>(expense->chart()->series().front());
    ASSERT_NE(series, nullptr);
    // 水道光熱費 and 食費 (the excluded account is on neither chart), one bar per month.
    ASSERT_EQ(series->count(), 2);
    QBarSet* food = series->barSets().at(1);
    EXPECT_EQ(food->count(), 2);
    emit series->hovered(true, 1, food);
    EXPECT_EQ(dialog->hover_text(), q("食費\n2026-02\n350.50"));
    emit series->hovered(true, 0, food);
    EXPECT_EQ(dialog->hover_text(), q("食費\n2026-01\n1,200"));
    auto* income_series = qobject_cast<QStackedBarSeries*>(income->chart()->series().front());
    ASSERT_EQ(income_series->count(), 2);  // 売上高 and 食費's refund
    dialog->close();
}

TEST_F(MonthsDialogTest, FormLinesAndExports) {
    MonthsDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    auto* kessan = dialog->findChild<QTableWidget*>(QStringLiteral("kessanTable"));
    ASSERT_NE(kessan, nullptr);
    EXPECT_EQ(kessan->item(3, 1)->text(), q("水道光熱費"));
    EXPECT_EQ(kessan->item(3, 2)->text(), q("2,400"));
    const int blue_rows = kessan->rowCount();
    dialog->findChild<QComboBox*>(QStringLiteral("kessanFormCombo"))->setCurrentIndex(1);
    EXPECT_NE(kessan->rowCount(), blue_rows);
    EXPECT_EQ(kessan->item(1, 0)->text(), q("⑪"));

    const std::filesystem::path csv = base / "m.csv";
    dialogs.answers.emplace_back(QString::fromStdString(csv.string()));
    dialogs.expect("information", "成功", "月別集計をエクスポートしました: m.csv");
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("monthsSaveCsvButton")),
                      Qt::LeftButton);
    EXPECT_EQ(read(csv), dialog->grid_csv());
    const Box& csv_dialog = dialogs.boxes[dialogs.boxes.size() - 2];
    EXPECT_EQ(csv_dialog.title, q("月別集計をCSVエクスポート"));
    ASSERT_EQ(csv_dialog.filters.size(), 2);
    EXPECT_EQ(csv_dialog.filters[0].label, q("CSV files"));
    EXPECT_EQ(csv_dialog.filters[1].label, q("すべてのファイル"));

    const std::filesystem::path png = base / "chart.png";
    dialogs.answers.emplace_back(QString::fromStdString(png.string()));
    dialogs.expect("information", "成功", "グラフを保存しました: chart.png");
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("monthsSavePngButton")),
                      Qt::LeftButton);
    EXPECT_EQ(read(png).substr(0, 8), std::string("\x89PNG\r\n\x1a\n"));
    const Box& png_dialog = dialogs.boxes[dialogs.boxes.size() - 2];
    ASSERT_EQ(png_dialog.filters.size(), 2);
    EXPECT_EQ(png_dialog.filters[0].label, q("PNGファイル"));
    EXPECT_EQ(png_dialog.filters[1].label, q("すべてのファイル"));

    // A cancelled dialog writes nothing and says nothing.
    dialogs.answers.emplace_back(QString());
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("monthsSaveCsvButton")),
                      Qt::LeftButton);
    dialog->close();
}

// The output of `torvane-cli --base BASE ARGS` (standard output only).
std::string run_cli(const std::filesystem::path& base, const std::string& args) {
    const std::string command = std::string("'") + TORVANE_CLI + "' --base '" + base.string() +
                                "' " + args + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return {};
    }
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        out.append(buffer, n);
    }
    ::pclose(pipe);
    return out;
}

// On the 決算書 tab, CSVで保存 writes the form shown, as `torvane-cli kessan` writes it.
TEST_F(MonthsDialogTest, CsvOnTheFormTabSavesTheFormLines) {
    MonthsDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QTabWidget*>(QStringLiteral("monthsTabs"))->setCurrentIndex(2);
    const std::string files = "'" + january.string() + "' '" + february.string() + "'";
    const struct Case {
        int form;
        const char* name;
        const char* option;
    } cases[] = {{0, "青色申告決算書", ""}, {1, "収支内訳書", " --form shushi"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialog->findChild<QComboBox*>(QStringLiteral("kessanFormCombo"))->setCurrentIndex(c.form);
        const std::filesystem::path csv = base / "k.csv";
        dialogs.answers.emplace_back(QString::fromStdString(csv.string()));
        dialogs.expect("information", "成功", q(c.name) + q("をエクスポートしました: k.csv"));
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("monthsSaveCsvButton")),
                          Qt::LeftButton);
        EXPECT_TRUE(dialogs.all_expected_shown());
        const Box& asked = dialogs.boxes[dialogs.boxes.size() - 2];
        EXPECT_EQ(asked.title, q("決算書をCSVエクスポート"));
        EXPECT_EQ(asked.text,
                  QString::fromStdString(base.string()) + q("\n") + q(c.name) + q(".csv"));
        const std::string expected = run_cli(base, std::string("kessan ") + files + c.option);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(read(csv), expected);
        EXPECT_NE(read(csv), dialog->grid_csv());
    }
    dialog->close();
}

// The labels of the amount axis: whole steps, no two alike, for an empty chart as for a full one.
TEST_F(MonthsDialogTest, AxisTicksAreWholeAndDistinct) {
    MonthsDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    auto labels = [dialog](const char* chart) {
        auto* view = dialog->findChild<QChartView*>(QString::fromLatin1(chart));
        const auto axes = view->chart()->axes(Qt::Vertical);
        QStringList out;
        if (axes.isEmpty()) {
            return out;
        }
        auto* axis = qobject_cast<QValueAxis*>(axes.front());
        const int ticks = axis->tickCount();
        for (int i = 0; i < ticks; ++i) {
            const double value = axis->min() + (axis->max() - axis->min()) * i / (ticks - 1);
            EXPECT_EQ(value, std::round(value)) << chart << " tick " << i;
            out << QString::asprintf(axis->labelFormat().toLatin1().constData(), value);
        }
        return out;
    };
    auto expect_distinct = [](const QStringList& shown) {
        ASSERT_GE(shown.size(), 2);
        EXPECT_EQ(QSet<QString>(shown.begin(), shown.end()).size(), shown.size())
            << shown.join(q(",")).toStdString();
        EXPECT_EQ(shown.front(), q("0"));
    };
    expect_distinct(labels("monthsExpenseChart"));
    expect_distinct(labels("monthsIncomeChart"));
    auto* list = dialog->findChild<QListWidget*>(QStringLiteral("monthsDatasetList"));
    for (int i = 0; i < list->count(); ++i) {
        list->item(i)->setCheckState(Qt::Unchecked);
    }
    EXPECT_EQ(labels("monthsExpenseChart"), (QStringList{q("0"), q("1")}));
    EXPECT_EQ(labels("monthsIncomeChart"), (QStringList{q("0"), q("1")}));
    if (const char* dir = std::getenv("TORVANE_SCREENSHOT_DIR")) {
        auto* tabs = dialog->findChild<QTabWidget*>(QStringLiteral("monthsTabs"));
        tabs->setCurrentIndex(1);
        QTest::qWait(200);
        dialog->grab().save(QString::fromUtf8(dir) + q("/months_empty_chart.png"));
    }
    dialog->close();
}

// A year of months at the dialog's first size: the grid scrolls, and 日付不明 and 合計 stay in
// view at its right, with the grid's figures.
TEST_F(MonthsDialogTest, DatelessAndTotalColumnsStayInView) {
    std::string csv = "利用日,摘要,お支払金額,お預り金額\n";
    for (int month = 1; month <= 12; ++month) {
        csv += "2025/" + std::to_string(month) + "/10,コンビニA,\"1,234,567\",\n";
    }
    import_file(write("card_2025.csv", csv));
    MonthsDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    auto* grid = dialog->findChild<QTableWidget*>(QStringLiteral("monthsTable"));
    auto* totals = dialog->findChild<QTableWidget*>(QStringLiteral("monthsTotalsTable"));
    ASSERT_NE(totals, nullptr);
    EXPECT_GT(grid->horizontalHeader()->length(), grid->viewport()->width());  // it scrolls
    ASSERT_EQ(totals->columnCount(), 2);
    EXPECT_EQ(totals->horizontalHeaderItem(0)->text(), q("日付不明"));
    EXPECT_EQ(totals->horizontalHeaderItem(1)->text(), q("合計"));
    ASSERT_EQ(totals->rowCount(), grid->rowCount());
    const int last = grid->columnCount() - 1;
    for (int r = 0; r < grid->rowCount(); ++r) {
        EXPECT_EQ(totals->item(r, 1)->text(), grid->item(r, last)->text()) << r;
        EXPECT_EQ(totals->item(r, 0)->text(), grid->item(r, last - 1)->text()) << r;
    }
    // Wholly inside the dialog, as shown.
    EXPECT_TRUE(totals->isVisible());
    const QRect shown(totals->mapTo(dialog, QPoint(0, 0)), totals->size());
    EXPECT_TRUE(dialog->rect().contains(shown));
    EXPECT_GE(totals->viewport()->width(), totals->horizontalHeader()->length());
    if (const char* dir = std::getenv("TORVANE_SCREENSHOT_DIR")) {
        dialog->grab().save(QString::fromUtf8(dir) + q("/months_year.png"));
    }
    dialog->close();
}

// A slip of a year in a statement does not stretch the grid: its row goes to 日付不明 and the note
// below the grid says so.
TEST_F(MonthsDialogTest, DatesOutsideThePlausibleYearsAreNoted) {
    import_file(write("card_2026-03.csv",
                      "利用日,摘要,お支払金額,お預り金額\n"
                      "0001-01-01,コンビニC,100,\n"
                      "9999-12-31,コンビニD,200,\n"));
    MonthsDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->grid_csv().substr(0, dialog->grid_csv().find("\r\n")),
              BOM + "科目,区分,2026-01,2026-02,日付不明,合計");
    auto* note = dialog->findChild<QLabel*>(QStringLiteral("monthsNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(),
              q("2行の日付は1900年〜2200年の範囲外のため、日付不明として集計しました"));
    dialog->close();
}

}  // namespace
}  // namespace torvane::testing_support
