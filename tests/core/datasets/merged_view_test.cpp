#include "core/datasets/merged_view.h"

#include <gtest/gtest.h>

namespace torvane {
namespace {

using Names = std::vector<std::string>;

TEST(MergedView, NormalizesHeaders) {
    const std::pair<const char*, const char*> cases[] = {
        {"10月 ご利用金額", "ご利用金額"},
        {"ご利用金額(10月)", "ご利用金額"},
        {"2024年12月度 支払額", "2024年支払額"},
        {"１月利用分", "利用分"},
        {"10月度 請求額", "度 請求額"},
        {"利用金額（10月）", "利用金額（10月）"},
        {"123月度", "1"},
        {"12月(1月)", ""},
        {" 5月 利用日", "5月 利用日"},
        {"10月\u3000\t利用日", "利用日"},
        {"a(1月)b(12月)c(123月)", "abc(123月)"},
        {"１２月度\u3000支払", "度\u3000支払"},
        {"x１２月度\u3000支払", "x支払"},
        {"\u0661\u0662月 x", "x"},  // Arabic-Indic digits are decimal digits too
        {"利用日", "利用日"},
        {"", ""},
    };
    for (const auto& [header, normalized] : cases) {
        EXPECT_EQ(normalize_header(header), normalized) << header;
    }
}

TEST(MergedView, CompanyIdentifier) {
    const std::pair<const char*, const char*> cases[] = {
        {"Alpha202501", "alpha"}, {"alpha_2", "alpha"},         {"BETA-1", "beta"},
        {"東西1", "東西1"},       {"2025_alpha", "2025_alpha"}, {"ＡＢＣ明細", "ａｂｃ明細"},
    };
    for (const auto& [name, company] : cases) {
        EXPECT_EQ(company_identifier(name), company) << name;
    }
}

TEST(MergedView, OverviewRowsAndCreationTimes) {
    const std::pair<const char*, const char*> times[] = {
        {"2025-01-05T10:00:00.123456", "2025-01-05 10:00:00"},
        {"2025-01-05T10:00:00", "2025-01-05 10:00:00"},
        {"2025-01-05", "2025-01-05 00:00:00"},
        {"2025-01-05 07:08", "2025-01-05 07:08:00"},
        {"2025-01-05T10:00:00+09:00", "2025-01-05 10:00:00"},
        {"2025-01-05T23:59:59.5Z", "2025-01-05 23:59:59"},
        {"2025-02-30", "2025-02-30"},
        {"2025-01-05T25:00", "2025-01-05T25:00"},
        {"昨日", "昨日"},
        {"", ""},
    };
    for (const auto& [stored, shown] : times) {
        EXPECT_EQ(overview_created_text(stored), shown) << stored;
    }

    DatasetMap datasets;
    datasets.set("b", Dataset{{"x", "y"}, {{"1"}, {"2"}}, "2025-01-05", ""});
    datasets.set("_統合ビュー", Dataset{});
    datasets.set("a", Dataset{});
    datasets.at("a").has_created = false;
    EXPECT_EQ(overview_rows(datasets),
              (std::vector<OverviewRow>{{"a", 0, 0, ""}, {"b", 2, 2, "2025-01-05 00:00:00"}}));
}

TEST(MergedView, MergeButtonChecks) {
    struct Case {
        Names names;
        std::optional<MergeRefusal> refusal;
    };
    const Case cases[] = {
        {{}, MergeRefusal::NothingSelected},
        {{"alpha_1", "beta_1"}, MergeRefusal::SeveralCompanies},
        {{"Alpha_2", "alpha_1"}, std::nullopt},
        {{"東西1", "東西2"}, MergeRefusal::SeveralCompanies},
        {{"東西1"}, std::nullopt},
        {{"_x", "alpha_1"}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(check_merge_selection(c.names), c.refusal) << ::testing::PrintToString(c.names);
    }
    EXPECT_EQ(merge_refusal_text(MergeRefusal::NothingSelected),
              "データセットが選択されていません。");
    EXPECT_EQ(merge_refusal_text(MergeRefusal::SeveralCompanies),
              "複数社の明細は同時に開けません。");
}

TEST(MergedView, MergesTheExample) {
    DatasetMap datasets;
    datasets.set(
        "alpha_1",
        Dataset{{"利用日", "10月 利用金額", "利用店名"}, {{"1/5", "1200", "店A"}}, "c1", "h1"});
    datasets.set("alpha_2", Dataset{{"利用日", "利用店名", "11月 利用金額", "備考"},
                                    {{"2/3", "店B", "800", "メモ", "fifth"}},
                                    "c2",
                                    "h2"});
    ASSERT_TRUE(
        store_merged_view(datasets, {"alpha_1", "alpha_2", "missing"}, "2025-01-07T00:00:00"));
    const Dataset& merged = datasets.at("_統合ビュー");
    EXPECT_EQ(merged.headers, (Row{"ソースファイル", "利用日", "利用金額", "利用店名", "備考"}));
    ASSERT_EQ(merged.data.size(), 2u);
    EXPECT_EQ(merged.data[0], (Row{"alpha_1", "1/5", "1200", "店A", ""}));
    EXPECT_EQ(merged.data[1], (Row{"alpha_2", "2/3", "800", "店B", "メモ"}));
    EXPECT_EQ(merged.created, "2025-01-07T00:00:00");
    EXPECT_EQ(merged.hash, "");
    EXPECT_EQ(merged_view_status(3), "「_統合ビュー」を表示中 (3個のデータを統合)");

    // Merging again replaces the view in its place.
    datasets.set("alpha_3", Dataset{{"利用日"}, {{"3/1"}}, "c3", "h3"});
    ASSERT_TRUE(store_merged_view(datasets, {"alpha_3"}, "later"));
    EXPECT_EQ(datasets.keys(), (Names{"alpha_1", "alpha_2", "_統合ビュー", "alpha_3"}));
    EXPECT_EQ(datasets.at("_統合ビュー").data, (std::vector<Row>{{"alpha_3", "3/1"}}));
    EXPECT_FALSE(store_merged_view(datasets, {}, "never"));
    EXPECT_EQ(datasets.at("_統合ビュー").created, "later");
}

TEST(MergedView, LaterHeaderWinsAndColumnNamesMayRepeat) {
    DatasetMap datasets;
    datasets.set("a",
                 Dataset{{"金額", "(1月)金額", "12月(1月)"}, {{"100", "", "1/1"}, {"5"}}, "", ""});
    datasets.set("b", Dataset{{"ソースファイル", "金額"}, {{"own", "7"}}, "", ""});
    Dataset merged = merge_datasets(datasets, {"a", "b"}, "t");
    EXPECT_EQ(merged.headers, (Row{"ソースファイル", "金額", "ソースファイル"}));
    EXPECT_EQ(merged.data, (std::vector<Row>{{"a", "", ""}, {"a", "5", ""}, {"b", "7", "own"}}));
}

}  // namespace
}  // namespace torvane
