#include "core/export/dedupe.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/datasets/csv_import.h"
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

DedupeResult dedupe(const std::vector<Named>& datasets) {
    std::vector<DedupeInput> inputs;
    for (const Named& one : datasets) {
        inputs.push_back({one.name, &one.dataset});
    }
    return dedupe_rows(inputs, RULES, KEYWORDS);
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
    EXPECT_EQ(result.kept,
              (std::vector<std::vector<std::uint8_t>>{{1, 1, 1}, {0, 0, 1, 0, 1}, {0, 1}, {1}}));
    const std::vector<HeldBackRow> held = {
        {{1, 0}, {0, 0}, 20260105, -150.0, "カフェ"},
        {{1, 1}, {0, 1}, 20260105, -150.0, "カフェ"},
        {{1, 3}, {0, 2}, 20260106, -1200.0, "本屋"},
        {{2, 0}, {0, 0}, 20260105, -150.0, "カフェ"},
    };
    EXPECT_EQ(result.held_back, held);
    EXPECT_EQ(result.holders({0, 0}), (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(result.holders({1, 2}), (std::vector<std::uint32_t>{1}));

    std::vector<DedupeInput> inputs;
    for (const Named& one : datasets) {
        inputs.push_back({one.name, &one.dataset});
    }
    CsvStringWriter report;
    write_dedupe_report(result, inputs, report);
    EXPECT_EQ(report.bytes(),
              "\xEF\xBB\xBF"
              "ファイル,行,日付,金額,店名,重複先ファイル,重複先の行\r\n"
              "card_2,1,2026-01-05,-150,カフェ,card_1,1\r\n"
              "card_2,2,2026-01-05,-150,カフェ,card_1,2\r\n"
              "card_2,4,2026-01-06,-1200,本屋,card_1,3\r\n"
              "card_3,1,2026-01-05,-150,カフェ,card_1,1\r\n");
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
    // The subtotal line has no date: it is kept from both.
    EXPECT_EQ(result.kept, (std::vector<std::vector<std::uint8_t>>{{1, 1, 1, 1}, {0, 0, 0, 1}}));
}

TEST(Dedupe, AHeaderBelowLinesAboutTheAccount) {
    const std::string head =
        "カード名称,みなとカード\n"
        "ご利用期間,2026/01/01〜2026/01/31\n"
        "利用日,利用店名,利用金額\n";
    const std::vector<Named> datasets = {
        {"minato_1", imported(head + "2026/01/05,カフェ,150\n2026/01/06,本屋,980\n")},
        {"minato_2", imported(head + "2026/01/06,本屋,980\n2026/01/07,駅前食堂,700\n")}};
    const DedupeResult result = dedupe(datasets);
    EXPECT_EQ(result.kept, (std::vector<std::vector<std::uint8_t>>{{1, 1, 1, 1}, {1, 1, 0, 1}}));
}

// Statements of several layouts, cut into parts at day boundaries with overlapping periods (as
// a download for a later period repeats the last days of the one before), each part keeping the
// lines above the rows. Merged with the rule, the parts give back the statement's rows.
struct Layout {
    std::string head;  // lines above the rows, the column names last
    std::size_t head_records;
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
    {"日付,摘要,お支払金額,お預り金額\n", 0,
     [](int day, const std::string& shop, int amount, bool separators) {
         const std::string date =
             "2026/" + std::to_string(1 + day / 28) + "/" + std::to_string(1 + day % 28);
         const std::string money = with_separators(amount < 0 ? -amount : amount, separators);
         return date + "," + shop + "," + (amount < 0 ? "," + money : money + ",") + "\n";
     }},
    {"カード名称,みなとカード\nお客様番号,1234\n利用日,利用店名,利用者,支払区分,利用金額,"
     "支払総額\n",
     2,
     [](int day, const std::string& shop, int amount, bool separators) {
         return "2026年" + std::to_string(1 + day / 28) + "月" + std::to_string(1 + day % 28) +
                "日," + shop + ",本人,1回," + with_separators(amount, separators) + "," +
                with_separators(amount, separators) + "\n";
     }},
    {"取引日,内容,金額\n", 0,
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
            std::string text = text_of(first_of_day[static_cast<std::size_t>(periods[i].first)],
                                       first_of_day[static_cast<std::size_t>(periods[i].second)],
                                       random() % 2 == 0);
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
                if (r < layout.head_records) {
                    EXPECT_EQ(result.kept[p][r], 1) << "the lines above the rows have no key";
                } else if (result.kept[p][r] != 0) {
                    kept_rows.push_back(rows[r].to_row());
                }
            }
        }
        std::vector<Row> expected;
        for (std::size_t r = layout.head_records; r < whole.data.size(); ++r) {
            expected.push_back(whole.data[r].to_row());
        }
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
    EXPECT_EQ(merged.data, (RowStore{{"card_1", "2026/01/05", "カフェ", "150"},
                                     {"card_2", "2026/01/06", "本屋", "980"}}));

    // The source column may list every dataset that holds a kept row.
    const Dataset listed =
        merge_datasets(datasets, names, "", result.kept, source_texts(result, inputs));
    EXPECT_EQ(listed.data, (RowStore{{"card_1, card_2", "2026/01/05", "カフェ", "150"},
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

}  // namespace
}  // namespace torvane
