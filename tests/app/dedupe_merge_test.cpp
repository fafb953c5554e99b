// Overlapping statements of one card in the window: after an import, the rows other statements
// already hold are counted, offered for review and, on request, taken out as one undoable step;
// the overview's merge with 重複を除く (ticked by default when the selection holds repeated rows)
// counts each row once and names in its ソースファイル column the first statement that holds a
// row, as torvane-cli merge --dedupe does.
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDropEvent>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QUndoStack>
#include <cstdlib>

#include "app/dialogs/overview_dialog.h"
#include "app/dialogs/present_rows_dialog.h"
#include "app_fixture.h"
#include "support/worked_example.h"

namespace torvane::testing_support {
namespace {

class DedupeMergeTest : public AppTest {
  protected:
    OverviewDialog* open_overview() {
        click("showAllButton");
        return window->findChild<OverviewDialog*>(QStringLiteral("overviewDialog"));
    }

    static void press(QDialog* dialog, const char* button) {
        QTest::mouseClick(dialog->findChild<QPushButton*>(QString::fromLatin1(button)),
                          Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void press_merge(OverviewDialog* dialog) {
        press(dialog, "mergeButton");
        settle();
    }

    // Selects the overview's rows of these names (the table lists them in name order).
    static void select(OverviewDialog* dialog, const std::vector<int>& rows) {
        QItemSelectionModel* selection = dialog->table()->selectionModel();
        selection->clearSelection();
        for (int row : rows) {
            selection->select(dialog->table()->model()->index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    // Imports a file whose rows other statements already hold, answering the question that
    // offers to review them.
    void import_answering(const std::filesystem::path& path, bool review) {
        dialogs.answers.emplace_back(QString::fromStdString(path.string()));
        dialogs.answers.emplace_back(review);
        trigger("importCsvAction");
    }

    PresentRowsDialog* review() const {
        return window->findChild<PresentRowsDialog*>(QStringLiteral("presentRowsDialog"));
    }

    std::vector<Row> rows_of(const char* name) const {
        return app->workspace().datasets.at(name).data.to_rows();
    }

    std::size_t questions() const { return dialogs.count(QStringLiteral("question")); }
};

const char* const CARD_1 =
    "利用日,利用店名,利用金額\n2026/01/05,カフェ,150\n"
    "2026/01/05,カフェ,150\n2026/01/31,本屋,\"1,200\"\n";
const char* const CARD_2 =
    "利用日,利用店名,利用金額\n2026/01/31,本屋,1200\n"
    "2026/02/01,スーパー,800\n";
// Three coffees of 1/5 where card_1 has two: the third is new.
const char* const CARD_3 =
    "利用日,利用店名,利用金額\n2026/01/05,カフェ,150\n2026/01/31,本屋,1200\n"
    "2026/01/05,カフェ,150\n2026/02/01,スーパー,800\n2026/01/05,カフェ,150\n";

TEST_F(DedupeMergeTest, TickedTheRepeatedRowsAreLeftOut) {
    start();
    import_file(write("card_1.csv", CARD_1));
    import_answering(write("card_2.csv", CARD_2), false);

    // Not ticked when the dialog opens; ticked once the selection holds repeated rows. Unticked
    // by the person, the merge is the merge of all rows.
    OverviewDialog* dialog = open_overview();
    ASSERT_NE(dialog, nullptr);
    auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("dedupeCheckBox"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), q("重複を除く"));
    EXPECT_FALSE(box->isChecked());
    dialog->table()->selectAll();
    EXPECT_TRUE(box->isChecked());
    box->click();
    EXPECT_FALSE(box->isChecked());
    press_merge(dialog);
    EXPECT_EQ(app->workspace().datasets.at("_統合ビュー").data.size(), 5u);
    EXPECT_EQ(app->status_text(), q("「_統合ビュー」を表示中 (2個のデータを統合)"));

    dialog = open_overview();
    ASSERT_NE(dialog, nullptr);
    dialog->table()->selectAll();
    EXPECT_TRUE(dialog->findChild<QCheckBox*>(QStringLiteral("dedupeCheckBox"))->isChecked());
    press_merge(dialog);
    EXPECT_EQ(window->findChild<OverviewDialog*>(), nullptr);
    const Dataset& merged = app->workspace().datasets.at("_統合ビュー");
    EXPECT_EQ(merged.headers, (Row{"ソースファイル", "利用日", "利用店名", "利用金額"}));
    EXPECT_EQ(merged.data, (std::vector<Row>{{"card_1", "2026/01/05", "カフェ", "150"},
                                             {"card_1", "2026/01/05", "カフェ", "150"},
                                             {"card_1", "2026/01/31", "本屋", "1,200"},
                                             {"card_2", "2026/02/01", "スーパー", "800"}}));
    EXPECT_EQ(app->workspace().current_dataset, "_統合ビュー");
    EXPECT_EQ(app->status_text(), q("「_統合ビュー」を表示中 (2個のデータを統合、重複1行を除外)"));
    EXPECT_EQ(app->status_tone(), Tone::Success);

    // Undone, the view of all rows that it replaced is back.
    trigger("undoAction");
    EXPECT_EQ(app->workspace().datasets.at("_統合ビュー").data.size(), 5u);
    trigger("redoAction");
    EXPECT_EQ(app->workspace().datasets.at("_統合ビュー").data.size(), 4u);
}

TEST_F(DedupeMergeTest, TheBoxFollowsTheSelectionUntilThePersonChooses) {
    start();
    import_file(write("card_1.csv", CARD_1));
    import_answering(write("card_2.csv", CARD_2), false);
    // Same days and amounts, another shop: nothing repeated.
    import_file(write("card_9.csv", "利用日,利用店名,利用金額\n2026/01/31,花屋,1200\n"));
    import_file(write("bank_1.csv", "利用日,利用店名,利用金額\n2026/01/31,本屋,1200\n"));

    OverviewDialog* dialog = open_overview();
    ASSERT_NE(dialog, nullptr);
    auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("dedupeCheckBox"));
    // Rows in name order: bank_1, card_1, card_2, card_9.
    const struct {
        std::vector<int> rows;
        bool ticked;
    } cases[] = {
        {{1, 2}, true},     // card_1 and card_2 share 本屋
        {{1, 3}, false},    // no row in common
        {{1}, false},       // one statement: its two coffees are two purchases
        {{1, 2, 3}, true},  //
        {{0, 2}, false},    // the same rows, but two companies: refused at the merge
        {{2}, false},       //
        {{1, 2}, true},     //
        {{}, false},        //
    };
    for (const auto& c : cases) {
        select(dialog, c.rows);
        EXPECT_EQ(box->isChecked(), c.ticked) << c.rows.size();
    }
    // Ticked by the person, it stays whatever the selection.
    select(dialog, {1, 3});
    box->click();
    EXPECT_TRUE(box->isChecked());
    select(dialog, {1});
    EXPECT_TRUE(box->isChecked());
    press(dialog, "closeOverviewButton");
}

TEST_F(DedupeMergeTest, ImportSaysHowManyRowsOtherStatementsHold) {
    start();
    import_file(write("card_1.csv", CARD_1));
    EXPECT_EQ(questions(), 0u);
    // Another company with the same rows is not asked about.
    import_file(write("bank_1.csv", std::string(CARD_1) + "2026/02/02,駅,200\n"));
    EXPECT_EQ(questions(), 0u);

    import_answering(write("card_3.csv", CARD_3), false);
    ASSERT_EQ(questions(), 1u);
    EXPECT_EQ(dialogs.last().kind, q("question"));
    EXPECT_EQ(dialogs.last().title, q("重複行 - card_3.csv"));
    EXPECT_EQ(dialogs.last().text,
              q("3行は読み込み済みのデータセットにもあります。\n一覧を表示しますか？"));
    EXPECT_EQ(dialogs.last().parent, window.get());
    // The import itself is as it always was; "no" opens nothing and removes nothing.
    EXPECT_EQ(app->status_text(), q("「card_3」を読み込みました (5行, encoding: utf-8-sig)"));
    EXPECT_EQ(review(), nullptr);
    EXPECT_EQ(rows_of("card_3").size(), 5u);
    EXPECT_FALSE(app->history().canRedo());
    EXPECT_EQ(app->history().count(), 3);  // the three imports

    // A statement with nothing in common with the others: no question.
    import_file(write("card_4.csv", "利用日,利用店名,利用金額\n2026/03/01,本屋,1200\n"));
    EXPECT_EQ(questions(), 1u);
}

TEST_F(DedupeMergeTest, ReviewListsTheRowsAndRemovesThemUndoably) {
    start();
    import_file(write("card_1.csv", CARD_1));
    import_answering(write("card_3.csv", CARD_3), true);
    const std::vector<Row> imported = rows_of("card_3");

    PresentRowsDialog* dialog = review();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), q("重複行の確認 - card_3.csv"));
    EXPECT_TRUE(dialog->isVisible());
    QTableWidget* table = dialog->table();
    ASSERT_EQ(table->columnCount(), 7);
    const char* const headings[] = {"ファイル",       "行",        "日付", "金額", "店名",
                                    "重複先ファイル", "重複先の行"};
    for (int c = 0; c < 7; ++c) {
        EXPECT_EQ(table->horizontalHeaderItem(c)->text(), q(headings[c]));
    }
    const std::vector<std::vector<const char*>> listed = {
        {"card_3", "1", "2026-01-05", "-150", "カフェ", "card_1", "1"},
        {"card_3", "2", "2026-01-31", "-1,200", "本屋", "card_1", "3"},
        {"card_3", "3", "2026-01-05", "-150", "カフェ", "card_1", "2"},
    };
    ASSERT_EQ(table->rowCount(), 3);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 7; ++c) {
            EXPECT_EQ(table->item(r, c)->text(),
                      q(listed[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]))
                << r << "," << c;
        }
    }

    // Under a real display: the question and the review as a person sees them.
    if (const char* dir = std::getenv("TORVANE_SCREENSHOT_DIR")) {
        const QString folder = QString::fromUtf8(dir);
        const Box asked = dialogs.boxes.back();
        make_message_box(window.get(), BoxKind::Question, asked.title, asked.text)
            ->grab()
            .save(folder + q("/present_rows_question.png"));
        QTest::qWait(200);
        dialog->grab().save(folder + q("/present_rows_review.png"));
    }

    // Nothing goes before the button is pressed.
    EXPECT_EQ(rows_of("card_3"), imported);
    press(dialog, "deletePresentRowsButton");
    settle();
    EXPECT_EQ(review(), nullptr);
    EXPECT_EQ(rows_of("card_3"), (std::vector<Row>{{"2026/02/01", "スーパー", "800"},
                                                   {"2026/01/05", "カフェ", "150"}}));
    EXPECT_EQ(rows_of("card_1").size(), 3u);
    EXPECT_EQ(app->workspace().current_dataset, "card_3");
    EXPECT_EQ(app->model().rowCount(), 2);
    EXPECT_EQ(app->status_text(), q("「card_3」から3行を削除しました"));
    EXPECT_EQ(app->status_tone(), Tone::Success);
    EXPECT_TRUE(app->modified());

    // Undone, the rows are back where they stood; redone, gone again.
    trigger("undoAction");
    EXPECT_EQ(rows_of("card_3"), imported);
    EXPECT_EQ(app->model().rowCount(), 5);
    EXPECT_EQ(app->status_text(), q("元に戻しました: 重複行の削除"));
    trigger("redoAction");
    EXPECT_EQ(rows_of("card_3").size(), 2u);
    EXPECT_EQ(app->status_text(), q("やり直しました: 重複行の削除"));
    trigger("undoAction");
    trigger("undoAction");  // the import itself
    EXPECT_FALSE(app->workspace().datasets.contains("card_3"));
}

TEST_F(DedupeMergeTest, ReviewClosedByReturnRemovesNothing) {
    start();
    import_file(write("card_1.csv", CARD_1));
    import_answering(write("card_2.csv", CARD_2), true);
    PresentRowsDialog* dialog = review();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->table()->rowCount(), 1);
    // Return in the list is 閉じる, not the removal.
    dialog->table()->setFocus();
    QTest::keyClick(dialog->table(), Qt::Key_Return);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settle();
    EXPECT_EQ(review(), nullptr);
    EXPECT_EQ(rows_of("card_2").size(), 2u);
    EXPECT_EQ(app->history().count(), 2);
}

TEST_F(DedupeMergeTest, DroppedFilesAreEachAskedAboutInTurn) {
    start();
    QList<QUrl> urls;
    for (const auto& [name, text] :
         {std::pair{"card_1.csv", CARD_1}, std::pair{"card_3.csv", CARD_3},
          std::pair{"card_2.csv", CARD_2}}) {
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(write(name, text).string())));
    }
    QMimeData mime;
    mime.setUrls(urls);
    QWidget* target = find<QTableView>("tree")->viewport();
    const QPoint at(20, 20);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    dialogs.answers.emplace_back(true);  // card_3: review
    QApplication::sendEvent(target, &drop);
    settle();

    // card_2 waits while card_3's review stands open: one question and one review at a time,
    // each naming its file.
    ASSERT_EQ(questions(), 1u);
    EXPECT_EQ(dialogs.last().title, q("重複行 - card_3.csv"));
    EXPECT_EQ(dialogs.last().text,
              q("3行は読み込み済みのデータセットにもあります。\n一覧を表示しますか？"));
    EXPECT_EQ(app->workspace().datasets.keys(), (std::vector<std::string>{"card_1", "card_3"}));
    PresentRowsDialog* dialog = review();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), q("重複行の確認 - card_3.csv"));
    ASSERT_EQ(dialog->table()->rowCount(), 3);

    // The removal comes first, then card_2 is read: its 本屋 is card_1's, its スーパー card_3's.
    dialogs.answers.emplace_back(false);  // card_2: no
    press(dialog, "deletePresentRowsButton");
    settle();
    EXPECT_EQ(rows_of("card_3").size(), 2u);
    ASSERT_EQ(questions(), 2u);
    EXPECT_EQ(dialogs.last().title, q("重複行 - card_2.csv"));
    EXPECT_EQ(dialogs.last().text,
              q("2行は読み込み済みのデータセットにもあります。\n一覧を表示しますか？"));
    EXPECT_EQ(app->workspace().datasets.keys(),
              (std::vector<std::string>{"card_1", "card_3", "card_2"}));
    EXPECT_EQ(rows_of("card_2").size(), 2u);
    EXPECT_EQ(review(), nullptr);
    EXPECT_EQ(app->workspace().current_dataset, "card_2");
    EXPECT_TRUE(app->status_text().startsWith(q("「card_2」を読み込みました")))
        << app->status_text().toStdString();

    // Both steps are undoable in the order they were taken.
    trigger("undoAction");  // card_2's import
    trigger("undoAction");  // the removal
    EXPECT_EQ(rows_of("card_3").size(), 5u);
}

// A statement of 12 rows with twins (same day, shop and amount) inside and at the edge of the
// overlap, cut into two parts that share rows 5 to 8.
const char* const WHOLE_HEADER = "日付,摘要,お支払金額,お預り金額\n";
const char* const WHOLE_ROWS[] = {
    "2026/01/03,コンビニA,\"1,200\",\n",
    "2026/01/05,電力会社,\"8,000\",\n",
    "2026/01/07,コンビニB,350.5,\n",
    "2026/01/07,コンビニB,350.5,\n",
    "2026/01/15,振込 カ）ABC,,\"50,000\"\n",
    "2026/01/18,コンビニA,480,\n",
    "2026/01/20,カード支払,\"30,000\",\n",
    "2026/01/25,謎の店,-500,\n",
    "2026/01/25,謎の店,-500,\n",
    "2026/01/28,返金 コンビニA,,200\n",
    "2026/01/28,コンビニA,980,\n",
    "2026/01/30,電力会社,\"8,000\",\n",
};

std::string statement(std::size_t from, std::size_t to) {
    std::string text = WHOLE_HEADER;
    for (std::size_t i = from; i < to; ++i) {
        text += WHOLE_ROWS[i];
    }
    return text;
}

TEST_F(DedupeMergeTest, MergedPartsGiveTheTotalsOfTheWholeStatement) {
    write("kamoku.txt", torvane::testing::WORKED_EXAMPLE_KAMOKU);
    write("kamokuset.txt",
          "[支出]\n食費=🍴\n水道光熱費=💧\n[収入]\n売上高=💰\n[集計外]\nカード引落=・\n");
    start();
    auto summary_of_current = [this](const std::string& file) {
        const std::filesystem::path path = base / file;
        dialogs.answers.emplace_back(QString::fromStdString(path.string()));
        dialogs.expect("information", "成功",
                       ("科目別集計をエクスポートしました: " + file).c_str());
        trigger("exportSummaryAction");
        return read(path);
    };
    import_file(write("whole.csv", statement(0, 12)));
    const std::string whole = summary_of_current("whole_summary.csv");
    import_file(write("visa_1.csv", statement(0, 8)));
    // Rows 5 to 8 are in both parts; of the twins at 8 and 9 the first part has one.
    import_answering(write("visa_2.csv", statement(4, 12)), false);
    ASSERT_EQ(dialogs.last().text,
              q("4行は読み込み済みのデータセットにもあります。\n一覧を表示しますか？"));

    // Rows in name order: visa_1, visa_2, whole.
    OverviewDialog* dialog = open_overview();
    ASSERT_NE(dialog, nullptr);
    select(dialog, {0, 1});
    ASSERT_TRUE(dialog->dedupe());
    press_merge(dialog);
    ASSERT_EQ(app->workspace().current_dataset, "_統合ビュー");
    EXPECT_EQ(rows_of("_統合ビュー").size(), 12u);
    EXPECT_EQ(summary_of_current("deduped.csv"), whole);

    // The plain merge counts the shared rows twice.
    dialog = open_overview();
    ASSERT_NE(dialog, nullptr);
    select(dialog, {0, 1});
    dialog->findChild<QCheckBox*>(QStringLiteral("dedupeCheckBox"))->click();
    ASSERT_FALSE(dialog->dedupe());
    press_merge(dialog);
    EXPECT_EQ(rows_of("_統合ビュー").size(), 16u);
    EXPECT_NE(summary_of_current("plain.csv"), whole);
}

}  // namespace
}  // namespace torvane::testing_support
