/*
 * Tests the dataset commands on a DatasetMap whose keys keep insertion order: renaming, deleting,
 * sorting, and taking rows out of a dataset and putting them back. Each test builds its map with
 * map_of or with_rows and calls one command. It then checks the key order, the current name passed
 * by reference, and the Japanese message or status the command returns. Rename and delete move the
 * current selection along with the entry, so the tests check both together.
 */
#include "core/datasets/commands.h"

#include <gtest/gtest.h>

namespace torvane {
namespace {

using Names = std::vector<std::string>;

// Builds a one-column dataset whose cells are the row numbers 0 to rows-1 as text, so that
// datasets can differ in row count; created stays empty unless it is given.
Dataset with_rows(std::size_t rows, std::string created = "") {
    Dataset dataset;
    dataset.headers = {"h"};
    for (std::size_t i = 0; i < rows; ++i) {
        dataset.data.push_back(Row{std::to_string(i)});
    }
    dataset.created = std::move(created);
    return dataset;
}

// Makes one single-row dataset per name, in the given order, which is the key order the tests
// compare against.
DatasetMap map_of(const Names& names) {
    DatasetMap datasets;
    for (const auto& name : names) {
        datasets.set(name, with_rows(1));
    }
    return datasets;
}

TEST(DatasetCommands, RenameMovesTheEntryToTheEnd) {
    DatasetMap datasets = map_of({"A", "B", "C"});
    // A hash set on the old entry shows that rename moves the dataset itself rather than making a
    // new one.
    datasets.at("A").hash = "h";
    std::optional<std::string> current = "A";
    // Renaming removes "A" and appends "D" after "C", so the keys become B, C, D and current
    // follows to "D".
    RenameResult result = rename_dataset(datasets, current, std::string("D"));
    EXPECT_EQ(result.status, RenameStatus::Renamed);
    EXPECT_EQ(result.message, "名前を「D」に変更しました");
    EXPECT_EQ(datasets.keys(), (Names{"B", "C", "D"}));
    EXPECT_EQ(current, "D");
    EXPECT_EQ(datasets.at("D").hash, "h");
    // Taken exactly as typed: spaces only and a leading "_" are names too.
    EXPECT_EQ(rename_dataset(datasets, current, std::string("  ")).status, RenameStatus::Renamed);
    EXPECT_EQ(datasets.keys(), (Names{"B", "C", "  "}));
}

TEST(DatasetCommands, RenameRefusals) {
    struct Case {
        const char* label;
        std::optional<std::string> current;
        std::optional<std::string> answer;
        RenameStatus status;
        std::string message;
    };
    // Every refusal leaves the keys and current untouched. A current name that is not in the map
    // counts as no current, while cancelling, an empty answer or the same name give a silent
    // Unchanged with an empty message.
    const Case cases[] = {
        {"no current", std::nullopt, "X", RenameStatus::NoCurrent,
         "データセットが選択されていません"},
        {"current gone", "Z", "X", RenameStatus::NoCurrent, "データセットが選択されていません"},
        {"cancelled", "A", std::nullopt, RenameStatus::Unchanged, ""},
        {"empty", "A", "", RenameStatus::Unchanged, ""},
        {"same name", "A", "A", RenameStatus::Unchanged, ""},
        {"name in use", "A", "B", RenameStatus::NameInUse, "その名前は既に使用されています"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        DatasetMap datasets = map_of({"A", "B", "C"});
        std::optional<std::string> current = c.current;
        RenameResult result = rename_dataset(datasets, current, c.answer);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(datasets.keys(), (Names{"A", "B", "C"}));
        EXPECT_EQ(current, c.current);
    }
}

TEST(DatasetCommands, DeleteMakesTheFirstEntryCurrent) {
    EXPECT_EQ(delete_question("明細"), "「明細」を削除しますか?");
    DatasetMap datasets = map_of({"A", "B", "C"});
    std::optional<std::string> current = "B";
    // Deleting "B" makes the first remaining key, "A", current, not the neighbouring "C".
    EXPECT_EQ(delete_dataset(datasets, current), "データセットを削除しました");
    EXPECT_EQ(datasets.keys(), (Names{"A", "C"}));
    EXPECT_EQ(current, "A");

    DatasetMap single = map_of({"A"});
    current = "A";
    EXPECT_EQ(delete_dataset(single, current), "データセットを削除しました");
    EXPECT_TRUE(single.empty());
    // With the last dataset gone, current becomes nullopt, and a second delete returns no message
    // at all.
    EXPECT_EQ(current, std::nullopt);
    EXPECT_EQ(delete_dataset(single, current), std::nullopt);
    EXPECT_EQ(current_dataset_warning(single, current), "データセットが選択されていません");
}

TEST(DatasetCommands, SortOrders) {
    DatasetMap by_rows;
    by_rows.set("A", with_rows(5));
    by_rows.set("B", with_rows(3));
    // A and C both have 5 rows and stay A before C in both directions, so ties keep the map order.
    by_rows.set("C", with_rows(5));
    DatasetMap by_date;
    by_date.set("new", with_rows(0, "2025-02-01T00:00:00"));
    by_date.set("old", with_rows(0, "2025-01-01T00:00:00"));
    by_date.set("same", with_rows(0, "2025-02-01T00:00:00"));
    by_date.set("none", with_rows(0));
    // A dataset without a created time sorts before every dated one ascending and after them
    // descending.
    by_date.at("none").has_created = false;
    struct Case {
        const char* key;
        const DatasetMap& datasets;
        Names order;
    };
    // The expected name order matches the code points of the names: B U+0042, b U+0062, あ U+3042,
    // ア U+30A2, 亜 U+4E9C. An unknown key falls back to this ascending order.
    const DatasetMap names = map_of({"亜", "b", "ア", "B", "あ"});
    const Case cases[] = {
        {"rows", by_rows, {"B", "A", "C"}},
        {"rows_desc", by_rows, {"A", "C", "B"}},
        {"name", names, {"B", "b", "あ", "ア", "亜"}},
        {"name_desc", names, {"亜", "ア", "あ", "b", "B"}},
        {"unknown", names, {"B", "b", "あ", "ア", "亜"}},
        {"date", by_date, {"none", "old", "new", "same"}},
        {"date_desc", by_date, {"new", "same", "old", "none"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // Sorting works on a copy, so each case starts from the unsorted map.
        DatasetMap datasets = c.datasets;
        sort_datasets(datasets, c.key);
        EXPECT_EQ(datasets.keys(), c.order);
        // The first entry keeps the row count it had in the source map, which shows whole datasets
        // were moved.
        EXPECT_EQ(datasets.at(c.order[0]).data.size(), c.datasets.at(c.order[0]).data.size());
    }
}

TEST(DatasetCommands, RowsTakenOutComeBackInPlace) {
    // The rows have uneven lengths, which removing and restoring must keep exactly.
    const std::vector<Row> rows = {{"a", "1"}, {"b"}, {"c", "3", "x"}, {"d", "4"}, {"e", "5"}};
    const struct {
        std::vector<std::size_t> taken;
        std::vector<Row> left;
    } cases[] = {
        {{}, rows},
        {{0}, {rows[1], rows[2], rows[3], rows[4]}},
        {{4}, {rows[0], rows[1], rows[2], rows[3]}},
        {{1, 2, 4}, {rows[0], rows[3]}},
        {{0, 1, 2, 3, 4}, {}},
    };
    for (const auto& c : cases) {
        Dataset dataset{{"k", "v"}, RowStore(rows), "2026-01-05T09:03:07", "abc"};
        // An edited row is taken out and brought back as edited.
        dataset.data.set_cell(2, 1, "33");
        std::vector<Row> edited = rows;
        edited[2][1] = "33";
        std::vector<Row> left = c.left;
        // The expected remainder comes from the unedited list, so the edit to row "c" is applied
        // to it here as well.
        for (Row& row : left) {
            if (row[0] == "c") {
                row[1] = "33";
            }
        }
        // Taken indexes are ascending positions in the full list, and removed rows come back in
        // that order. For example, {1, 2, 4} leaves rows 0 and 3 and returns b, the edited c and
        // e.
        const std::vector<Row> removed = remove_rows(dataset, c.taken);
        EXPECT_EQ(dataset.data.to_rows(), left) << c.taken.size();
        ASSERT_EQ(removed.size(), c.taken.size());
        for (std::size_t k = 0; k < removed.size(); ++k) {
            EXPECT_EQ(removed[k], edited[c.taken[k]]);
        }
        EXPECT_EQ(dataset.headers, (Row{"k", "v"}));
        EXPECT_EQ(dataset.hash, "abc");
        // Restoring with the same indexes puts each row back at its old position, giving the
        // edited full list again.
        restore_rows(dataset, c.taken, removed);
        EXPECT_EQ(dataset.data.to_rows(), edited);
    }
}

}  // namespace
}  // namespace torvane
