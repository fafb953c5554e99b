#include <QAbstractItemModelTester>
#include <QBrush>
#include <QCheckBox>
#include <QHeaderView>

#include "app/models/dataset_table_model.h"
#include "app/widgets/drop_table_view.h"
#include "app_fixture.h"
#include "support/worked_example.h"

namespace torvane::testing_support {
namespace {

class TableTest : public AppTest {
  protected:
    QString heading(int column) const {
        return app->model->headerData(column, Qt::Horizontal).toString();
    }
    QStringList checkbox_texts() const {
        QStringList texts;
        for (QCheckBox* box : app->column_checkboxes) {
            texts << box->text() + (box->isChecked() ? QString() : q(" (off)"));
        }
        return texts;
    }
};

TEST_F(TableTest, DrawsAccountsWithSymbolsRowNumbersStripesAndCheckBoxes) {
    write("kamoku.txt", "[食費=コンビニ]\n");
    start();
    QAbstractItemModelTester tester(app->model,
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    import_file(
        write("s.csv", "日付,摘要,金額\n1/2,コンビニA,100\n1/3,謎の店,200,extra\n1/4,コンビニB\n"));

    ASSERT_EQ(app->model->columnCount(), 5);
    EXPECT_EQ(heading(0), QString());
    EXPECT_EQ(heading(1), q("科目"));
    EXPECT_EQ(heading(4), q("金額"));
    EXPECT_EQ(cell(0, 0), q("1"));
    EXPECT_EQ(cell(2, 0), q("3"));
    EXPECT_EQ(cell(0, 1), q("🍴 食費"));
    EXPECT_EQ(cell(1, 1), q("未分類"));
    EXPECT_EQ(cell(1, 4), q("200"));
    EXPECT_EQ(cell(2, 4), QString());  // a short row shows empty cells
    auto background = [&](int row) {
        return app->model->data(app->model->index(row, 1), Qt::BackgroundRole)
            .value<QBrush>()
            .color();
    };
    EXPECT_EQ(background(0), QColor(QStringLiteral("#e6f3ff")));
    EXPECT_EQ(background(1), QColor(Qt::white));
    EXPECT_EQ(app->tree->horizontalHeader()->sectionSize(0), 50);
    EXPECT_EQ(app->tree->horizontalHeader()->sectionSize(1), 120);
    app->tree->horizontalHeader()->resizeSection(1, 60);
    EXPECT_EQ(app->tree->horizontalHeader()->sectionSize(1), 80);
    EXPECT_EQ(checkbox_texts(), (QStringList{q("科目"), q("日付"), q("摘要"), q("金額")}));

    // A drawing reports rows and classified rows and keeps the tone; the sort marker follows
    // the two sort fields alone.
    app->set_status("x", Tone::Error);
    app->column_checkboxes[2]->setChecked(false);
    app->sort_column_index = 0;
    app->sort_order = "desc";
    app->render_table();
    EXPECT_EQ(app->status_text(), q("「s」を表示中 (3行, 2行分類済み)"));
    EXPECT_EQ(app->status_tone(), Tone::Error);
    EXPECT_EQ(heading(1), q("科目 ▼"));
    EXPECT_EQ(checkbox_texts(), (QStringList{q("科目"), q("日付"), q("摘要"), q("金額")}));
    app->sort_order = "asc";
    app->render_table();
    EXPECT_EQ(heading(1), q("科目 ▲"));
}

TEST_F(TableTest, OwnAccountColumnIsShownInPlaceAndNotCounted) {
    start();
    import_file(write("own.csv", "日付,科目,摘要\n1/2,食費,x\n1/3\n"));
    ASSERT_EQ(app->model->columnCount(), 4);
    EXPECT_EQ(heading(2), q("科目"));
    EXPECT_EQ(cell(0, 2), q("🍴 食費"));
    EXPECT_EQ(cell(1, 2), QString());
    app->render_table();
    EXPECT_EQ(app->status_text(), q("「own」を表示中 (2行, 0行分類済み)"));
}

TEST_F(TableTest, ReloadTakesUpAnEditedRuleFile) {
    start();
    import_file(write("s.csv", "摘要\n喫茶ルナ\n"));
    EXPECT_EQ(cell(0, 1), q("未分類"));
    write("kamoku.txt", "[会議費]\n喫茶\n]\n");
    app->reload_definition_files();
    EXPECT_EQ(cell(0, 1), q("🤝 会議費"));
    EXPECT_EQ(app->status_text(), q("「s」を表示中 (1行, 1行分類済み)"));
    EXPECT_EQ(app->status_tone(), Tone::Success);
}

class ExportTest : public TableTest {
  protected:
    // Answers the next save dialog with `name` in the base folder.
    std::filesystem::path save_as(const std::string& name) {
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
    import_file(write(
        "明細.csv",
        "日付,摘要,お支払金額,お預り金額\n01/05,コンビニA,\"1,200\",\n01/07,コンビニB,350.5,\n"
        "01/10,電力会社,\"8,000\",\n01/15,振込 カ）ABC,,\"50,000\"\n"
        "01/20,カード支払,\"30,000\",\n01/25,謎の店,-500,\n01/28,返金 コンビニA,,200\n"));
    auto path = save_as("summary.csv");
    app->export_kamoku_summary_csv();
    EXPECT_EQ(dialogs.boxes[dialogs.boxes.size() - 2].text,
              QString::fromStdString(base.string()) + q("\n明細_summary.csv"));
    EXPECT_EQ(dialogs.last().title, q("成功"));
    EXPECT_EQ(dialogs.last().text, q("科目別集計をエクスポートしました: summary.csv"));
    EXPECT_EQ(read(path), torvane::testing::WORKED_EXAMPLE_SUMMARY_CSV);
}

TEST_F(ExportTest, SelectedColumnsFollowTheTicksOfTheLastDrawing) {
    write("kamoku.txt", "[食費=コンビニ]\n");
    start();
    import_file(write("s.csv", "日付,摘要,金額\n1/2,コンビニA,100\n1/3,\"謎,店\"\n"));
    app->column_checkboxes[1]->setChecked(false);
    auto path = save_as("sel.csv");
    app->export_selected_columns_csv();
    EXPECT_EQ(dialogs.last().text, q("選択列をCSVエクスポートしました (3列): sel.csv"));
    EXPECT_EQ(read(path),
              "\xEF\xBB\xBF科目,摘要,金額\r\n🍴 食費,コンビニA,100\r\n未分類,\"謎,店\"\r\n");

    auto sheet = save_as("sheet.csv");
    app->export_current_csv();
    EXPECT_EQ(dialogs.last().text, q("CSVファイルをエクスポートしました: sheet.csv"));
    EXPECT_EQ(read(sheet), "\xEF\xBB\xBF日付,摘要,金額\r\n1/2,コンビニA,100\r\n1/3,\"謎,店\"\r\n");

    for (QCheckBox* box : app->column_checkboxes) {
        box->setChecked(false);
    }
    app->export_selected_columns_csv();
    EXPECT_EQ(dialogs.last().kind, q("warning"));
    EXPECT_EQ(dialogs.last().text, q("少なくとも1つの列を選択してください"));
}

TEST_F(ExportTest, WarningsAndFailuresEndInTheirBoxes) {
    start();
    app->export_kamoku_summary_csv();
    app->export_current_csv();
    app->export_selected_columns_csv();
    ASSERT_EQ(dialogs.count(q("warning")), 3u);
    EXPECT_EQ(dialogs.last().text, q("データセットが選択されていません"));

    import_file(write("s.csv", "日付,摘要,備考\n1/2,x,y\n"));
    app->export_kamoku_summary_csv();
    EXPECT_EQ(dialogs.last().text, q("集計対象となる列が見つかりません。\n"
                                     "(支出キーワード: ['支払', '支出', '出金'])\n"
                                     "(収入キーワード: ['入金', '収入', 'お預り'])\n"
                                     "または「金額」列が必要です。"));

    // A target that is a folder: the error box, and no success box.
    std::size_t before = dialogs.count(q("information"));
    dialogs.answers.emplace_back(QString::fromStdString(base.string()));
    app->export_current_csv();
    EXPECT_EQ(dialogs.last().kind, q("error"));
    EXPECT_TRUE(dialogs.last().text.startsWith(q("CSVのエクスポートに失敗: ")))
        << dialogs.last().text.toStdString();
    EXPECT_EQ(dialogs.count(q("information")), before);

    // A cancelled dialog writes nothing and says nothing.
    std::size_t boxes = dialogs.boxes.size();
    dialogs.answers.emplace_back(QString());
    app->export_current_csv();
    EXPECT_EQ(dialogs.boxes.size(), boxes + 1);
}

}  // namespace
}  // namespace torvane::testing_support
