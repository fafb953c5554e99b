#include "core/datasets/row_store.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string_view>
#include <vector>

namespace torvane {
namespace {

using Rows = std::vector<Row>;

TEST(RowStore, KeepsRaggedRowsAndEmptyCells) {
    Rows rows = {{"a", "", "c"}, {}, {""}, {"日本語", "x,y"}};
    RowStore store = rows;
    ASSERT_EQ(store.size(), 4u);
    EXPECT_EQ(store.to_rows(), rows);
    EXPECT_EQ(store[0].size(), 3u);
    EXPECT_EQ(store[0][1], "");
    EXPECT_TRUE(store[1].empty());
    EXPECT_EQ(store[2].size(), 1u);
    EXPECT_EQ(store[3][0], "日本語");
    std::vector<std::string_view> cells(store[0].begin(), store[0].end());
    EXPECT_EQ(cells, (std::vector<std::string_view>{"a", "", "c"}));
    EXPECT_TRUE(RowStore().empty());
}

TEST(RowStore, AppendsFromRowsViewsAndSpans) {
    RowStore source = {{"x", "y"}};
    RowStore store;
    store.push_back(Row{"a"});
    store.push_back(source[0]);
    std::vector<std::string_view> cells = {"p", "", "q"};
    store.append(cells);
    EXPECT_EQ(store, (Rows{{"a"}, {"x", "y"}, {"p", "", "q"}}));

    // Rows copied from the store itself, while its text grows.
    for (int i = 0; i < 200; ++i) {
        store.push_back(store[1]);
        std::vector<std::string_view> own(store[2].begin(), store[2].end());
        store.append(own);
    }
    EXPECT_EQ(store.size(), 403u);
    EXPECT_EQ(store[401].to_row(), (Row{"x", "y"}));
    EXPECT_EQ(store[402].to_row(), (Row{"p", "", "q"}));
}

TEST(RowStore, SetCellExtendsShortRowsAndLeavesOthersAlone) {
    RowStore store = {{"a", "b"}, {"c"}};
    store.set_cell(1, 3, "z");
    store.set_cell(0, 0, "A");
    store.set_cell(0, 0, "AA");  // an edited row edited again
    EXPECT_EQ(store, (Rows{{"AA", "b"}, {"c", "", "", "z"}}));
    store.push_back(Row{"d"});  // rows added after an edit
    EXPECT_EQ(store[2][0], "d");
    EXPECT_THROW(store.set_cell(3, 0, "x"), std::out_of_range);
}

TEST(RowStore, ReorderPermutesRowsEditedOnesIncluded) {
    RowStore store = {{"0"}, {"1"}, {"2"}};
    store.set_cell(1, 1, "e");
    std::vector<std::uint32_t> order = {2, 0, 1};
    store.reorder(order);
    EXPECT_EQ(store, (Rows{{"2"}, {"0"}, {"1", "e"}}));
    store.set_cell(0, 0, "two");  // edits follow the new order
    EXPECT_EQ(store[0][0], "two");

    std::vector<std::uint32_t> repeated = {0, 0, 1};
    std::vector<std::uint32_t> short_order = {0, 1};
    std::vector<std::uint32_t> beyond = {0, 1, 3};
    EXPECT_THROW(store.reorder(repeated), std::invalid_argument);
    EXPECT_THROW(store.reorder(short_order), std::invalid_argument);
    EXPECT_THROW(store.reorder(beyond), std::invalid_argument);
    EXPECT_EQ(store, (Rows{{"two"}, {"0"}, {"1", "e"}}));
}

TEST(RowStore, EqualityComparesCellsNotLayout) {
    RowStore built = {{"a", "b"}, {"c"}};
    RowStore edited = {{"a", "x"}, {"c"}};
    edited.set_cell(0, 1, "b");
    EXPECT_EQ(built, edited);
    EXPECT_NE(built, (RowStore{{"a", "b"}, {"c", ""}}));
    EXPECT_NE(built, (RowStore{{"a", "b"}}));
    EXPECT_NE(built, (RowStore{{"ab"}, {"c"}}));
}

TEST(RowStore, FromPartsReadsCellsInPlace) {
    // Two rows over "abcde": {"ab", ""} and {"cde"}.
    RowStore store = RowStore::from_parts(TextBuffer("abcde"), {0, 2, 2, 5}, {0, 2, 3});
    EXPECT_EQ(store, (Rows{{"ab", ""}, {"cde"}}));
    EXPECT_EQ(RowStore::from_parts(TextBuffer(""), {0}, {0}).size(), 0u);
    EXPECT_THROW(RowStore::from_parts(TextBuffer("ab"), {0, 3}, {0, 1}), std::invalid_argument);
    EXPECT_THROW(RowStore::from_parts(TextBuffer("ab"), {0, 2}, {0, 2}), std::invalid_argument);
}

}  // namespace
}  // namespace torvane
