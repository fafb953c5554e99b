#include "core/export/dedupe.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/datasets/csv_import.h"
#include "core/datasets/layouts.h"
#include "core/datasets/merged_view.h"
#include "core/dates/row_dates.h"
#include "core/text/csv_writer.h"

namespace torvane {
namespace {

const Rules RULES;
const std::vector<std::string>& KEYWORDS = DATE_KEYWORDS_DEFAULT;

std::string to_cp932(const std::string& utf8) {
    iconv_t cd = ::iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        throw std::runtime_error("no CP932 converter");
    }
    std::string in = utf8;
    std::string out(utf8.size() * 2 + 16, '\0');
    char* src = in.data();
    char* dst = out.data();
    std::size_t in_left = in.size();
    std::size_t out_left = out.size();
    const std::size_t done = ::iconv(cd, &src, &in_left, &dst, &out_left);
    ::iconv_close(cd);
    if (done == static_cast<std::size_t>(-1)) {
        throw std::runtime_error("not convertible to CP932");
    }
    out.resize(out.size() - out_left);
    return out;
}

Dataset imported(const std::string& bytes) {
    std::optional<ImportedTable> table = import_csv_bytes(bytes);
    if (!table) {
        throw std::runtime_error("not a statement");
    }
    Dataset dataset;
    dataset.headers = std::move(table->headers);
    dataset.data = std::move(table->data);
    return dataset;
}

TEST(RowKeys, DateSignedAmountShopFormAndOccurrence) {
    const Dataset bank = imported(
        "日付,摘要,お支払金額,お預り金額\n"
        "2026/01/05,カフェ,150,\n"
        "2026/1/5,カ フェ,150,\n"    // the same key: the date read alike, spaces not in the form
        "2026/01/05,カフェ,-150,\n"  // a refund in the payment column: another amount
        "2026/01/06,振込,,\"1,200\"\n"
        ",不明,100,\n"
        "2026/01/07,不明,,\n"
        "2026/01/07,不明,¥100,\n"
        "2026/01/08,内金,\"1,000\",200\n");
    const std::vector<std::optional<RowKey>> keys = row_keys(bank, "bank", RULES, KEYWORDS);
    const std::vector<std::optional<RowKey>> expected = {
        RowKey{20260105, -150.0, "カフェ", 1},
        RowKey{20260105, -150.0, "カフェ", 2},
        RowKey{20260105, 150.0, "カフェ", 1},
        RowKey{20260106, 1200.0, "振込", 1},
        std::nullopt,  // no date
        std::nullopt,  // no amount
        std::nullopt,  // the amount is not a number
        RowKey{20260108, -800.0, "内金", 1},
    };
    EXPECT_EQ(keys, expected);
}

TEST(RowKeys, AmountColumnsArePayments) {
    ColumnRoles roles;
    roles.amount = {1};
    const Dataset card = imported("a,b\n,\"1,200\"\n,-300\n,1e999\n,abc\n");
    EXPECT_EQ(signed_row_amount(card.data[0], roles), -1200.0);
    EXPECT_EQ(signed_row_amount(card.data[1], roles), 300.0);
    EXPECT_EQ(signed_row_amount(card.data[2], roles), std::nullopt);  // not finite
    EXPECT_EQ(signed_row_amount(card.data[3], roles), std::nullopt);
}

struct Named {
    std::string name;
    Dataset dataset;
};

std::vector<DedupeInput> inputs_of(const std::vector<Named>& datasets) {
    std::vector<DedupeInput> inputs;
    for (const Named& one : datasets) {
        inputs.push_back({one.name, &one.dataset});
    }
    return inputs;
}

DedupeResult dedupe(const std::vector<Named>& datasets, const Rules& rules = RULES) {
    return dedupe_rows(inputs_of(datasets), rules, KEYWORDS);
}

TEST(Dedupe, AKeyStandsForTheMostRowsAnyDatasetHasOfIt) {
    const std::string header = "利用日,利用店名,利用金額\n";
    const std::vector<Named> datasets = {
        {"card_1", imported(header + "2026/01/05,カフェ,150\n2026/01/05,カフェ,150\n"
                                     "2026/01/06,本屋,\"1,200\"\n")},
        {"card_2", imported(header + "2026/01/05,カフェ,150\n2026/01/05,カフェ,150\n"
                                     "2026/01/05,カフェ,150\n2026/01/06,本屋,1200\n"
                                     ",前月繰越,500\n")},
        {"card_3", imported(header + "2026/01/05,カフェ,150\n,前月繰越,500\n")},
        // Another company's statement never repeats a row of this one.
        {"other", imported(header + "2026/01/05,カフェ,150\n")},
    };
    const DedupeResult result = dedupe(datasets);
    // The undated carry-over line is known by its cells: card_3 repeats card_2's.
    EXPECT_EQ(result.kept,
              (std::vector<std::vector<std::uint8_t>>{{1, 1, 1}, {0, 0, 1, 0, 1}, {0, 0}, {1}}));
    const std::vector<HeldBackRow> held = {
        {{1, 0}, {0, 0}, 20260105, -150.0, "カフェ"},
        {{1, 1}, {0, 1}, 20260105, -150.0, "カフェ"},
        {{1, 3}, {0, 2}, 20260106, -1200.0, "本屋"},
        {{2, 0}, {0, 0}, 20260105, -150.0, "カフェ"},
        {{2, 1}, {1, 4}, UNKNOWN_DATE, -500.0, "前月繰越"},
    };
    EXPECT_EQ(result.held_back, held);
    EXPECT_EQ(result.holders({0, 0}), (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(result.holders({1, 2}), (std::vector<std::uint32_t>{1}));
    EXPECT_TRUE(result.without_money.empty());

    CsvStringWriter report;
    write_dedupe_report(result, inputs_of(datasets), report);
    EXPECT_EQ(report.bytes(),
              "\xEF\xBB\xBF"
              "ファイル,行,日付,金額,店名,重複先ファイル,重複先の行\r\n"
              "card_2,1,2026-01-05,-150,カフェ,card_1,1\r\n"
              "card_2,2,2026-01-05,-150,カフェ,card_1,2\r\n"
              "card_2,4,2026-01-06,-1200,本屋,card_1,3\r\n"
              "card_3,1,2026-01-05,-150,カフェ,card_1,1\r\n"
              "card_3,2,,-500,前月繰越,card_2,5\r\n");
}

TEST(Dedupe, TheSameStatementInUtf8AndCp932) {
    const std::string statement =
        "ご利用日,ご利用店名,ご利用金額,備考\n"
        "2026年1月5日,グリーンマート　北町店,\"3,452\",①\n"
        "2026年1月5日,グリーンマート　北町店,\"3,452\",①\n"
        "2026年1月6日,みなと交通,2100,\n"
        "小計,,\"8,904\",\n";
    const std::vector<Named> datasets = {{"card_a", imported(statement)},
                                         {"card_b", imported(to_cp932(statement))}};
    const DedupeResult result = dedupe(datasets);
    // The subtotal line has no date: known by its cells, the second copy is held back too.
    EXPECT_EQ(result.kept, (std::vector<std::vector<std::uint8_t>>{{1, 1, 1, 1}, {0, 0, 0, 0}}));
}

// The keys read the header the import took, the first record, as the summary and the month grid
// do: under lines about the account that first record names no date and no money column, so
// every row is known by its cells. The repeated lines above the rows count once, and the
// family member's ¥980 is not taken for the holder's of the same day.
TEST(Dedupe, TheHeaderIsTheFirstRecordAsEverywhere) {
    const std::string head =
        "カード名称,みなとカード\n"
        "ご利用期間,2026/01/01〜2026/01/31\n"
        "利用日,利用店名,利用者,利用金額\n";
    const std::vector<Named> datasets = {
        {"minato_1", imported(head + "2026/01/05,カフェ,本人,150\n2026/01/06,本屋,本人,980\n")},
        {"minato_2", imported(head + "2026/01/06,本屋,本人,980\n2026/01/06,本屋,家族,980\n"
                                     "2026/01/07,駅前食堂,本人,700\n")}};
    const DedupeResult result = dedupe(datasets);
    EXPECT_EQ(result.kept, (std::vector<std::vector<std::uint8_t>>{{1, 1, 1, 1}, {0, 0, 0, 1, 1}}));
    EXPECT_EQ(result.without_money, (std::vector<std::uint32_t>{0, 1}));
    EXPECT_EQ(no_money_column_dedupe_note("minato_1"),
              "「minato_1」には金額の列がないため、行をすべての列で比べました");
}

// A row without a whole date (a month alone, or a day the reader cannot take) or without an
// amount is known by all its cells, with the same counting by occurrences as a key.
TEST(Dedupe, RowsWithoutAWholeDateOrAnAmountAreKnownByTheirCells) {
    const struct {
        const char* what;
        std::string first;
        std::string second;
        std::vector<std::vector<std::uint8_t>> kept;
    } cases[] = {
        {"two coffees of one month, on different days",
         "利用日,利用店名,利用金額\n2025年12月 5日,カフェ,480\n",
         "利用日,利用店名,利用金額\n2025年12月 7日,カフェ,480\n",
         {{1}, {1}}},
        {"the same month-only row in both",
         "利用日,利用店名,利用金額\n'25/10,カフェ,480\n",
         "利用日,利用店名,利用金額\n'25/10,カフェ,480\n'25/10,カフェ,480\n",
         {{1}, {0, 1}}},
        {"a foreign-currency continuation line",
         "利用日,利用店名,利用金額\n2026/01/05,TESTSHOP,1505\n,現地利用額 9.68 USD,\n",
         "利用日,利用店名,利用金額\n2026/01/05,TESTSHOP,1505\n,現地利用額 9.68 USD,\n"
         "2026/01/09,カフェ,480\n",
         {{1, 1}, {0, 0, 1}}},
        {"interest in a column the money keywords miss",
         "日付,摘要,お支払金額,お預り金額,利息\n2026/01/31,利息,,,3\n",
         "日付,摘要,お支払金額,お預り金額,利息\n2026/01/31,利息,,,3\n2026/02/28,利息,,,2\n",
         {{1}, {0, 1}}},
        {"a section heading repeated",
         "日付,摘要,金額\n≪分割払い≫,,\n2026/01/05,家電,12000\n",
         "日付,摘要,金額\n≪分割払い≫,,\n2026/01/05,家電,12000\n2026/02/05,家電,12000\n",
         {{1, 1}, {0, 0, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const DedupeResult result =
            dedupe({{"card_1", imported(c.first)}, {"card_2", imported(c.second)}});
        EXPECT_EQ(result.kept, c.kept);
    }
}

TEST(Dedupe, TheReportOfRowsWithoutAnAmount) {
    const std::string header = "利用日,利用店名,利用金額\n";
    const std::vector<Named> datasets = {
        {"card_1", imported(header + "'25/10,カフェ,480\n,現地利用額 9.68 USD,\n")},
        {"card_2", imported(header + ",現地利用額 9.68 USD,\n'25/10,カフェ,480\n")}};
    const DedupeResult result = dedupe(datasets);
    const std::vector<HeldBackRow> held = {
        {{1, 0}, {0, 1}, UNKNOWN_DATE, 0.0, "現地利用額 9.68 USD", false},
        {{1, 1}, {0, 0}, 20251000, -480.0, "カフェ", true},
    };
    EXPECT_EQ(result.held_back, held);
    CsvStringWriter report;
    write_dedupe_report(result, inputs_of(datasets), report);
    EXPECT_EQ(report.bytes(),
              "\xEF\xBB\xBF"
              "ファイル,行,日付,金額,店名,重複先ファイル,重複先の行\r\n"
              "card_2,1,,,現地利用額 9.68 USD,card_1,2\r\n"
              "card_2,2,2025-10,-480,カフェ,card_1,1\r\n");

    DatasetMap map;
    map.set("card_1", datasets[0].dataset);
    map.set("card_2", datasets[1].dataset);
    EXPECT_EQ(
        present_rows(map, "card_2", RULES, KEYWORDS),
        (std::vector<PresentRow>{{0, UNKNOWN_DATE, 0.0, "現地利用額 9.68 USD", "card_1", 1, false},
                                 {1, 20251000, -480.0, "カフェ", "card_1", 0, true}}));
}

// Statements of several layouts, cut into parts at day boundaries with overlapping periods (as
// a download for a later period repeats the last days of the one before), each part keeping the
// lines above the rows. Merged with the rule, the parts give back the statement, the lines above
// its rows once.
struct Layout {
    std::string head;  // lines above the rows, the column names last
    // Whether rows are known by all their cells (the header, the first record, names no date
    // column): the parts then write their amounts alike, as one bank's downloads do.
    bool known_by_cells;
    std::string (*line)(int day, const std::string& shop, int amount, bool separators);
};

std::string with_separators(int amount, bool separators) {
    std::string digits = std::to_string(amount);
    if (!separators || amount < 1000) {
        return digits;
    }
    return "\"" + digits.substr(0, digits.size() - 3) + "," + digits.substr(digits.size() - 3) +
           "\"";
}

const Layout LAYOUTS[] = {
    {"日付,摘要,お支払金額,お預り金額\n", false,
     [](int day, const std::string& shop, int amount, bool separators) {
         const std::string date =
             "2026/" + std::to_string(1 + day / 28) + "/" + std::to_string(1 + day % 28);
         const std::string money = with_separators(amount < 0 ? -amount : amount, separators);
         return date + "," + shop + "," + (amount < 0 ? "," + money : money + ",") + "\n";
     }},
    {"カード名称,みなとカード\nお客様番号,1234\n利用日,利用店名,利用者,支払区分,利用金額,"
     "支払総額\n",
     true,
     [](int day, const std::string& shop, int amount, bool separators) {
         return "2026年" + std::to_string(1 + day / 28) + "月" + std::to_string(1 + day % 28) +
                "日," + shop + ",本人,1回," + with_separators(amount, separators) + "," +
                with_separators(amount, separators) + "\n";
     }},
    {"取引日,内容,金額\n", false,
     [](int day, const std::string& shop, int amount, bool separators) {
         return "R8." + std::to_string(1 + day / 28) + "." + std::to_string(1 + day % 28) + "," +
                shop + "," + with_separators(amount, separators) + "\n";
     }},
};

TEST(Dedupe, OverlappingPartsGiveBackTheStatement) {
    const char* const shops[] = {"カフェ", "グリーンマート　北町店", "みなと交通"};
    const int amounts[] = {150, 1200, 12800, -50000};
    std::mt19937 random(20260105);
    std::size_t held_back = 0;       // rows of overlaps, over all rounds
    std::size_t same_day_twins = 0;  // identical rows of one day in a statement
    for (std::size_t round = 0; round < 60; ++round) {
        const Layout& layout = LAYOUTS[round % std::size(LAYOUTS)];
        SCOPED_TRACE("round " + std::to_string(round));
        // Days 0..days-1, 0 to 4 rows a day from few shops and amounts, so that identical rows
        // on one day are common.
        const int days = 5 + static_cast<int>(random() % 40);
        struct Line {
            int day, shop, amount;
        };
        std::vector<Line> lines;
        std::vector<std::size_t> first_of_day;
        for (int day = 0; day < days; ++day) {
            first_of_day.push_back(lines.size());
            for (int n = static_cast<int>(random() % 5); n > 0; --n) {
                lines.push_back(
                    {day, static_cast<int>(random() % 3), amounts[random() % std::size(amounts)]});
            }
        }
        first_of_day.push_back(lines.size());
        for (std::size_t k = 1; k < lines.size(); ++k) {
            for (std::size_t j = first_of_day[static_cast<std::size_t>(lines[k].day)]; j < k; ++j) {
                if (lines[j].shop == lines[k].shop && lines[j].amount == lines[k].amount) {
                    ++same_day_twins;
                    break;
                }
            }
        }

        // Parts: cut days b_1 < b_2 < ...; part i runs from some day after part i-1's start up to
        // its own end b_{i+1}.
        std::vector<int> cuts = {0};
        while (cuts.back() < days) {
            cuts.push_back(std::min(days, cuts.back() + 1 + static_cast<int>(random() % 15)));
        }
        std::vector<std::pair<int, int>> periods;  // [first day, end day)
        for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
            const int earliest = i == 0 ? 0 : periods.back().first + 1;
            const int span = cuts[i] - earliest + 1;
            const int first =
                cuts[i] - static_cast<int>(random() % static_cast<unsigned>(std::max(1, span)));
            periods.push_back({std::max(earliest, first), cuts[i + 1]});
        }

        auto text_of = [&](std::size_t from, std::size_t to, bool separators) {
            std::string text = layout.head;
            for (std::size_t k = from; k < to; ++k) {
                text +=
                    layout.line(lines[k].day, shops[lines[k].shop], lines[k].amount, separators);
            }
            return text;
        };
        const Dataset whole = imported(text_of(0, lines.size(), true));
        std::vector<Named> parts;
        for (std::size_t i = 0; i < periods.size(); ++i) {
            const bool separators = layout.known_by_cells || random() % 2 == 0;
            std::string text =
                text_of(first_of_day[static_cast<std::size_t>(periods[i].first)],
                        first_of_day[static_cast<std::size_t>(periods[i].second)], separators);
            if (random() % 2 == 0) {
                text = to_cp932(text);
            }
            parts.push_back({"stmt_" + std::string(1, static_cast<char>('a' + i)), imported(text)});
        }

        const DedupeResult result = dedupe(parts);
        held_back += result.held_back.size();
        std::vector<Row> kept_rows;
        for (std::size_t p = 0; p < parts.size(); ++p) {
            const RowStore& rows = parts[p].dataset.data;
            for (std::size_t r = 0; r < rows.size(); ++r) {
                if (result.kept[p][r] != 0) {
                    kept_rows.push_back(rows[r].to_row());
                }
            }
        }
        const std::vector<Row> expected = whole.data.to_rows();
        // Amounts may be written with or without separators in a part: compare without them.
        auto plain = [](std::vector<Row> rows) {
            for (Row& row : rows) {
                for (std::string& cell : row) {
                    std::erase(cell, ',');
                }
            }
            return rows;
        };
        ASSERT_EQ(plain(kept_rows), plain(expected));
    }
    EXPECT_GT(held_back, 100u);
    EXPECT_GT(same_day_twins, 20u);
}

TEST(Dedupe, MergedSheetLeavesTheHeldBackRowsOut) {
    DatasetMap datasets;
    datasets.set("card_1", imported("利用日,利用店名,10月 利用金額\n2026/01/05,カフェ,150\n"));
    datasets.set("card_2", imported("利用日,利用店名,11月 利用金額\n2026/01/05,カフェ,150\n"
                                    "2026/01/06,本屋,980\n"));
    const std::vector<std::string> names = {"card_1", "card_2"};
    const std::vector<DedupeInput> inputs = {{"card_1", &datasets.at("card_1")},
                                             {"card_2", &datasets.at("card_2")}};
    const DedupeResult result = dedupe_rows(inputs, RULES, KEYWORDS);
    const Dataset merged = merge_datasets(datasets, names, "", result.kept);
    EXPECT_EQ(merged.headers, (Row{"ソースファイル", "利用日", "利用店名", "利用金額"}));
    // A kept row names the first dataset that holds it.
    EXPECT_EQ(merged.data, (RowStore{{"card_1", "2026/01/05", "カフェ", "150"},
                                     {"card_2", "2026/01/06", "本屋", "980"}}));
}

TEST(Dedupe, RowsAnImportFindsAlreadyPresent) {
    const std::string header = "利用日,利用店名,利用金額\n";
    DatasetMap datasets;
    datasets.set("card_1", imported(header + "2026/01/05,カフェ,150\n2026/01/06,本屋,980\n"));
    datasets.set("_統合ビュー", imported(header + "2026/01/07,駅前食堂,700\n"));
    datasets.set("bank_1", imported(header + "2026/01/07,駅前食堂,700\n"));
    datasets.set("card_2", imported(header + "2026/01/06,本屋,980\n2026/01/07,駅前食堂,700\n"
                                             "2026/01/05,カフェ,150\n2026/01/05,カフェ,150\n"));
    EXPECT_EQ(rows_already_present(datasets, "card_2", RULES, KEYWORDS), 2u);
    EXPECT_EQ(rows_already_present(datasets, "card_1", RULES, KEYWORDS), 2u);
    EXPECT_EQ(rows_already_present(datasets, "bank_1", RULES, KEYWORDS), 0u);
    EXPECT_EQ(rows_already_present(datasets, "missing", RULES, KEYWORDS), 0u);
    EXPECT_EQ(rows_already_present_note(2), "2行は読み込み済みのデータセットにもあります");

    // Which rows, and where they are held: card_1 is taken first, then bank_1 (another company)
    // is passed over; of the two coffees, card_1 holds one.
    EXPECT_EQ(present_rows(datasets, "card_2", RULES, KEYWORDS),
              (std::vector<PresentRow>{{0, 20260106, -980.0, "本屋", "card_1", 1},
                                       {2, 20260105, -150.0, "カフェ", "card_1", 0}}));
    EXPECT_TRUE(present_rows(datasets, "bank_1", RULES, KEYWORDS).empty());
}

// The records of a file as its bytes, each with its line end (the fixtures hold no quoted line
// end).
std::vector<std::string> lines_of(const std::string& bytes) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < bytes.size();) {
        std::size_t end = bytes.find('\n', start);
        end = end == std::string::npos ? bytes.size() : end + 1;
        lines.push_back(bytes.substr(start, end - start));
        start = end;
    }
    return lines;
}

// Statements in the layouts banks and card companies publish (preambles, header-less blocks,
// continuation lines, section headings, footers, dates the reader does not take), each cut at
// every pair of lines into two overlapping downloads that both open with the statement's lines
// above its rows. Merged with the rule, the two give back the statement line for line.
TEST(Dedupe, RealLayoutsCutAndMergedComeBackWhole) {
    const struct {
        const char* file;
        std::size_t head;  // the lines every download of the statement opens with
    } layouts[] = {
        {"rakuten_card.csv", 1}, {"mufg_nicos_card.csv", 2}, {"jcb_card.csv", 6},
        {"aeon_card.csv", 8},    {"smbc_card_vpass.csv", 1}, {"mizuho_bank.csv", 11},
        {"epos_card.csv", 2},    {"saison_card.csv", 5},
    };
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.file);
        std::ifstream in(std::filesystem::path(TORVANE_TEST_DATA) / "layouts" / layout.file,
                         std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        ASSERT_FALSE(bytes.empty());
        const std::vector<std::string> lines = lines_of(bytes);
        const std::vector<Row> whole = imported(bytes).data.to_rows();
        auto joined = [&](std::size_t from, std::size_t to) {
            std::string text;
            for (std::size_t k = from; k < to; ++k) {
                text += lines[k];
            }
            return text;
        };
        const std::string head = joined(0, layout.head);
        // The first download ends before line `end`; the second takes up again from line
        // `start`, at most as far back as the first one's end.
        for (std::size_t end = layout.head + 1; end <= lines.size(); ++end) {
            for (std::size_t start = layout.head; start <= end && start < lines.size(); ++start) {
                SCOPED_TRACE("lines up to " + std::to_string(end) + ", then from " +
                             std::to_string(start));
                const std::vector<Named> parts = {
                    {"card_1", imported(joined(0, end))},
                    {"card_2", imported(head + joined(start, lines.size()))}};
                const DedupeResult result = dedupe(parts);
                std::vector<Row> kept;
                for (std::size_t p = 0; p < parts.size(); ++p) {
                    for (std::size_t r = 0; r < parts[p].dataset.data.size(); ++r) {
                        if (result.kept[p][r] != 0) {
                            kept.push_back(parts[p].dataset.data[r].to_row());
                        }
                    }
                }
                ASSERT_EQ(kept, whole);
            }
        }
    }
}

// With the layout table, a card statement's keys take the purchase amount its layout names, not
// the instalment count that the payment keyword 支払 would also find: two purchases of one shop
// on one day, one in each statement, stay two, and a repeated one counts once.
TEST(Dedupe, AKnownLayoutKeysRowsByItsPurchaseAmount) {
    Rules rules;
    std::ostringstream console;
    rules.layouts = load_layout_table(
        std::filesystem::path(TORVANE_TEST_DATA).parent_path().parent_path() / "defaults", console);
    ASSERT_FALSE(rules.layouts.empty());
    const std::string header =
        "確定情報,お支払日,ご利用店名（海外ご利用店名／海外都市名）,ご利用日,支払回数,何回目,"
        "ご利用金額（円）,現地通貨額・通貨名称・換算レート\n";
    const std::string first = "確定,2025年10月10日,カフェ,2025年8月19日,　１,,480,\n";
    const std::string second = "確定,2025年10月10日,カフェ,2025年8月19日,　１,,\"1,200\",\n";
    const std::vector<Named> parts = {{"card_1", imported(header + first)},
                                      {"card_2", imported(header + second)},
                                      {"card_3", imported(header + first)}};
    EXPECT_EQ(dedupe(parts, rules).kept, (std::vector<std::vector<std::uint8_t>>{{1}, {1}, {0}}));
    const std::vector<std::optional<RowKey>> keys =
        row_keys(imported(header + first + second), "card_1", rules, KEYWORDS);
    ASSERT_EQ(keys.size(), 2u);
    ASSERT_TRUE(keys[0] && keys[1]);
    EXPECT_EQ(keys[0]->amount, -480.0);
    EXPECT_EQ(keys[1]->amount, -1200.0);
}

}  // namespace
}  // namespace torvane
