#include "core/rules/shop_numbers.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_map>

#include "core/rules/classify.h"
#include "core/rules/types.h"

namespace torvane {
namespace {

// Numbers as one pass over the rows gives them: the next number for each new name.
void expect_first_appearance_numbers(const Dataset& dataset) {
    ShopNumbers shops = number_shop_names(dataset, SHOP_KEYWORDS_DEFAULT);
    ASSERT_EQ(shops.of_row.size(), dataset.data.size());
    std::unordered_map<std::string, std::uint32_t> seen;
    for (std::size_t r = 0; r < dataset.data.size(); ++r) {
        std::string name =
            get_shop_name_from_row(dataset.data[r], dataset.headers, SHOP_KEYWORDS_DEFAULT);
        auto [it, added] = seen.emplace(name, static_cast<std::uint32_t>(seen.size()));
        ASSERT_EQ(shops.of_row[r], it->second) << r;
        ASSERT_EQ(shops.names.text(it->second), name) << r;
    }
    EXPECT_EQ(shops.names.size(), seen.size());
}

TEST(NumberShopNames, SmallAndLargeDatasetsNumberInOrderOfFirstAppearance) {
    Dataset small;
    small.headers = {"日付", "利用店名"};
    small.data = {{"1/1", "A"}, {"1/2", ""}, {"1/3", "B"}, {"1/4", "A"}, {"x"}, {}};
    expect_first_appearance_numbers(small);

    // Large enough for two threads; names that first appear in the second half, names shared by
    // both halves, short rows falling back to their first cell.
    Dataset large;
    large.headers = {"日付", "利用店名", "金額"};
    const std::size_t rows = 300'000;
    for (std::size_t r = 0; r < rows; ++r) {
        std::string name = "店" + std::to_string(r < rows / 2 ? r % 5000 : (r * 7) % 12000);
        if (r % 11 == 0) {
            large.data.push_back(Row{"日" + std::to_string(r % 3)});
        } else {
            large.data.push_back(Row{"1/1", name, "100"});
        }
    }
    expect_first_appearance_numbers(large);
}

}  // namespace
}  // namespace torvane
