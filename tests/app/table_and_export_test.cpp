/*
 * Exercises the main table model and the export actions through the app fixture: each test writes
 * definition files and a CSV into the base folder, starts the app and imports. TableTest reads
 * headings straight from the model and finds the column check boxes by their numbered object
 * names. ExportTest adds save_as, which queues the answer for the next save dialog. Answers are
 * queued on dialogs.answers and expected message boxes are registered with dialogs.expect before
 * the action that raises them is triggered.
 */
#include <QAbstractItemModelTester>
#include <QBrush>
#include <QCheckBox>
#include <QHeaderView>
#include <QPushButton>

#include <QTableView>

#include "app/models/dataset_table_model.h"
#include "app_fixture.h"
#include "core/table/display.h"
#include "support/worked_example.h"

namespace torvane::testing_support {
namespace {

class TableTest : public AppTest {
  protected:
    QString heading(int column) const {
        // Section 0 is the row-number column, whose heading is empty, so data headings start at
        // section 1.
        return app->model().headerData(column, Qt::Horizontal).toString();
    }
    // The column-selection bar's boxes, in display order.
    std::vector<QCheckBox*> checkboxes() const {
        std::vector<QCheckBox*> boxes;
        // The loop has no bound and stops at the first missing index, so the boxes must be
        // numbered from 0 without gaps; a gap would hide every box after it.
        for (int i = 0;; ++i) {
            auto* box = window->findChild<QCheckBox*>(QStringLiteral("columnCheckbox%1").arg(i));
            if (box == nullptr) {
                return boxes;
            }
            boxes.push_back(box);
        }
    }
    QStringList checkbox_texts() const {
        QStringList texts;
        for (QCheckBox* box : checkboxes()) {
            // An unticked box gets " (off)" appended, so one list comparison checks both the
            // labels and the tick states.
            texts << box->text() + (box->isChecked() ? QString() : q(" (off)"));
        }
        return texts;
    }
    QHeaderView* header() const { return find<QTableView>("tree")->horizontalHeader(); }
};

TEST_F(TableTest, DrawsAccountsWithSymbolsRowNumbersStripesAndCheckBoxes) {
    write("kamoku.txt", "[食費=コンビニ]\n");
    start();
    // Fatal mode makes any model-consistency violation during the import end the test; the
    // const_cast is needed only because model() returns a const reference.
    QAbstractItemModelTester tester(const_cast<DatasetTableModel*>(&app->model()),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The second row has an extra field and the third lacks its amount, so the model must cope
    // with ragged rows.
    import_file(
        write("s.csv", "日付,摘要,金額\n1/2,コンビニA,100\n1/3,謎の店,200,extra\n1/4,コンビニB\n"));

    // Five columns means row number, account and the three CSV columns; the extra field of row two
    // adds no column.
    ASSERT_EQ(app->model().columnCount(), 5);
    EXPECT_EQ(heading(0), QString());
    EXPECT_EQ(heading(1), q("科目"));
    EXPECT_EQ(heading(4), q("金額"));
    // Row numbers count from 1, so row index 2 shows "3".
    EXPECT_EQ(cell(0, 0), q("1"));
    EXPECT_EQ(cell(2, 0), q("3"));
    // A row whose text matches the rule shows its account with a symbol; an unmatched row shows
    // 未分類 without one.
    EXPECT_EQ(cell(0, 1), q("🍴 食費"));
    EXPECT_EQ(cell(1, 1), q("未分類"));
    EXPECT_EQ(cell(1, 4), q("200"));
    EXPECT_EQ(cell(2, 4), QString());  // a short row shows empty cells
    auto background = [&](int row) {
        return app->model()
            .data(app->model().index(row, 1), Qt::BackgroundRole)
            .value<QBrush>()
            .color();
    };
    // Row 0 gets the stripe colour and row 1 plain white, so the stripes alternate starting on the
    // first row.
    EXPECT_EQ(background(0), QColor(QStringLiteral("#e6f3ff")));
    EXPECT_EQ(background(1), QColor(Qt::white));
    EXPECT_EQ(header()->sectionSize(0), 50);
    EXPECT_EQ(header()->sectionSize(1), 120);
    header()->resizeSection(1, 60);
    // Resizing the account column to 60 leaves it at 80, so narrower widths are raised to 80.
    EXPECT_EQ(header()->sectionSize(1), 80);
    // The boxes skip the row-number column and list the account first; after an import every box
    // is ticked.
    EXPECT_EQ(checkbox_texts(), (QStringList{q("科目"), q("日付"), q("摘要"), q("金額")}));
    // ticked_columns counts from 0 in box order, so the account is 0 and 金額 is 3.
    EXPECT_EQ(app->ticked_columns(), (std::vector<std::size_t>{0, 1, 2, 3}));
    checkboxes()[2]->setChecked(false);
    EXPECT_EQ(app->ticked_columns(), (std::vector<std::size_t>{0, 1, 3}));

    // A drawing (here through the selector) reports rows and classified rows, keeps the tone of
    // the status line and ticks every box again.
    dialogs.answers.emplace_back(QString::fromStdString((base / "s.csv").string()));
    // The queued file path and false answer the import's two dialogs in turn.
    dialogs.answers.emplace_back(false);
    trigger("importCsvAction");
    // The tone is Notice before the redraw, so the later check shows the drawing kept it rather
    // than set it.
    ASSERT_EQ(app->status_tone(), Tone::Notice);
    // Emitting activated(0) stands for the user choosing the first dataset in the selector.
    emit combo("datasetCombo")->activated(0);
    EXPECT_EQ(app->status_text(), q("「s」を表示中"));
    EXPECT_EQ(app->status_tone(), Tone::Notice);
    // The 摘要 box, unticked above, is ticked again by the drawing.
    EXPECT_EQ(checkbox_texts(), (QStringList{q("科目"), q("日付"), q("摘要"), q("金額")}));
}

// The sort index counts data columns, so it is shown on section index+1: index 0 marks 科目 at
// section 1, and index 2 marks 摘要 at section 3 while 科目 loses its arrow.
TEST(DatasetTableModelTest, SortMarkerFollowsTheSortFields) {
    Dataset dataset{{"日付", "摘要"}, {{"1/2", "店A"}}, "", ""};
    DatasetTableModel model;
    // "desc" gives the ▼ arrow and "asc" gives ▲.
    model.set_snapshot(dataset, build_table(dataset, Rules{}), 0, "desc");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), q("科目 ▼"));
    model.set_snapshot(dataset, build_table(dataset, Rules{}), 0, "asc");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), q("科目 ▲"));
    model.set_snapshot(dataset, build_table(dataset, Rules{}), 2, "asc");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), q("科目"));
    EXPECT_EQ(model.headerData(3, Qt::Horizontal).toString(), q("摘要 ▲"));
}

TEST_F(TableTest, OwnAccountColumnIsShownInPlaceAndNotCounted) {
    start();
    import_file(write("own.csv", "日付,科目,摘要\n1/2,食費,x\n1/3\n"));
    // Four columns: the statement's own 科目 column replaces the computed one instead of adding a
    // fifth.
    ASSERT_EQ(app->model().columnCount(), 4);
    EXPECT_EQ(heading(2), q("科目"));
    EXPECT_EQ(cell(0, 2), q("🍴 食費"));
    // The short row has no 科目 field and shows an empty cell, not 未分類.
    EXPECT_EQ(cell(1, 2), QString());
    trigger("reloadAction");
    // Row 0 shows 食費 yet 0 rows count as classified, because values taken from the statement's own
    // column are not counted.
    EXPECT_EQ(app->status_text(), q("「own」を表示中 (2行, 0行分類済み)"));
}

TEST_F(TableTest, ReloadTakesUpEditedDefinitionFiles) {
    start();
    import_file(write("s.csv", "店,金額\n喫茶ルナ,100\n"));
    EXPECT_EQ(cell(0, 1), q("未分類"));
    // The files are written after start, so only the reload can pick them up; the stray "]" line
    // must not stop the reading.
    write("kamoku.txt", "[会議費]\n喫茶\n]\n");
    write("kamokuset.txt", "[支出]\n会議費=☕\n");
    write("shop_keywords.txt", "店\n");
    write("totalling.txt", "[支出]\n金額\n");
    trigger("reloadAction");
    EXPECT_EQ(cell(0, 1), q("☕ 会議費"));
    // Shop keywords come from shop_keywords.txt and payment keywords from the [支出] section of
    // totalling.txt.
    EXPECT_EQ(app->rules().shop_keywords, (std::vector<std::string>{"店"}));
    EXPECT_EQ(app->rules().payment_keywords, (std::vector<std::string>{"金額"}));
    EXPECT_EQ(app->status_text(), q("「s」を表示中 (1行, 1行分類済み)"));
    // With a classified row the reload ends in the Success tone.
    EXPECT_EQ(app->status_tone(), Tone::Success);
    EXPECT_TRUE(console.str().find("定義ファイルを再読み込みします...\n") != std::string::npos);
}

class ExportTest : public TableTest {
  protected:
    // Answers the next save dialog with `name` in the base folder.
    std::filesystem::path save_as(const std::string& name) {
        // u8path reads the name as UTF-8, so Japanese file names reach the file system intact.
        std::filesystem::path path = base / std::filesystem::u8path(name);
        dialogs.answers.emplace_back(QString::fromStdString(path.string()));
        return path;
    }
};

TEST_F(ExportTest, SummaryOfTheWorkedExampleComesOutByteForByte) {
    write("kamoku.txt", torvane::testing::WORKED_EXAMPLE_KAMOKU);
    write("kamokuset.txt",
          "[支出]\n食費=🍴\n水道光熱費=💧\n[収入]\n売上高=💰\n[集計外]\nカード引落=・\n");
    start();
    // Amounts include quoted thousands separators, a decimal, a negative value, empty cells and an
    // income column.
    import_file(write(
        "明細.csv",
        "日付,摘要,お支払金額,お預り金額\n01/05,コンビニA,\"1,200\",\n01/07,コンビニB,350.5,\n"
        "01/10,電力会社,\"8,000\",\n01/15,振込 カ）ABC,,\"50,000\"\n"
        "01/20,カード支払,\"30,000\",\n01/25,謎の店,-500,\n01/28,返金 コンビニA,,200\n"));
    auto path = save_as("summary.csv");
    dialogs.expect("information", "成功", "科目別集計をエクスポートしました: summary.csv");
    trigger("exportSummaryAction");
    // The save dialog is recorded just before the success box: its text holds the base folder and
    // a suggested name built from the dataset name plus _summary.csv.
    EXPECT_EQ(dialogs.boxes[dialogs.boxes.size() - 2].title, q("科目別集計をCSVエクスポート"));
    EXPECT_EQ(dialogs.boxes[dialogs.boxes.size() - 2].text,
              QString::fromStdString(base.string()) + q("\n明細_summary.csv"));
    EXPECT_EQ(read(path), torvane::testing::WORKED_EXAMPLE_SUMMARY_CSV);
}

TEST_F(ExportTest, SelectedColumnsFollowTheTicksOfTheLastDrawing) {
    write("kamoku.txt", "[食費=コンビニ]\n");
    start();
    import_file(write("s.csv", "日付,摘要,金額\n1/2,コンビニA,100\n1/3,\"謎,店\"\n"));
    // Box 1 is 日付, so the export keeps 科目, 摘要 and 金額, which is the "3列" in the message.
    checkboxes()[1]->setChecked(false);
    auto path = save_as("sel.csv");
    dialogs.expect("information", "成功", "選択列をCSVエクスポートしました (3列): sel.csv");
    trigger("exportSelectedAction");
    EXPECT_EQ(dialogs.boxes[dialogs.boxes.size() - 2].text,
              QString::fromStdString(base.string()) + q("\ns_selected.csv"));
    // Lines end in CRLF, a field containing a comma is quoted, and the short row writes only its
    // two present fields with no trailing empty one.
    EXPECT_EQ(read(path),
              "\xEF\xBB\xBF科目,摘要,金額\r\n🍴 食費,コンビニA,100\r\n未分類,\"謎,店\"\r\n");

    // The sheet export writes the dataset's own columns whatever the ticks are, and adds no
    // account column.
    auto sheet = save_as("sheet.csv");
    dialogs.expect("information", "成功", "CSVファイルをエクスポートしました: sheet.csv");
    trigger("exportSheetAction");
    EXPECT_EQ(read(sheet), "\xEF\xBB\xBF日付,摘要,金額\r\n1/2,コンビニA,100\r\n1/3,\"謎,店\"\r\n");

    for (QCheckBox* box : checkboxes()) {
        box->setChecked(false);
    }
    // With no box ticked the export stops at a warning and shows no save dialog.
    dialogs.expect("warning", "警告", "少なくとも1つの列を選択してください");
    trigger("exportSelectedAction");
}

TEST_F(ExportTest, WarningsAndFailuresEndInTheirBoxes) {
    start();
    // With no dataset, each of the three exports warns before asking for a path.
    for (const char* action :
         {"exportSummaryAction", "exportSheetAction", "exportSelectedAction"}) {
        dialogs.expect("warning", "警告", "データセットが選択されていません");
        trigger(action);
    }

    // No column matches a spending or income keyword and there is no 金額 column, so the summary
    // warning lists both keyword sets.
    import_file(write("s.csv", "日付,摘要,備考\n1/2,x,y\n"));
    dialogs.expect("warning", "警告",
                   "集計対象となる列が見つかりません。\n"
                   "(支出キーワード: ['支払', '支出', '出金'])\n"
                   "(収入キーワード: ['入金', '収入', 'お預り'])\n"
                   "または「金額」列が必要です。");
    trigger("exportSummaryAction");

    // A target that is a folder: the error box, and no success box.
    dialogs.answers.emplace_back(QString::fromStdString(base.string()));
    dialogs.expect("error", "エラー", "CSVのエクスポートに失敗: ", true);
    trigger("exportSheetAction");
    // This confirms that the folder target really raised the error box.
    EXPECT_TRUE(dialogs.all_expected_shown());

    // A cancelled dialog writes nothing and says nothing.
    std::size_t boxes = dialogs.boxes.size();
    // An empty answer is a cancelled dialog.
    dialogs.answers.emplace_back(QString());
    trigger("exportSheetAction");
    // Exactly one more box is recorded, the dialog itself, so the cancel wrote no file and showed
    // no message.
    EXPECT_EQ(dialogs.boxes.size(), boxes + 1);
}

// With a layout table, an import says how the statement is read and keeps the lines above its
// header apart; the 前書き button shows them while such a statement is current.
TEST_F(TableTest, LayoutImportNamesTheReadingAndKeepsThePreamble) {
    // The layout names the header line to look for and which columns hold the shop and the
    // spending amount.
    write("layouts.txt",
          "[テストカード]\n見出し=利用日,利用店名,利用金額\n店名=利用店名\n支出=利用金額\n");
    start();
    QPushButton* preamble = find<QPushButton>("preambleButton");
    // Before any import there is no preamble to show.
    EXPECT_TRUE(preamble->isHidden());
    // Two lines sit above the header, and the last row's amount cannot be read as a number.
    import_file(write("card.csv",
                      "お支払日,2026/02/10\n今回ご請求額,\"\\1,700\"\n"
                      "利用日,利用店名,利用金額\n2026/01/05,パン屋,\"\\1,200\"\n"
                      "2026/01/07,花屋,おまけ\n"));
    // The status names the encoding, the layout, the shop and amount columns, and counts the one
    // row whose amount could not be read.
    EXPECT_EQ(app->status_text(),
              q("「card」を読み込みました (2行, encoding: utf-8-sig) 形式: テストカード / "
                "店名: 利用店名 / 金額: 利用金額 / 金額を読めない行: 1行"));
    // 利用日 at section 2 shows that the header was found below the preamble lines, which are kept
    // out of the columns.
    EXPECT_EQ(heading(2), q("利用日"));
    EXPECT_FALSE(preamble->isHidden());
    // The preamble shows the two lines above the header joined by a newline, with the CSV quoting
    // removed.
    dialogs.expect("information", "前書き: card", "お支払日,2026/02/10\n今回ご請求額,\\1,700");
    click("preambleButton");
    import_file(write("plain.csv", "利用日,利用店名,利用金額\n2026/01/05,パン屋,100\n"));
    // A statement with no lines above its header hides the button while it is current.
    EXPECT_TRUE(preamble->isHidden());
    combo("datasetCombo")->setCurrentIndex(0);
    emit combo("datasetCombo")->activated(0);
    // Going back to card in the selector shows the button again.
    EXPECT_FALSE(preamble->isHidden());
}

}  // namespace
}  // namespace torvane::testing_support
