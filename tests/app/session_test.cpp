// The window's document without any window: its commands change the datasets, say what changed
// through their signals and end in an outcome; the modified state follows commands, undo and save.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "app/history_spill.h"
#include "app/history_steps.h"
#include "app/qt_text.h"
#include "app/session.h"
#include "core/ai/local_ai.h"
#include "core/datasets/commands.h"
#include "core/datasets/merged_view.h"
#include "core/datasets/project_file.h"
#include "core/export/export.h"
#include "core/table/sorting.h"

namespace torvane::testing_support {
namespace {

Dataset dataset(std::vector<Row> rows, std::string created = "2024-01-01T00:00:00") {
    Dataset d;
    d.headers = {"日付", "店名", "金額"};
    d.data = RowStore(rows);
    d.created = std::move(created);
    return d;
}

// Counts every change signal of a session; the rows' signals carry a std::string and are
// recorded through plain connections.
class SessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Workspace& w = session.workspace();
        w.datasets.set("b", dataset({{"1/2", "店B", "200"}}, "2024-01-02T00:00:00"));
        w.datasets.set("a", dataset({{"1/1", "店A", "100"}, {"1/3", "店C", "300"}}));
        w.datasets.set("c", dataset({}, "2024-01-03T00:00:00"));
        w.current_dataset = "a";
        QObject::connect(&session, &Session::rowsMoved, &session,
                         [this](const std::string& name, const std::vector<std::uint32_t>& moves) {
                             moved.emplace_back(name, moves);
                         });
    }

    std::vector<std::string> names() const { return session.workspace().datasets.keys(); }

    // Signal counts since the spies were made: datasets, current, moved rows.
    void expect_signals(int datasets_count, int current_count, std::size_t moved_count) {
        EXPECT_EQ(datasets.count(), datasets_count);
        EXPECT_EQ(current.count(), current_count);
        EXPECT_EQ(moved.size(), moved_count);
        datasets.clear();
        current.clear();
        moved.clear();
    }

    Session session;
    QSignalSpy datasets{&session, &Session::datasetsChanged};
    QSignalSpy current{&session, &Session::currentDatasetChanged};
    QSignalSpy modified{&session, &Session::modifiedChanged};
    std::vector<std::pair<std::string, std::vector<std::uint32_t>>> moved;
};

TEST_F(SessionTest, RenameChangesTheListOnlyAndReportsEachEnd) {
    // Cancelled, empty or the same name: nothing happens and nothing is said.
    for (const std::optional<std::string>& answer :
         {std::optional<std::string>{}, std::optional<std::string>{""},
          std::optional<std::string>{"a"}}) {
        EXPECT_EQ(session.rename_current_dataset(answer), Outcome{});
    }
    // A name in use: an error box, no step.
    EXPECT_EQ(session.rename_current_dataset("b"),
              (Outcome{.box = Box{Box::Kind::Error, "エラー", std::string(DATASET_NAME_IN_USE)}}));
    expect_signals(0, 0, 0);
    EXPECT_EQ(session.history().count(), 0);
    EXPECT_FALSE(session.modified());

    // Renamed: the record moves to the end and stays current; the table has nothing to redraw.
    EXPECT_EQ(session.rename_current_dataset("新"),
              Outcome{.status = "名前を「新」に変更しました"});
    expect_signals(1, 0, 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"b", "c", "新"}));
    EXPECT_EQ(session.workspace().current_dataset, "新");
    EXPECT_TRUE(session.modified());
    ASSERT_EQ(modified.count(), 1);
    EXPECT_EQ(modified.takeFirst().at(0).toBool(), true);

    // Undone: the old name at its old place, and the modified state goes back with it.
    EXPECT_EQ(session.undo(),
              (Outcome{.status = "元に戻しました: 名前変更", .tone = Tone::Notice}));
    expect_signals(1, 1, 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(session.workspace().current_dataset, "a");
    EXPECT_FALSE(session.modified());
    ASSERT_EQ(modified.count(), 1);
    EXPECT_EQ(modified.takeFirst().at(0).toBool(), false);
}

TEST_F(SessionTest, DeleteChangesTheListAndTheCurrentDataset) {
    EXPECT_EQ(session.delete_current_dataset(), Outcome{.status = std::string(DATASET_DELETED)});
    expect_signals(1, 1, 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(session.workspace().current_dataset, "b");

    EXPECT_EQ(session.undo(), (Outcome{.status = "元に戻しました: 削除", .tone = Tone::Notice}));
    expect_signals(1, 1, 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(session.workspace().current_dataset, "a");
    EXPECT_EQ(session.workspace().datasets.at("a").data.to_rows(),
              (std::vector<Row>{{"1/1", "店A", "100"}, {"1/3", "店C", "300"}}));

    EXPECT_EQ(session.redo(), (Outcome{.status = "やり直しました: 削除", .tone = Tone::Notice}));
    expect_signals(1, 1, 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"b", "c"}));
    // Nothing left to redo: nothing happens.
    EXPECT_EQ(session.redo(), Outcome{});
    expect_signals(0, 0, 0);

    // Without a current dataset (none named, or a name of no entry): a warning, no step.
    for (const std::optional<std::string>& none :
         {std::optional<std::string>{}, std::optional<std::string>{"zz"}}) {
        session.workspace().current_dataset = none;
        const int steps = session.history().count();
        const Outcome warning{
            .box = Box{Box::Kind::Warning, "警告", std::string(NO_DATASET_SELECTED)}};
        EXPECT_EQ(session.delete_current_dataset(), warning);
        EXPECT_EQ(session.rename_current_dataset("x"), warning);
        EXPECT_EQ(session.history().count(), steps);
        expect_signals(0, 0, 0);
    }
}

TEST_F(SessionTest, DeletingTheLastDatasetLeavesNoneCurrent) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(session.delete_current_dataset().status, DATASET_DELETED);
    }
    EXPECT_TRUE(session.workspace().datasets.empty());
    EXPECT_FALSE(session.workspace().current_dataset);
    EXPECT_EQ(session.workspace().current(), nullptr);
    expect_signals(3, 3, 0);
}

TEST_F(SessionTest, DatasetOrderKeepsTheCurrentDatasetAndIsOneStep) {
    const Outcome sorted{.status = std::string(DATASETS_SORTED), .tone = Tone::Success};
    EXPECT_EQ(session.sort_datasets("name_desc"), sorted);
    expect_signals(1, 0, 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(session.workspace().current_dataset, "a");
    EXPECT_EQ(session.history().count(), 1);

    // The same order again: the list is shown again, but there is no step to undo.
    EXPECT_EQ(session.sort_datasets("name_desc"), sorted);
    EXPECT_EQ(session.history().count(), 1);
    expect_signals(1, 0, 0);

    EXPECT_EQ(session.undo().status, "元に戻しました: データセット整頓");
    EXPECT_EQ(names(), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_FALSE(session.modified());
}

TEST_F(SessionTest, MergedViewBecomesCurrentAndReplacesTheOneBefore) {
    session.workspace().sort_column_index = 2;
    const Outcome shown{.status = "「_統合ビュー」を表示中"};
    EXPECT_EQ(session.show_merged_view(dataset({{"x"}})), shown);
    expect_signals(1, 1, 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"b", "a", "c", "_統合ビュー"}));
    EXPECT_EQ(session.workspace().current_dataset, "_統合ビュー");
    EXPECT_EQ(session.workspace().sort_column_index, -1);

    EXPECT_EQ(session.show_merged_view(dataset({{"y"}})), shown);
    EXPECT_EQ(names().size(), 4u);
    EXPECT_EQ(session.workspace().datasets.at("_統合ビュー").data.to_rows(),
              (std::vector<Row>{{"y"}}));

    // Undone: the view before it, then none, and what was shown before.
    session.undo();
    EXPECT_EQ(session.workspace().datasets.at("_統合ビュー").data.to_rows(),
              (std::vector<Row>{{"x"}}));
    session.undo();
    EXPECT_EQ(names(), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(session.workspace().current_dataset, "a");
    EXPECT_EQ(session.workspace().sort_column_index, 2);
    expect_signals(3, 3, 0);
}

TEST_F(SessionTest, MergeRefusesWhatCannotBeMergedAndSaysWhatWasLeftOut) {
    // Refused with the overview's boxes; nothing changes.
    EXPECT_EQ(
        session.merge({}, false),
        (Outcome{.box = Box{Box::Kind::Warning, "警告",
                            std::string(merge_refusal_text(MergeRefusal::NothingSelected))}}));
    const Outcome several = session.merge({"a", "b"}, false);
    ASSERT_TRUE(several.box);
    EXPECT_EQ(several.box->kind, Box::Kind::Error);
    EXPECT_EQ(several.box->text, merge_refusal_text(MergeRefusal::SeveralCompanies));
    expect_signals(0, 0, 0);
    EXPECT_EQ(session.history().count(), 0);

    // Two months of one company whose second repeats a row of the first.
    Workspace& w = session.workspace();
    auto statement = [](std::vector<Row> rows) {
        Dataset d = dataset(std::move(rows));
        d.headers = {"利用日", "利用店名", "利用金額"};
        return d;
    };
    w.datasets.set("card_1",
                   statement({{"2026/01/05", "カフェ", "150"}, {"2026/01/31", "本屋", "1200"}}));
    w.datasets.set("card_2",
                   statement({{"2026/01/31", "本屋", "1200"}, {"2026/02/02", "駅", "200"}}));
    const std::vector<std::string> months{"card_1", "card_2"};
    EXPECT_TRUE(session.merge_drops_rows(months, session.date_keywords()));
    EXPECT_EQ(session.merge(months, false),
              (Outcome{.status = merged_view_status(2), .tone = Tone::Success}));
    EXPECT_EQ(w.datasets.at("_統合ビュー").data.size(), 4u);
    EXPECT_EQ(session.merge(months, true),
              (Outcome{.status = merged_view_status(2, 1), .tone = Tone::Success}));
    EXPECT_EQ(w.datasets.at("_統合ビュー").data.size(), 3u);
    EXPECT_EQ(w.current_dataset, "_統合ビュー");
    EXPECT_EQ(session.history().count(), 2);
    EXPECT_FALSE(session.merge_drops_rows({"card_1"}, session.date_keywords()));
}

TEST_F(SessionTest, PresentRowsGoOnlyWhileTheyStillHoldTheirCells) {
    session.workspace().current_dataset = "b";
    session.workspace().sort_column_index = 1;
    // Row 1 was edited since it was listed: only row 0 goes.
    const Outcome removed =
        session.remove_present_rows("a", {0, 1}, {{"1/1", "店A", "100"}, {"1/3", "店?", "300"}});
    EXPECT_EQ(removed, (Outcome{.status = "「a」から1行を削除しました", .tone = Tone::Success}));
    // The list stays; the dataset they left is current and drawn whole.
    expect_signals(0, 1, 0);
    EXPECT_EQ(session.workspace().current_dataset, "a");
    EXPECT_EQ(session.workspace().sort_column_index, -1);
    EXPECT_EQ(session.workspace().datasets.at("a").data.to_rows(),
              (std::vector<Row>{{"1/3", "店C", "300"}}));
    EXPECT_TRUE(session.modified());

    // None left that still reads so, or no such dataset: nothing happens.
    EXPECT_EQ(session.remove_present_rows("a", {0}, {{"1/1", "店A", "100"}}), Outcome{});
    EXPECT_EQ(session.remove_present_rows("zz", {0}, {{"1/3", "店C", "300"}}), Outcome{});
    expect_signals(0, 0, 0);
    EXPECT_EQ(session.history().count(), 1);

    EXPECT_EQ(session.undo().status, "元に戻しました: 重複行の削除");
    EXPECT_EQ(session.workspace().datasets.at("a").data.to_rows(),
              (std::vector<Row>{{"1/1", "店A", "100"}, {"1/3", "店C", "300"}}));
}

TEST_F(SessionTest, UndoOfARowSortMovesTheRowsInsteadOfRedrawing) {
    Workspace& w = session.workspace();
    const ViewState before = view_state(w);
    w.sort_column_index = 1;
    w.sort_order = "desc";
    EXPECT_FALSE(session.sort_rows("zz", {0}, before));
    expect_signals(0, 0, 0);
    EXPECT_TRUE(session.sort_rows("a", {1, 0}, before));
    EXPECT_EQ(w.datasets.at("a").data.to_rows(),
              (std::vector<Row>{{"1/3", "店C", "300"}, {"1/1", "店A", "100"}}));
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].second, (std::vector<std::uint32_t>{1, 0}));
    expect_signals(0, 0, 1);
    EXPECT_TRUE(session.modified());

    EXPECT_EQ(session.undo(),
              (Outcome{.status = "元に戻しました: 並べ替え", .tone = Tone::Notice}));
    // The list is shown again, the rows' move is told, and the whole table is not redrawn.
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].first, "a");
    EXPECT_EQ(moved[0].second, (std::vector<std::uint32_t>{1, 0}));
    expect_signals(1, 0, 1);
    EXPECT_EQ(w.datasets.at("a").data.to_rows(),
              (std::vector<Row>{{"1/1", "店A", "100"}, {"1/3", "店C", "300"}}));
    EXPECT_EQ(w.sort_column_index, -1);
    EXPECT_FALSE(session.modified());
}

TEST_F(SessionTest, CellEditTellsItsRowAndIsUndoneAsAWholeRedraw) {
    std::vector<std::tuple<std::string, std::size_t, std::size_t>> changed;
    QObject::connect(&session, &Session::rowsChanged, &session,
                     [&](const std::string& name, std::size_t first, std::size_t last) {
                         changed.emplace_back(name, first, last);
                     });
    // Display column 0 is the computed account, never edited; a row past the end is gone.
    EXPECT_FALSE(session.edit_cell(1, 0, "x"));
    EXPECT_FALSE(session.edit_cell(2, 1, "x"));
    EXPECT_TRUE(changed.empty());
    EXPECT_EQ(session.history().count(), 0);

    // Display column 2 is the stored column 1, the shop.
    EXPECT_TRUE(session.edit_cell(1, 2, "店Z"));
    EXPECT_EQ(changed,
              (std::vector<std::tuple<std::string, std::size_t, std::size_t>>{{"a", 1, 1}}));
    EXPECT_EQ(session.workspace().datasets.at("a").data[1].to_row(), (Row{"1/3", "店Z", "300"}));
    EXPECT_EQ(session.history().undoText(), qs("セルの編集"));
    EXPECT_TRUE(session.modified());
    expect_signals(0, 0, 0);

    // The same text again is stored and shown, but is no step.
    EXPECT_TRUE(session.edit_cell(1, 2, "店Z"));
    EXPECT_EQ(changed.size(), 2u);
    EXPECT_EQ(session.history().count(), 1);

    EXPECT_EQ(session.undo().status, "元に戻しました: セルの編集");
    EXPECT_EQ(session.workspace().datasets.at("a").data[1].to_row(), (Row{"1/3", "店C", "300"}));
    expect_signals(1, 1, 0);
    EXPECT_FALSE(session.modified());

    // No current dataset: nothing to edit.
    session.workspace().current_dataset.reset();
    EXPECT_FALSE(session.edit_cell(0, 1, "x"));
    EXPECT_EQ(changed.size(), 2u);
}

TEST_F(SessionTest, ModifiedFollowsTheSavedPointAndRuleFileStepsDoNotCount) {
    EXPECT_FALSE(session.modified());
    session.sort_datasets("name");
    session.rename_current_dataset("x");
    EXPECT_TRUE(session.modified());
    session.mark_saved();
    EXPECT_FALSE(session.modified());
    // One change signal per change of the state, not per step.
    ASSERT_EQ(modified.count(), 2);
    EXPECT_EQ(modified.at(0).at(0).toBool(), true);
    EXPECT_EQ(modified.at(1).at(0).toBool(), false);

    session.undo();
    EXPECT_TRUE(session.modified());
    session.redo();
    EXPECT_FALSE(session.modified());
    // A step after an undo past the saved point: the saved state can no longer be reached.
    session.undo();
    session.undo();
    session.delete_current_dataset();
    EXPECT_TRUE(session.modified());
    EXPECT_EQ(session.history().cleanIndex(), -1);
    modified.clear();

    // A rewrite of the rule file is not saved in a project: it leaves the state as it is.
    session.mark_saved();
    modified.clear();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::filesystem::path base(dir.path().toStdString());
    auto write = [&](const std::string& bytes) {
        std::ofstream(base / "kamoku.txt", std::ios::binary) << bytes;
    };
    write("after\n");
    std::ostringstream console;
    int reloads = 0;
    session.record(new RuleFileStep(qs("AI分類"), base, std::string("before\n"),
                                    std::string("after\n"), console, [&] { ++reloads; }));
    EXPECT_FALSE(session.modified());
    EXPECT_EQ(session.undo().status, "元に戻しました: AI分類");
    EXPECT_EQ(read_rule_file(base), "before\n");
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(modified.count(), 0);

    // Changed since by someone else: the redo is refused with an error box and changes nothing.
    write("other\n");
    datasets.clear();
    current.clear();
    const Outcome refused = session.redo();
    ASSERT_TRUE(refused.box);
    EXPECT_EQ(refused.box->kind, Box::Kind::Error);
    EXPECT_EQ(refused.box->title, "エラー");
    EXPECT_EQ(refused.box->text, std::string(RULE_FILE_CHANGED) + "やり直せません");
    EXPECT_TRUE(refused.status.empty());
    expect_signals(0, 0, 0);
    EXPECT_EQ(read_rule_file(base), "other\n");
    EXPECT_EQ(reloads, 1);
    EXPECT_TRUE(session.can_redo());

    // The refusal may drop the step instead: the file stays as the other program left it, and
    // undo and redo pass over the step from then on, to the steps behind it.
    EXPECT_TRUE(refused.refused_step);
    EXPECT_EQ(session.drop_refused_step(false),
              (Outcome{.status = "履歴から外しました: AI分類", .tone = Tone::Notice}));
    EXPECT_FALSE(session.can_redo());
    EXPECT_EQ(session.redo(), Outcome{});
    EXPECT_EQ(read_rule_file(base), "other\n");
    EXPECT_EQ(reloads, 1);
    ASSERT_TRUE(session.can_undo());
    EXPECT_EQ(session.undo().status, "元に戻しました: 削除");
    EXPECT_EQ(session.redo().status, "やり直しました: 削除");
    EXPECT_EQ(session.redo(), Outcome{});  // the dropped step is passed over, not taken
    EXPECT_EQ(read_rule_file(base), "other\n");
}

// A dataset large enough for its step to move out of memory.
Dataset large_dataset(std::size_t rows) {
    std::vector<Row> cells;
    for (std::size_t i = 0; i < rows; ++i) {
        cells.push_back(
            {"1/" + std::to_string(i % 28 + 1), "店" + std::string(90, 'x'), std::to_string(i)});
    }
    Dataset d = dataset(std::move(cells));
    d.hash = "0123456789abcdef0123456789abcdef";
    d.data.set_cell(3, 1, "直した店");  // an edited row, kept apart in the store
    d.data.push_back(Row{"ragged"});
    d.has_created = false;
    d.extra_members = {{"note", "\"kept\""}};
    return d;
}

// Past the budget, a step since the last save is never forgotten, as it may be the only way back
// to work saved nowhere (a deleted dataset): what it holds moves to a file readable by this user
// alone, and comes back whole when the step is undone. Steps before the last save are forgotten
// as before.
TEST_F(SessionTest, PastTheBudgetStepsSinceTheSaveMoveToAPrivateFileInsteadOfBeingForgotten) {
    const Dataset big = large_dataset(2000);
    Session small(SessionSetup{.history_budget = 0});
    Workspace& w = small.workspace();
    w.datasets.set("big", big);
    w.datasets.set("b", dataset({{"1/2", "店B", "200"}}));
    w.current_dataset = "big";
    const std::vector<Row> rows = big.data.to_rows();

    ASSERT_EQ(small.delete_current_dataset().status, DATASET_DELETED);
    ASSERT_EQ(small.rename_current_dataset("x").status, "名前を「x」に変更しました");
    const auto* deletion = static_cast<const HistoryStep*>(small.history().command(0));
    ASSERT_FALSE(deletion->forgotten());
    ASSERT_TRUE(deletion->spilled());
    EXPECT_EQ(deletion->held_bytes(), 0u);  // out of memory
    EXPECT_LT(history_bytes(small.history()), 2 * HISTORY_STEP_COST + 1024);

    EXPECT_EQ(small.undo().status, "元に戻しました: 名前変更");
    ASSERT_TRUE(small.can_undo());
    EXPECT_EQ(small.undo().status, "元に戻しました: 削除");
    EXPECT_FALSE(deletion->spilled());
    const Dataset& back = w.datasets.at("big");
    EXPECT_EQ(back.data.to_rows(), rows);
    EXPECT_EQ(back.headers, big.headers);
    EXPECT_EQ(back.created, big.created);
    EXPECT_EQ(back.hash, big.hash);
    EXPECT_FALSE(back.has_created);
    EXPECT_EQ(back.extra_members, big.extra_members);
    EXPECT_EQ(w.datasets.keys(), (std::vector<std::string>{"big", "b"}));
    EXPECT_FALSE(small.modified());

    // After a save, the steps before it may be forgotten: the saved file holds their result.
    small.redo();
    small.mark_saved();
    small.rename_current_dataset("y");
    EXPECT_TRUE(deletion->forgotten());
    EXPECT_FALSE(deletion->spilled());
    small.undo();
    EXPECT_FALSE(small.can_undo());
}

// A sort's step whose order went to a file is read back for its undo, which still moves the
// drawn rows along instead of drawing them anew, though the budget moves the order out again.
TEST(SessionHistoryBudget, AnUndoneSortStillMovesItsRowsWhenItsOrderWasInAFile) {
    Session small(SessionSetup{.history_budget = 0});
    std::vector<Row> rows;
    for (int i = 0; i < 20000; ++i) {
        rows.push_back({std::to_string(i)});
    }
    Workspace& w = small.workspace();
    w.datasets.set("a", dataset(rows));
    w.current_dataset = "a";
    std::vector<std::uint32_t> order(rows.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = static_cast<std::uint32_t>(order.size() - 1 - i);
    }
    ASSERT_TRUE(small.sort_rows("a", order, view_state(w)));
    small.rename_current_dataset("b");
    const auto* sort = static_cast<const HistoryStep*>(small.history().command(0));
    ASSERT_TRUE(sort->spilled());
    std::vector<std::vector<std::uint32_t>> moved;
    QObject::connect(&small, &Session::rowsMoved, &small,
                     [&](const std::string&, const std::vector<std::uint32_t>& moves) {
                         moved.push_back(moves);
                     });
    small.undo();
    EXPECT_EQ(small.undo().status, "元に戻しました: 並べ替え");
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0], order);  // the inverse of a reversal is itself
    EXPECT_EQ(w.datasets.at("a").data.to_rows(), rows);
    EXPECT_EQ(small.redo().status, "やり直しました: 並べ替え");
    EXPECT_EQ(w.datasets.at("a").data[0].to_row(), rows.back());
}

// The private folder and the form the steps' data takes in it.
TEST(HistorySpill, AFolderOfThisUserAloneHoldsADatasetExactlyAndGoesWithItsOwner) {
    std::filesystem::path folder;
    {
        SpillFolder spill;
        const std::filesystem::path file = spill.new_file();
        folder = spill.path();
        EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_all);
        EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        const Dataset big = large_dataset(50);
        {
            SpillWriter out(file);
            out.dataset(big);
            out.optional_text(std::nullopt);
            out.optional_text(std::string("\0x", 2));
            out.rows({{}, {"a", ""}});
            out.finish();
        }
        SpillReader in(file);
        const Dataset back = in.dataset();
        EXPECT_EQ(back.data.to_rows(), big.data.to_rows());
        EXPECT_EQ(back.headers, big.headers);
        EXPECT_EQ(back.hash, big.hash);
        EXPECT_EQ(back.has_created, big.has_created);
        EXPECT_EQ(back.has_hash, big.has_hash);
        EXPECT_EQ(back.extra_members, big.extra_members);
        EXPECT_EQ(in.optional_text(), std::nullopt);
        EXPECT_EQ(in.optional_text(), std::string("\0x", 2));
        EXPECT_EQ(in.rows(), (std::vector<Row>{{}, {"a", ""}}));
        EXPECT_THROW(in.size(), std::runtime_error);  // nothing more
    }
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(SessionTest, RulesSayWhenTheyChange) {
    QSignalSpy rules(&session, &Session::rulesChanged);
    Rules loaded;
    loaded.shop_keywords = {"店"};
    session.set_rules(loaded);
    KamokuData accounts;
    accounts.set("通信費", {"店E"});
    session.set_kamoku_data(accounts);
    EXPECT_EQ(rules.count(), 2);
    EXPECT_EQ(session.rules().shop_keywords, (std::vector<std::string>{"店"}));
    EXPECT_EQ(session.rules().kamoku_data.at("通信費"), (std::vector<std::string>{"店E"}));
}

TEST_F(SessionTest, LongWorkHoldsOffWhatConflictsWithIt) {
    QSignalSpy busy(&session, &Session::busyChanged);
    // Nested foreground work: busy from the first start to the last end, said once each way.
    session.begin_work();
    session.begin_work();
    EXPECT_TRUE(session.busy());
    EXPECT_FALSE(session.can_change());
    EXPECT_FALSE(session.can_read());
    // Commands that change the rows do nothing meanwhile.
    EXPECT_FALSE(session.edit_cell(0, 1, "変"));
    EXPECT_FALSE(session.begin_column_sort(1));
    EXPECT_EQ(session.workspace().sort_column_index, -1);
    session.end_work();
    EXPECT_TRUE(session.busy());
    session.end_work();
    session.end_work();  // one end too many changes nothing
    EXPECT_FALSE(session.busy());
    ASSERT_EQ(busy.count(), 2);
    EXPECT_TRUE(busy.at(0).at(0).toBool());
    EXPECT_FALSE(busy.at(1).at(0).toBool());

    // Idle: a heading sort moves the sort state on (ascending, then descending) and says what to
    // compute; a failed computation leaves the rows unsorted and ends in the sort error box.
    std::optional<ColumnSort> sort = session.begin_column_sort(2);
    ASSERT_TRUE(sort);
    EXPECT_EQ(sort->name, "a");
    EXPECT_EQ(sort->column, 2u);
    EXPECT_FALSE(sort->descending);
    EXPECT_EQ(sort->before.sort_column_index, -1);
    sort = session.begin_column_sort(2);
    ASSERT_TRUE(sort);
    EXPECT_TRUE(sort->descending);
    const Outcome failed = session.column_sort_failed("壊れた");
    ASSERT_TRUE(failed.box);
    EXPECT_EQ(failed.box->title, "ソートエラー");
    EXPECT_EQ(failed.box->text, sort_error_text("壊れた"));
    EXPECT_EQ(session.workspace().sort_column_index, -1);
    EXPECT_EQ(session.history().count(), 0);
}

TEST_F(SessionTest, SavingNamesTheProjectFileAndEndsTheUnsavedState) {
    QSignalSpy file(&session, &Session::projectFileChanged);
    session.rename_current_dataset("x");
    ASSERT_TRUE(session.modified());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::filesystem::path path =
        std::filesystem::path(dir.path().toStdString()) / "年.quillmar";
    session.set_project_file(path);
    session.set_project_file(path);  // the same file: nothing to say
    EXPECT_EQ(file.count(), 1);
    session.write_project(path, "2024-02-01T00:00:00");
    EXPECT_EQ(load_project_file(path).keys(), names());
    EXPECT_EQ(session.project_saved(path),
              (Outcome{.status = project_saved_status("年.quillmar"), .tone = Tone::Success}));
    EXPECT_FALSE(session.modified());
    EXPECT_EQ(file.count(), 1);
}

TEST_F(SessionTest, ExportsWarnWhenThereIsNothingToExport) {
    const Box no_dataset{Box::Kind::Warning, "警告", std::string(NO_DATASET_SELECTED)};
    const Box no_column{Box::Kind::Warning, "警告", NO_COLUMN_TICKED};
    EXPECT_EQ(session.check_export(), Outcome{});
    EXPECT_EQ(session.check_selected_export({0}), Outcome{});
    EXPECT_EQ(session.check_selected_export({}), Outcome{.box = no_column});
    session.workspace().current_dataset.reset();
    EXPECT_EQ(session.check_export(), Outcome{.box = no_dataset});
    EXPECT_EQ(session.check_selected_export({}), Outcome{.box = no_dataset});
}

// Holds every request until it is cancelled, as a service that never answers.
class HeldTransport : public HttpTransport {
  public:
    HttpReply post(const std::string&, const HttpHeaders&, const std::string&,
                   const CancelToken* cancel) override {
        bodies.fetch_add(1);
        while (cancel == nullptr || !cancel->cancelled()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        throw HttpCancelled();
    }
    std::atomic<int> bodies{0};
};

TEST_F(SessionTest, AnAiRunHoldsOffChangesUntilItsEndIsCollected) {
    QSignalSpy busy(&session, &Session::busyChanged);
    QSignalSpy ended(&session, &Session::aiRunEnded);
    QSignalSpy progress(&session, &Session::aiProgress);
    HeldTransport transport;
    // However the test ends, the run's thread is gone before the transport it uses.
    struct StopRun {
        Session& owner;
        ~StopRun() { owner.stop_ai_run(); }
    } stop{session};
    AiEndpoints endpoints;
    endpoints.local = LocalAiSettings{.url = "http://127.0.0.1:9/v1", .model = "m", .key = ""};
    session.start_ai_run(LOCAL_MODEL, {"一つ目", "二つ目"}, endpoints, transport);
    ASSERT_EQ(busy.count(), 1);
    EXPECT_TRUE(session.ai_running());
    // Reading goes on; changing waits.
    EXPECT_TRUE(session.can_read());
    EXPECT_FALSE(session.can_change());
    EXPECT_FALSE(session.edit_cell(0, 1, "変"));
    EXPECT_THROW(session.start_ai_run(LOCAL_MODEL, {"x"}, endpoints, transport), std::logic_error);

    // The local model has two batches in flight; neither is counted, as neither is answered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return transport.bodies.load() == 2; }, 10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(progress.count(), 0);
    EXPECT_TRUE(session.cancel_ai_run());
    EXPECT_FALSE(session.cancel_ai_run());  // once
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_TRUE(session.ai_running());  // until collected
    std::optional<AiRunEnd> end = session.finish_ai_run();
    ASSERT_TRUE(end);
    EXPECT_TRUE(end->cancelled);
    EXPECT_EQ(end->result.answered, 0u);
    EXPECT_EQ(end->result.batches, 2u);
    ASSERT_EQ(end->result.failed_batch, std::optional<std::size_t>(1));
    EXPECT_FALSE(session.ai_running());
    EXPECT_TRUE(session.can_change());
    ASSERT_EQ(busy.count(), 2);
    EXPECT_FALSE(busy.at(1).at(0).toBool());
    EXPECT_FALSE(session.finish_ai_run());
}

TEST(SessionRuleFile, ApprovalAppendsAsOneStepAndEndsInItsBoxes) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::filesystem::path base(dir.path().toStdString());
    std::ofstream(base / "kamoku.txt", std::ios::binary) << "[食費=コンビニ]\n";
    std::ostringstream console;
    std::ostringstream errors;
    Session session(SessionSetup{.base_dir = base,
                                 .clock = fixed_clock(TimePoint{}),
                                 .console = &console,
                                 .errors = &errors});
    session.load_definitions(false, {});
    QSignalSpy rules(&session, &Session::rulesChanged);

    EXPECT_EQ(session.approve_classifications({}),
              (Outcome{.box = Box{Box::Kind::Warning, "警告", "承認された項目がありません"}}));
    EXPECT_EQ(session.history().count(), 0);

    Classifications approved;
    approved.set("新しい店", "通信費");
    const Outcome done = session.approve_classifications(approved);
    EXPECT_EQ(done, (Outcome{.status = "✓ 1件の店名をAI分類・更新しました",
                             .tone = Tone::Success,
                             .box = Box{Box::Kind::Information, "成功",
                                        "承認された店名をkamoku.txtに追加しました "
                                        "(既存の店名はスキップ)"}}));
    EXPECT_EQ(rules.count(), 1);
    EXPECT_EQ(session.rules().kamoku_data.at("通信費"), (std::vector<std::string>{"新しい店"}));
    ASSERT_EQ(session.history().count(), 1);
    EXPECT_FALSE(session.modified());  // the rule file is not part of the project
    EXPECT_EQ(session.undo().status, "元に戻しました: AI分類");
    EXPECT_EQ(read_rule_file(base), "[食費=コンビニ]\n");

    // The rule file cannot be written: an error box and status with the reason, no step.
    std::filesystem::remove(base / "kamoku.txt");
    std::filesystem::create_directory(base / "kamoku.txt");
    const Outcome failed = session.approve_classifications(approved);
    ASSERT_TRUE(failed.box);
    EXPECT_EQ(failed.box->kind, Box::Kind::Error);
    EXPECT_TRUE(failed.box->text.starts_with("kamoku.txtの更新に失敗: ")) << failed.box->text;
    EXPECT_TRUE(failed.status.starts_with("AI分類後の更新エラー: ")) << failed.status;
    EXPECT_EQ(failed.tone, Tone::Error);
    // No step replaced the undone one, and the rules are those read last.
    EXPECT_EQ(session.history().count(), 1);
    EXPECT_EQ(session.history().index(), 0);
    EXPECT_TRUE(session.can_redo());
    EXPECT_FALSE(session.rules().kamoku_data.contains("通信費"));
}

// kamoku.txt is a link to a file that is not there yet (a shared folder's rules): the first
// approval makes that file through the link, and its undo takes the file away again, not the
// link; the redo makes it anew through the link.
TEST(SessionRuleFile, UndoOfAFileMadeThroughADanglingLinkRemovesTheFileAndKeepsTheLink) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::filesystem::path base(dir.path().toStdString());
    std::filesystem::create_directory(base / "shared");
    const std::filesystem::path target = base / "shared" / "rules.txt";
    std::filesystem::create_symlink("shared/rules.txt", base / "kamoku.txt");
    std::ostringstream console;
    Session session(SessionSetup{.base_dir = base,
                                 .clock = fixed_clock(TimePoint{}),
                                 .console = &console,
                                 .errors = &console});
    session.load_definitions(false, {});
    Classifications approved;
    approved.set("新しい店", "通信費");
    ASSERT_EQ(session.approve_classifications(approved).tone, Tone::Success);
    ASSERT_TRUE(std::filesystem::is_regular_file(target));
    const std::string made = read_rule_file(base).value_or("");
    ASSERT_NE(made.find("新しい店"), std::string::npos);

    EXPECT_EQ(session.undo().status, "元に戻しました: AI分類");
    EXPECT_TRUE(std::filesystem::is_symlink(base / "kamoku.txt"));
    EXPECT_EQ(std::filesystem::read_symlink(base / "kamoku.txt"), "shared/rules.txt");
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_FALSE(session.rules().kamoku_data.contains("通信費"));

    EXPECT_EQ(session.redo().status, "やり直しました: AI分類");
    EXPECT_TRUE(std::filesystem::is_symlink(base / "kamoku.txt"));
    EXPECT_EQ(read_rule_file(base), made);
    EXPECT_TRUE(std::filesystem::is_regular_file(target));
}

}  // namespace
}  // namespace torvane::testing_support
