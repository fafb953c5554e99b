// Heading clicks, column selection and in-place cell edits on the main table, driven through the
// real header and viewport with the mouse and keyboard.
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QUndoStack>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <utility>

#include "app_fixture.h"
#include "core/table/sorting.h"

namespace torvane::testing_support {
namespace {

class TableInteractionTest : public AppTest {
  protected:
    // The window is activated and awaited because edit-box focus and focus-loss commits depend on
    // an active window. EXPECT rather than ASSERT is used since the function returns a value.
    Quillmar& start_active() {
        start();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return *app;
    }

    QTableView* tree() const { return find<QTableView>("tree"); }
    QHeaderView* header() const { return tree()->horizontalHeader(); }

    QPoint heading_point(int section) const {
        // The point is the middle of the section in header-viewport coordinates;
        // sectionViewportPosition already allows for horizontal scrolling.
        return {header()->sectionViewportPosition(section) + header()->sectionSize(section) / 2,
                header()->height() / 2};
    }
    void click_heading(int section) {
        QTest::mouseClick(header()->viewport(), Qt::LeftButton, {}, heading_point(section));
        settle();
    }
    QPoint cell_point(int row, int section) const {
        // The centre of the cell's visual rectangle, in viewport coordinates, is where mouse
        // events go.
        return tree()->visualRect(app->model().index(row, section)).center();
    }
    void double_click_cell(int row, int section) {
        QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, {}, cell_point(row, section));
    }
    void click_cell(int row, int section) {
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, cell_point(row, section));
    }

    // Types text into a widget as a keyboard (or an input method) would deliver it.
    static void type(QWidget* widget, const char* text) {
        // A single key event with Key_unknown carries the whole string, the way an input method
        // commits text, so it replaces the box's selected text in one step.
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, q(text), Qt::NoModifier);
    }

    // The open edit box, if any (a committed box is hidden at once and deleted later).
    QLineEdit* editor() const {
        // Deleting the boxes queued for deletion first, and then taking only a visible box, keeps
        // an earlier committed editor from being mistaken for an open one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (auto* box : tree()->viewport()->findChildren<QLineEdit*>()) {
            if (box->isVisible()) {
                return box;
            }
        }
        return nullptr;
    }

    QStringList headings() const {
        QStringList out;
        // Section 0, the row-number column, is left out.
        for (int s = 1; s < app->model().columnCount(); ++s) {
            out << app->model().headerData(s, Qt::Horizontal).toString();
        }
        return out;
    }
    QStringList column(int section) const {
        QStringList out;
        for (int r = 0; r < app->model().rowCount(); ++r) {
            out << cell(r, section);
        }
        return out;
    }
    // at() throws if no dataset has that name, so a missing import fails loudly.
    const Dataset& dataset(const char* name) const { return app->workspace().datasets.at(name); }
};

TEST_F(TableInteractionTest, HeadingClicksSortBothWaysWithArrowsAndSelectFirst) {
    start_active();
    // The values give a worked order. Ascending is B(9), A(10), E("1,000" read as 1000), C(abc),
    // D(Abd), F(empty): numbers come first in numeric order, then text, then the empty cell.
    // Descending is the exact reverse, FDCEAB.
    import_file(write("v.csv", "名前,値\nA,10\nB,9\nC,abc\nD,Abd\nE,\"1,000\"\nF,\n"));
    struct Click {
        int section;
        QStringList headings;
        const char* names;  // the 名前 column from the top, joined
    };
    // Three clicks on section 3 toggle ▲, ▼, ▲; a click on another heading starts again at ▲.
    const Click clicks[] = {
        {3, {q("科目"), q("名前"), q("値 ▲")}, "BAECDF"},
        {3, {q("科目"), q("名前"), q("値 ▼")}, "FDCEAB"},
        {3, {q("科目"), q("名前"), q("値 ▲")}, "BAECDF"},
        {2, {q("科目"), q("名前 ▲"), q("値")}, "ABCDEF"},
    };
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.names);
        click_heading(c.section);
        EXPECT_EQ(headings(), c.headings);
        EXPECT_EQ(column(2).join(QString()), q(c.names));
        // The selected column counts data columns, so it is the clicked section minus 1.
        EXPECT_EQ(app->workspace().selected_column, c.section - 1);
        // The selection's text came first; the drawing's report is the last word.
        EXPECT_EQ(app->status_text(), q("「v」を表示中 (6行, 0行分類済み)"));
    }
    // The stored rows themselves are in the new order.
    EXPECT_EQ(dataset("v").data[0][0], "A");

    // A press on one heading released over another selects the second and sorts nothing.
    QTest::mousePress(header()->viewport(), Qt::LeftButton, {}, heading_point(2));
    QTest::mouseRelease(header()->viewport(), Qt::LeftButton, {}, heading_point(3));
    EXPECT_EQ(app->status_text(), q("列「値」を選択しました"));
    EXPECT_EQ(app->workspace().selected_column, 2);
    // The sort index stays 1 (名前, the last sort), so a drag between headings leaves the order
    // alone.
    EXPECT_EQ(app->workspace().sort_column_index, 1);

    // The row-number heading neither selects nor sorts.
    click_heading(0);
    // Both the status and the selection stay as the drag left them.
    EXPECT_EQ(app->status_text(), q("列「値」を選択しました"));
    EXPECT_EQ(app->workspace().selected_column, 2);
    EXPECT_EQ(headings(), clicks[3].headings);
}

// The stored 科目 values a, z, b would sort in another order, so the result shows that sorting uses
// the computed accounts.
TEST_F(TableInteractionTest, AccountHeadingSortsByComputedAccountsOverAnOwnColumn) {
    write("kamoku.txt", "[食費=そば]\n[Bank=振込]\n");
    start_active();
    import_file(write("own.csv", "科目,摘要\na,そば処\nz,振込手数料\nb,不明\n"));
    click_heading(1);
    EXPECT_EQ(headings(), (QStringList{q("科目 ▲"), q("摘要")}));
    // "bank" < "未分類" < "食費"; the stored texts a, z, b play no part.
    EXPECT_EQ(column(2), (QStringList{q("振込手数料"), q("不明"), q("そば処")}));
    // The second click sorts descending, so the order reverses exactly.
    click_heading(1);
    EXPECT_EQ(column(2), (QStringList{q("そば処"), q("不明"), q("振込手数料")}));
}

TEST_F(TableInteractionTest, FailedSortShowsTheBoxKeepsTheRowsAndForgetsTheColumn) {
    bool fail = false;
    // The fixture's sort hook delegates to the real sorted_row_order until fail is set, then
    // throws.
    sort_order = [&fail](const Dataset& data, const Rules& rules, std::size_t column,
                         bool descending) {
        if (fail) {
            throw std::runtime_error("順序を決められません");
        }
        return sorted_row_order(data, rules, column, descending);
    };
    start_active();
    import_file(write("v.csv", "名前,値\nA,2\nB,1\n"));
    // The first click sorts ascending by 値, putting B(1) before A(2).
    click_heading(3);
    ASSERT_EQ(column(2), (QStringList{q("B"), q("A")}));
    fail = true;
    dialogs.expect("error", "ソートエラー", "ソート中にエラーが発生しました: 順序を決められません");
    // This second click asks for descending order, and that is the sort that throws.
    click_heading(3);
    EXPECT_TRUE(dialogs.all_expected_shown());
    // The failure clears the sort column but leaves the requested direction behind.
    EXPECT_EQ(app->workspace().sort_column_index, -1);
    EXPECT_EQ(app->workspace().sort_order, "desc");  // the direction chosen before the failure
    EXPECT_EQ(dataset("v").data[0][0], "B");
    // No redraw: the selection's text stays and so does the old drawing.
    EXPECT_EQ(app->status_text(), q("列「値」を選択しました"));
    EXPECT_EQ(headings(), (QStringList{q("科目"), q("名前"), q("値 ▲")}));
}

// Rows: a matched shop with 0123, an unmatched one with a full-width amount, and a short row.
constexpr const char* EDIT_CSV = "日付,摘要,金額\n1/2,コンビニA,0123\n1/3,謎の店,１２３\n1/4\n";

TEST_F(TableInteractionTest, EditsCommitOnceOnReturnOrFocusLossAndStoreTheTypedText) {
    enum class End { Return, Escape, ClickElsewhere, OtherWindow };
    struct Case {
        const char* name;
        int row;
        int section;
        const char* typed;  // nullptr: commit the shown text unchanged
        End end;
        std::vector<Row> stored;
        const char* account_of_row;  // the shown account of `row` after the commit
    };
    const std::vector<Row> original = {
        {"1/2", "コンビニA", "0123"}, {"1/3", "謎の店", "１２３"}, {"1/4"}};
    // Sections 2, 3 and 4 are 日付, 摘要 and 金額. The unchanged cases show that a commit stores the
    // shown text as it is, keeping the leading zero of 0123 and the full-width digits.
    const Case cases[] = {
        {"return",
         0,
         4,
         "500",
         End::Return,
         {{"1/2", "コンビニA", "500"}, original[1], original[2]},
         "🍴 食費"},
        {"escape cancels", 0, 2, "1/9", End::Escape, original, "🍴 食費"},
        {"focus loss",
         1,
         2,
         "2/1",
         End::ClickElsewhere,
         {original[0], {"2/1", "謎の店", "１２３"}, original[2]},
         "未分類"},
        {"window switch",
         1,
         4,
         "9",
         End::OtherWindow,
         {original[0], {"1/3", "謎の店", "9"}, original[2]},
         "未分類"},
        {"short row",
         2,
         4,
         "77",
         End::Return,
         {original[0], original[1], {"1/4", "", "77"}},
         "未分類"},
        {"unchanged 0123", 0, 4, nullptr, End::Return, original, "🍴 食費"},
        {"unchanged full width", 1, 4, nullptr, End::ClickElsewhere, original, "未分類"},
        {"shop changes the account",
         1,
         3,
         "タクシー代",
         End::Return,
         {original[0], {"1/3", "タクシー代", "１２３"}, original[2]},
         "🚃 旅費交通費"},
    };
    // The rule file is written once, but each case starts a fresh app and import, so no edit
    // carries over to the next case.
    write("kamoku.txt", "[食費=コンビニ]\n[旅費交通費=タクシー]\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_active();
        import_file(write("s.csv", EDIT_CSV));
        // A copy taken before the edit lets the test check that the hash and creation value are
        // untouched.
        const Dataset before = dataset("s");
        QString status = app->status_text();

        double_click_cell(c.row, c.section);
        QLineEdit* box = editor();
        ASSERT_NE(box, nullptr);
        // The box covers the cell exactly and opens with its shown text fully selected and
        // focused, so typed text replaces the whole value.
        EXPECT_EQ(box->geometry(), tree()->visualRect(app->model().index(c.row, c.section)));
        EXPECT_EQ(box->text(), cell(c.row, c.section));
        EXPECT_EQ(box->selectedText(), box->text());
        EXPECT_TRUE(box->hasFocus());
        if (c.typed != nullptr) {
            type(box, c.typed);
        }
        switch (c.end) {
            case End::Return:
                QTest::keyClick(box, Qt::Key_Return);
                break;
            case End::Escape:
                QTest::keyClick(box, Qt::Key_Escape);
                break;
            case End::ClickElsewhere:
                // A click on the row-number cell of row 0 takes focus away from the box without
                // opening another one.
                click_cell(0, 0);
                break;
            case End::OtherWindow: {
                // A separate top-level window takes activation from the main window; it is
                // destroyed when this case block ends.
                QWidget other;
                other.show();
                other.activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
                break;
            }
        }
        // Every ending, Escape included, leaves no box open.
        EXPECT_EQ(editor(), nullptr);
        // The short row is padded with an empty 摘要 field up to the edited 金額 column.
        EXPECT_EQ(dataset("s").data, c.stored);
        // Edits leave hash and created alone, so both still describe the import.
        EXPECT_EQ(dataset("s").hash, before.hash);
        EXPECT_EQ(dataset("s").created, before.created);
        // The row's account is worked out again from the edited row, so a shop renamed to タクシー代
        // now matches the タクシー rule.
        EXPECT_EQ(cell(c.row, 1), q(c.account_of_row));
        if (c.end == End::Escape) {
            EXPECT_EQ(app->status_text(), status);                  // nothing stored
            // The undo stack's top is still the import, so a cancelled edit pushed no step.
            EXPECT_EQ(app->history().undoText(), q("インポート"));  // no step
        }
    }
}

// The account cell, computed or the statement's own 科目 column, opens no editor: accounts change
// only through the rule file. The cell beside it still opens one.
TEST_F(TableInteractionTest, AccountCellsOpenNoEditor) {
    struct Case {
        const char* name;
        const char* csv;
        int account_section;
        int other_section;
    };
    const Case cases[] = {
        {"computed account", EDIT_CSV, 1, 2},
        {"own account column", "科目,摘要\na,そば処\nb,不明\n", 1, 2},
    };
    write("kamoku.txt", "[食費=コンビニ:そば]\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start_active();
        import_file(write("s.csv", c.csv));
        const std::vector<Row> stored = dataset("s").data.to_rows();
        const QModelIndex account = app->model().index(0, c.account_section);
        // The model withholds ItemIsEditable from the account cell, whichever way the account was
        // produced.
        EXPECT_FALSE(app->model().flags(account).testFlag(Qt::ItemIsEditable));
        double_click_cell(0, c.account_section);
        EXPECT_EQ(editor(), nullptr);
        EXPECT_EQ(dataset("s").data.to_rows(), stored);
        // The double click pushed no undo step.
        EXPECT_EQ(app->history().undoText(), q("インポート"));

        double_click_cell(0, c.other_section);
        QLineEdit* box = editor();
        ASSERT_NE(box, nullptr);
        // When the environment variable is set, a screenshot with the open box is saved, with
        // spaces in the case name turned into underscores.
        if (const char* dir = std::getenv("TORVANE_SCREENSHOT_DIR")) {
            window->grab().save(QString::fromUtf8(dir) + q("/editor_beside_") +
                                q(c.name).replace(QLatin1Char(' '), QLatin1Char('_')) + q(".png"));
        }
        // Escape closes the box, so the next case starts with no editor open.
        QTest::keyClick(box, Qt::Key_Escape);
    }
}

// An edit changes its cell and its row's account in the model, without a reset: the selection
// and the scroll position stay, and the status counts the new account.
TEST_F(TableInteractionTest, AnEditReportsItsCellAndItsAccountWithoutAReset) {
    write("kamoku.txt", "[食費=コンビニ]\n[旅費交通費=タクシー]\n");
    start_active();
    import_file(write("s.csv", EDIT_CSV));
    // QSignalSpy needs a non-const object, hence the const_cast.
    auto& model = const_cast<DatasetTableModel&>(app->model());
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    // The double click also selects the cell, and the test later checks that this selection
    // survives the commit.
    double_click_cell(1, 3);
    const QModelIndexList selected = tree()->selectionModel()->selectedIndexes();
    ASSERT_FALSE(selected.isEmpty());
    ASSERT_NE(editor(), nullptr);
    type(editor(), "タクシー代");
    QTest::keyClick(editor(), Qt::Key_Return);
    EXPECT_EQ(resets.count(), 0);
    std::set<std::pair<int, int>> changed;
    // Each dataChanged signal must cover one cell, and the set gathers the distinct cells: only
    // the edited 摘要 cell (1,3) and its account cell (1,1).
    for (const QList<QVariant>& change : changes) {
        const auto from = change.at(0).value<QModelIndex>();
        const auto to = change.at(1).value<QModelIndex>();
        EXPECT_EQ(from, to);
        changed.insert({from.row(), from.column()});
    }
    EXPECT_EQ(changed, (std::set<std::pair<int, int>>{{1, 1}, {1, 3}}));
    EXPECT_EQ(cell(1, 1), q("🚃 旅費交通費"));
    EXPECT_EQ(cell(1, 3), q("タクシー代"));
    // The selection survives because the model was never reset.
    EXPECT_EQ(tree()->selectionModel()->selectedIndexes(), selected);
    // Two rows now count as classified: row 0 through コンビニ and row 1 through the new タクシー代.
    EXPECT_EQ(app->status_text(), q("「s」を表示中 (3行, 2行分類済み)"));
}

TEST_F(TableInteractionTest, AnUnchangedCommitKeepsLongAndMultiLineCellsWhole) {
    // A 40000-character cell tests that the edit box's round trip does not truncate the text.
    const std::string long_cell(40000, 'x');
    const std::string cells[] = {long_cell, "A\nB"};
    for (const std::string& text : cells) {
        // The trace shows the size rather than the text, so a failure message stays short.
        SCOPED_TRACE(text.size());
        start_active();
        import_file(write("s.csv", "日付,摘要\n1/2,\"" + text + "\"\n"));
        // Section 3 is 摘要, the cell holding the long or multi-line text.
        double_click_cell(0, 3);
        ASSERT_NE(editor(), nullptr);
        QTest::keyClick(editor(), Qt::Key_Return);
        EXPECT_EQ(editor(), nullptr);
        const Row stored = dataset("s").data[0].to_row();
        ASSERT_EQ(stored.size(), 2u);
        // Comparing the sizes first, and then using EXPECT_TRUE on equality, keeps a failure from
        // printing a 40000-character diff.
        EXPECT_EQ(stored[1].size(), text.size());
        EXPECT_TRUE(stored[1] == text);
    }
}

TEST_F(TableInteractionTest, DoubleClickOutsideTheDataCellsOpensNoBox) {
    start_active();
    import_file(write("s.csv", EDIT_CSV));
    // The row-number column opens no box.
    double_click_cell(1, 0);
    EXPECT_EQ(editor(), nullptr);
    QTest::mouseDClick(header()->viewport(), Qt::LeftButton, {}, heading_point(2));
    EXPECT_EQ(editor(), nullptr);
    // A point 200 pixels below the last row; the assert makes sure it really lies outside every
    // cell.
    QPoint below_rows = cell_point(2, 2) + QPoint(0, 200);
    ASSERT_FALSE(tree()->indexAt(below_rows).isValid());
    QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, {}, below_rows);
    EXPECT_EQ(editor(), nullptr);
}

TEST_F(TableInteractionTest, EditAndSortFarDownKeepTheScrollPosition) {
    std::string csv = "名前,値";
    // Twelve extra columns make the table wider than the view, so it has to scroll horizontally to
    // reach section 12.
    for (int c = 0; c < 12; ++c) {
        csv += ",列" + std::to_string(c);
    }
    csv += "\n";
    for (int i = 0; i < 3000; ++i) {
        // Each row holds a name, its index mod 7 and twelve empty fields.
        csv += "n" + std::to_string(i) + "," + std::to_string(i % 7) + std::string(12, ',') + "\n";
    }
    start_active();
    import_file(write("big.csv", csv));
    // Far down and to the right, as someone working through a long statement would be.
    QModelIndex far = app->model().index(2500, 12);
    tree()->scrollTo(far, QAbstractItemView::PositionAtCenter);
    QCoreApplication::processEvents();
    const QRect where = tree()->visualRect(far);
    // These guards check that the view really scrolled both ways, so the later rectangle checks
    // mean something.
    ASSERT_GT(tree()->verticalScrollBar()->value(), 2000);
    ASSERT_GT(tree()->horizontalScrollBar()->value(), 0);

    double_click_cell(2500, 12);
    ASSERT_NE(editor(), nullptr);
    type(editor(), "changed");
    QTest::keyClick(editor(), Qt::Key_Return);
    QCoreApplication::processEvents();  // the view's delayed layout
    EXPECT_EQ(cell(2500, 12), q("changed"));
    // The rectangle is unchanged, so the commit moved neither scroll bar.
    EXPECT_EQ(tree()->visualRect(app->model().index(2500, 12)), where);

    click_heading(12);
    QCoreApplication::processEvents();
    EXPECT_EQ(tree()->visualRect(app->model().index(2500, 12)), where);
    // Clicking section 12 sorts by data column 11, and row 2500's rectangle still stays where it
    // was.
    EXPECT_EQ(app->workspace().sort_column_index, 11);
}

TEST_F(TableInteractionTest, SortedAndEditedRowsSurviveAProjectSaveAndReopen) {
    write("kamoku.txt", "[食費=コンビニ]\n[旅費交通費=タクシー]\n");
    start_active();
    import_file(write(
        "s.csv", "日付,摘要,金額\n1/2,コンビニA,300\n1/3,謎の店,\"1,200\"\n1/4,タクシー,45\n"));
    const Dataset imported = dataset("s");
    // Section 4 is 金額. Ascending gives 45, 300 and "1,200" read as 1200, so the shops come out
    // タクシー, コンビニA, 謎の店.
    click_heading(4);
    ASSERT_EQ(column(3), (QStringList{q("タクシー"), q("コンビニA"), q("謎の店")}));
    // After the sort, row 2 is 謎の店, the row being edited.
    double_click_cell(2, 3);
    ASSERT_NE(editor(), nullptr);
    type(editor(), "タクシー代");
    QTest::keyClick(editor(), Qt::Key_Return);
    ASSERT_EQ(editor(), nullptr);

    const auto project = base / "年度.quillmar";
    dialogs.answers.emplace_back(QString::fromStdString(project.string()));
    trigger("saveProjectAction");
    ASSERT_TRUE(std::filesystem::exists(project));

    // A fresh app ensures that everything checked below comes from the saved project file.
    start_active();
    dialogs.answers.emplace_back(QString::fromStdString(project.string()));
    trigger("openProjectAction");
    ASSERT_EQ(app->status_text(), q("プロジェクトを開きました: 年度.quillmar"));
    const std::vector<Row> expected = {
        {"1/4", "タクシー", "45"}, {"1/2", "コンビニA", "300"}, {"1/3", "タクシー代", "1,200"}};
    // The rows come back in sorted order with the edit in place, while the headers, hash and
    // creation value are those of the import.
    EXPECT_EQ(dataset("s").data, expected);
    EXPECT_EQ(dataset("s").headers, imported.headers);
    EXPECT_EQ(dataset("s").hash, imported.hash);
    EXPECT_EQ(dataset("s").created, imported.created);
    // The reopened table shows them so, the edited shop with the account it now matches.
    EXPECT_EQ(column(2), (QStringList{q("1/4"), q("1/2"), q("1/3")}));
    EXPECT_EQ(column(3), (QStringList{q("タクシー"), q("コンビニA"), q("タクシー代")}));
    EXPECT_EQ(column(4), (QStringList{q("45"), q("300"), q("1,200")}));
    // The edited shop's account is worked out again on reopening and now matches the タクシー rule.
    EXPECT_EQ(cell(2, 1), q("🚃 旅費交通費"));
}

}  // namespace
}  // namespace torvane::testing_support
