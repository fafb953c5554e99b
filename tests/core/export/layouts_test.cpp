// The layout table: the starter table read against real banks' and card companies' layouts
// (invented data), the amounts as statements write them, the patterns, and the file's problems.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "core/datasets/import_statement.h"
#include "core/datasets/layouts.h"
#include "core/datasets/project_file.h"
#include "core/dates/row_dates.h"
#include "core/export/months.h"
#include "core/export/statement_reading.h"
#include "core/export/summary.h"
#include "core/rules/classify.h"
#include "core/rules/keyword_files.h"
#include "core/text/files.h"

namespace torvane {
namespace {

// Joins the fixture name onto the layouts subfolder of the test data folder named by
// TORVANE_TEST_DATA.
std::filesystem::path layout_fixture(const std::string& name) {
    return std::filesystem::path(TORVANE_TEST_DATA) / "layouts" / name;
}

// Two folders above the test data folder sits defaults, which holds the starter layout table and
// keyword files. If that folder tree changes, every test that loads the starter files reads the
// wrong place.
std::filesystem::path starter_folder() {
    return std::filesystem::path(TORVANE_TEST_DATA).parent_path().parent_path() / "defaults";
}

// Money out and in over all accounts of one summary, so that each fixture can be checked against
// two hand-read figures.
struct Totals {
    double out = 0.0;
    double in = 0.0;
};

// On a SummaryWarning it records a non-fatal failure with the warning text and returns zeros. The
// caller's loop then goes on to the next fixture, and the totals checks fail as well. Otherwise it
// adds each account's expense into out and its income into in.
Totals summary_totals(const Dataset& dataset, const Rules& rules) {
    auto result = summarize(dataset, rules);
    if (const auto* warning = std::get_if<SummaryWarning>(&result)) {
        ADD_FAILURE() << warning->text;
        return {};
    }
    Totals totals;
    for (const auto& [account, sums] : std::get<Summary>(result).totals) {
        totals.out += sums.expense;
        totals.in += sums.income;
    }
    return totals;
}

// Reads the fixture with the given table and a computed fingerprint. When keep is given, it copies
// the found layout name and preamble into it, because the Dataset built here has no place for
// them. The Dataset's third member is left empty.
Dataset import_with(const std::string& file, const LayoutTable& layouts, ImportedTable* keep) {
    ImportedTable table = read_statement(layout_fixture(file), Fingerprint::Compute, &layouts);
    if (keep != nullptr) {
        keep->layout = table.layout;
        keep->preamble = table.preamble;
    }
    return Dataset{std::move(table.headers), std::move(table.data), "", std::move(table.hash)};
}

// Each figure was read off the statement by hand: the transactions, money out and in (refunds
// and cancellations as money in), the shop-name column and the date column(s).
struct LayoutCase {
    const char* file;
    std::size_t rows;
    double out;
    double in;
    const char* shop;
    const char* date;
    std::size_t preamble;  // lines above the header line
};

// A preamble of 0 means the header is the fixture's first line. A date written as three headers
// joined by + means the date is split over year, month and day columns. An in of 0 means the
// statement holds no money in at all.
const LayoutCase LAYOUT_CASES[] = {
    {"aeon_bank.csv", 5, 59390, 210002, "お取引内容", "日付", 0},
    {"aeon_card.csv", 6, 17560, 270, "ご利用先", "ご利用日", 7},
    {"amazon_mastercard_vpass.csv", 4, 6816, 3456, "利用店名", "利用日", 0},
    {"amex_card.csv", 5, 21382, 1431, "ご利用内容", "ご利用日", 0},
    {"epos_card.csv", 6, 42130, 1210, "ご利用場所", "ご利用年月日", 1},
    {"gmo_aozora_bank.csv", 5, 7893, 20003, "摘要", "日付", 0},
    {"ja_bank.csv", 5, 10050, 180001, "摘要", "取扱日付", 0},
    {"jcb_card.csv", 6, 18989, 3623, "ご利用先など", "ご利用日", 5},
    {"mizuho_bank.csv", 6, 18900, 231500, "お取引内容", "日付", 7},
    {"mobile_suica.csv", 5, 990, 3000, "利用場所", "月日", 0},
    {"mufg_bank.csv", 7, 15657, 216203, "摘要内容", "日付", 0},
    {"mufg_bank_unquoted.csv", 5, 25130, 180020, "摘要内容", "日付", 0},
    {"mufg_nicos_card.csv", 5, 25587, 0, "ご利用店名（海外ご利用店名／海外都市名）", "ご利用日", 0},
    {"orico_card.csv", 4, 9214, 0, "ご利用先など", "ご利用日", 3},
    {"paypay_bank.csv", 5, 52780, 180780, "摘要", "操作日(年)+操作日(月)+操作日(日)", 0},
    {"paypay_card.csv", 5, 10712, 1210, "利用店名・商品名", "利用日/キャンセル日", 0},
    {"paypay_wallet.csv", 7, 4060, 8006, "取引先", "取引日", 0},
    {"rakuten_bank.csv", 6, 36080, 206102, "入出金内容", "取引日", 0},
    {"rakuten_card.csv", 6, 12588, 1280, "利用店名・商品名", "利用日", 0},
    {"rakuten_card_v2023.csv", 5, 45160, 0, "利用店名・商品名", "利用日", 0},
    {"rakuten_card_v2026.csv", 5, 7240, 1210, "利用店名・商品名", "利用日", 0},
    {"saison_card.csv", 6, 13240, 1210, "ご利用店名及び商品名", "利用日", 3},
    {"sbi_sumishin_bank.csv", 6, 36370, 230001, "内容", "日付", 0},
    {"shinkin_sugamo.csv", 4, 5220, 49219, "摘要", "日付", 2},
    {"shinsei_bank.csv", 5, 43399, 88110, "摘要", "取引日", 0},
    {"smbc_bank.csv", 6, 65010, 251200, "お取り扱い内容", "年月日", 0},
    {"smbc_bank_6col.csv", 5, 38220, 198002, "お取り扱い内容", "年月日", 0},
    {"smbc_card_vpass.csv", 6, 12855, 1320, "利用店名", "利用日", 0},
    {"smbc_card_vpass_unconfirmed.csv", 5, 12937, 0, "利用店名", "利用日", 0},
    {"view_card.csv", 5, 11904, 1000, "ご利用箇所", "ご利用年月日", 4},
    {"yucho_bank.csv", 6, 9405, 120405, "詳細２", "取引日", 3},
    {"zengin13_kyoto_bank.csv", 5, 55431, 300005, "摘要", "勘定日", 0},
};

// The month grid (and so months, kessan and summary --dedupe) reads a statement of a known layout
// as the summary does: the same accounts in the same order with the same totals, and every
// month's figures adding up to them.
TEST(LayoutTable, MonthsAddUpToTheSummaryOfEveryLayout) {
    std::ostringstream console;
    Rules rules;
    // The console stream only gathers what the loader reports; this test does not check it.
    rules.layouts = load_layout_table(starter_folder(), console);
    // Only a few keywords are set, so most shops fall into the unclassified account. That account
    // is still compared below like any other.
    rules.kamoku_data.set("食費", {"カフェ", "ミドリヤ", "スーパー"});
    rules.kamoku_data.set("給与", {"給与", "キュウヨ"});
    rules.types.set("給与", "income");
    const Classifier classifier(rules.kamoku_data);
    for (const LayoutCase& c : LAYOUT_CASES) {
        SCOPED_TRACE(c.file);
        const Dataset dataset = import_with(c.file, rules.layouts, nullptr);
        auto summary = summarize(dataset, rules);
        ASSERT_TRUE(std::holds_alternative<Summary>(summary));
        const Summary& expected = std::get<Summary>(summary);
        // The month grid must give the same totals as summarize for the same dataset. It is handed
        // under the name statement with the default date keywords.
        auto grid =
            year_totals({{"statement", &dataset}}, rules, classifier, &DATE_KEYWORDS_DEFAULT);
        ASSERT_TRUE(std::holds_alternative<YearTotals>(grid));
        const YearTotals& totals = std::get<YearTotals>(grid);
        // Entries are compared by index, so the grid must keep the summary's account order, not
        // only the same set of accounts.
        ASSERT_EQ(totals.summary.totals.size(), expected.totals.size());
        for (std::size_t i = 0; i < expected.totals.size(); ++i) {
            const auto& [account, sums] = expected.totals.entry(i);
            const auto& [grid_account, grid_sums] = totals.summary.totals.entry(i);
            EXPECT_EQ(grid_account, account);
            EXPECT_EQ(grid_sums.expense, sums.expense) << account;
            EXPECT_EQ(grid_sums.income, sums.income) << account;
            double out = 0.0;
            double in = 0.0;
            // by_month[i] belongs to the same account as entry i. Adding every one of its month
            // entries must give that account's total exactly: EXPECT_EQ on doubles allows no
            // tolerance.
            for (const AccountTotals& month : totals.by_month[i]) {
                out += month.expense;
                in += month.income;
            }
            EXPECT_EQ(out, sums.expense) << account;
            EXPECT_EQ(in, sums.income) << account;
        }
    }
}

TEST(LayoutTable, StarterTableReadsEveryLayoutRight) {
    std::ostringstream console;
    Rules rules;
    rules.layouts = load_layout_table(starter_folder(), console);
    // A single problem in the starter table stops the test, with the console output shown, before
    // any fixture is read.
    ASSERT_TRUE(rules.layouts.problems.empty()) << console.str();
    for (const LayoutCase& c : LAYOUT_CASES) {
        SCOPED_TRACE(c.file);
        ImportedTable found;
        const Dataset dataset = import_with(c.file, rules.layouts, &found);
        // The headers have already been put in place by the import. recognise_layout must still
        // name a layout for them, or the layout's columns below could not be used.
        std::optional<LayoutColumns> layout = recognise_layout(dataset.headers, rules.layouts);
        ASSERT_TRUE(layout.has_value());
        EXPECT_EQ(found.preamble.size(), c.preamble);
        const StatementReading reading = describe_reading(dataset, rules);
        EXPECT_EQ(reading.transactions, c.rows);
        EXPECT_EQ(reading.shop_column, c.shop);
        EXPECT_TRUE(reading.unreadable_rows.empty());
        std::string date;
        // The layout's date columns are joined with + in layout order. Example: three split
        // columns give 操作日(年)+操作日(月)+操作日(日), which must equal the case's date text.
        for (std::size_t column : layout->date) {
            date += (date.empty() ? "" : "+") + dataset.headers[column];
        }
        EXPECT_EQ(date, c.date);
        // Once the header is in place, the months and the overlap key find the same date
        // column(s) by the date keywords.
        const DateColumns by_keywords = find_date_columns(dataset.headers, DATE_KEYWORDS_DEFAULT);
        // One date column must be found by the keywords as a Single column at the same index.
        // Otherwise exactly three are required, and the keywords must find them as Split, in year,
        // month, day order.
        if (layout->date.size() == 1) {
            EXPECT_EQ(by_keywords.kind, DateColumns::Kind::Single);
            EXPECT_EQ(by_keywords.date, layout->date.front());
        } else {
            ASSERT_EQ(layout->date.size(), 3u);
            EXPECT_EQ(by_keywords.kind, DateColumns::Kind::Split);
            EXPECT_EQ(by_keywords.year, layout->date[0]);
            EXPECT_EQ(by_keywords.month, layout->date[1]);
            EXPECT_EQ(by_keywords.day, layout->date[2]);
        }
        const Totals totals = summary_totals(dataset, rules);
        EXPECT_EQ(totals.out, c.out);
        EXPECT_EQ(totals.in, c.in);
    }
}

// Without a layout table nothing is moved: the first line is the header, as before.
TEST(LayoutTable, WithoutTableTheFirstLineStaysTheHeader) {
    // A default LayoutTable holds no layouts, so the fixture that has a five-line preamble is read
    // with its first line as the header.
    const LayoutTable none;
    ImportedTable found;
    const Dataset plain = import_with("jcb_card.csv", none, &found);
    EXPECT_TRUE(found.layout.empty());
    EXPECT_TRUE(found.preamble.empty());
    // Reading without any table argument must give the same headers and hash, so passing an empty
    // table changes neither.
    const ImportedTable before = read_statement(layout_fixture("jcb_card.csv"));
    EXPECT_EQ(plain.headers, before.headers);
    EXPECT_EQ(plain.hash, before.hash);
}

// The starter keyword files alone, without the layout table, read every bank's statement right.
TEST(LayoutTable, StarterKeywordFilesReadTheBanksOnTheirOwn) {
    std::ostringstream console;
    Rules rules;
    // Only the starter shop and totalling keywords are loaded; rules.layouts stays empty for this
    // whole test.
    rules.shop_keywords = load_shop_keywords(starter_folder(), console).shop_keywords;
    TotallingKeywordsResult totalling = load_totalling_keywords(starter_folder(), console);
    rules.payment_keywords = totalling.payment_keywords;
    rules.income_keywords = totalling.income_keywords;
    // The built-in 支払 would take 支払回数, お支払日 and 支払総額 too.
    ASSERT_EQ(std::count(rules.payment_keywords.begin(), rules.payment_keywords.end(), "支払"), 0);
    const LayoutTable none;
    for (const LayoutCase& c : LAYOUT_CASES) {
        const std::string file = c.file;
        // The banks whose statements start with their header line, sign nothing and write plain
        // numbers: the keywords cannot move a header, split a signed column or read "\7,000".
        if (file.find("_bank") == std::string::npos || file == "rakuten_bank.csv" ||
            file == "ja_bank.csv" || c.preamble > 0) {
            continue;
        }
        SCOPED_TRACE(file);
        const Dataset dataset = import_with(file, none, nullptr);
        const Totals totals = summary_totals(dataset, rules);
        EXPECT_EQ(totals.out, c.out);
        EXPECT_EQ(totals.in, c.in);
        EXPECT_EQ(describe_reading(dataset, rules).shop_column, c.shop);
    }
}

// The preamble travels with the dataset through the project file, as an optional member: a
// dataset without one is written as before.
TEST(LayoutTable, PreambleKeptInTheProjectFile) {
    std::ostringstream console;
    const LayoutTable layouts = load_layout_table(starter_folder(), console);
    Workspace workspace;
    const Clock clock = fixed_clock(TimePoint{std::chrono::seconds{1767225600}});
    // One fixture has a three-line preamble and the other has none. The fixed clock keeps the
    // stored output the same on every run.
    for (const char* file : {"yucho_bank.csv", "smbc_bank.csv"}) {
        store_statement(workspace, layout_fixture(file),
                        read_statement(layout_fixture(file), Fingerprint::Compute, &layouts),
                        clock);
    }
    const std::string text = project_json(workspace.datasets, "2026-01-01T00:00:00");
    // find equal to rfind means the member occurs at most once, so the dataset without a preamble
    // writes none. The next check proves that the one occurrence exists.
    EXPECT_EQ(text.find("\"preamble\""), text.rfind("\"preamble\""));
    // The exact indentation is pinned: the preamble follows a string member, and each preamble
    // line is written as its own array of cells.
    EXPECT_NE(text.find("\",\n      \"preamble\": [\n        [\n          \"お客さま口座情報\"\n"
                        "        ],\n        [\n          \"現在高：\",\n"),
              std::string::npos)
        << text;
    const DatasetMap read = parse_project(text);
    const std::vector<Row> expected = {
        {"お客さま口座情報"}, {"現在高：", "411,060", "円", ""}, {"明細件数：6"}};
    EXPECT_EQ(dataset_preamble(read.at("yucho_bank")), expected);
    EXPECT_TRUE(dataset_preamble(read.at("smbc_bank")).empty());
    // A dataset without a preamble must come back with no extra members, so the missing member is
    // not carried along as unknown data.
    EXPECT_TRUE(read.at("smbc_bank").extra_members.empty());
    // Writing the parsed map again must reproduce the text byte for byte.
    EXPECT_EQ(project_json(read, "2026-01-01T00:00:00"), text);
}

TEST(LayoutTable, AmountsAsStatementsWriteThem) {
    struct Case {
        const char* cell;
        AmountCell::Kind kind;
        double value;
    };
    // Blank, all-space and a lone dash are Empty. Yen signs, a backslash and a trailing 円 are
    // dropped. ▲, △, round brackets of either width, a trailing minus and U+2212 all make the
    // value negative. The minus may sit before or after the currency sign. Full-width digits and
    // commas and leading zeros are read. Letters, inf and a currency word are Unreadable.
    const Case cases[] = {
        {"", AmountCell::Kind::Empty, 0},
        {"  ", AmountCell::Kind::Empty, 0},
        {"-", AmountCell::Kind::Empty, 0},
        {"1,280", AmountCell::Kind::Number, 1280},
        {"\\7,000", AmountCell::Kind::Number, 7000},
        {"¥1000", AmountCell::Kind::Number, 1000},
        {"￥1,000", AmountCell::Kind::Number, 1000},
        {"1,000円", AmountCell::Kind::Number, 1000},
        {"▲500", AmountCell::Kind::Number, -500},
        {"△500", AmountCell::Kind::Number, -500},
        {"(700)", AmountCell::Kind::Number, -700},
        {"（700）", AmountCell::Kind::Number, -700},
        {"500-", AmountCell::Kind::Number, -500},
        {"\u2212500", AmountCell::Kind::Number, -500},
        {"-\\1,431", AmountCell::Kind::Number, -1431},
        {"\\-1,431", AmountCell::Kind::Number, -1431},
        {"１，２００", AmountCell::Kind::Number, 1200},
        {"0000012030", AmountCell::Kind::Number, 12030},
        {"abc", AmountCell::Kind::Unreadable, 0},
        {"1,2x", AmountCell::Kind::Unreadable, 0},
        {"inf", AmountCell::Kind::Unreadable, 0},
        {"9.68 USD", AmountCell::Kind::Unreadable, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        AmountCell read = read_amount_cell(c.cell);
        EXPECT_EQ(read.kind, c.kind);
        // The value is compared exactly, and must be 0 whenever the kind is Empty or Unreadable.
        EXPECT_EQ(read.value, c.value);
    }
}

TEST(LayoutTable, Patterns) {
    struct Case {
        const char* pattern;
        const char* text;
        bool digits;
        bool matches;
    };
    // * matches any run of characters, the empty run included, as in 様, against *様,. ? matches
    // exactly one character, and one multibyte character counts as one. # matches a single digit
    // only when digits is true; with digits false, ####- is matched literally. a*b*c fails when
    // the text lacks the final c.
    const Case cases[] = {
        {"*月支払金額", "10月支払金額", false, true},
        {"*月支払金額", "支払金額", false, false},
        {"*様,", "様,", false, true},
        {"####-*", "4980-00**-****-****", true, true},
        {"####-*", "498a-00", true, false},
        {"####-*", "####-", false, true},
        {"'##/##", "'25/10", true, true},
        {"?", "様", false, true},
        {"?", "", false, false},
        {"", "", false, true},
        {"a*b*c", "axxbyyc", false, true},
        {"a*b*c", "axxbyy", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " / " + c.text);
        EXPECT_EQ(layout_pattern_matches(c.pattern, c.text, c.digits), c.matches);
    }
}

TEST(LayoutTable, ProblemsOfTheFile) {
    const LayoutTable table = parse_layout_text(
        "店名=摘要\n"
        "[良い]\n見出し=日付,摘要,金額\n店名=摘要\n支出=金額\n"
        "[見出しがない]\n支出=金額\n"
        "[列がない]\n見出し=日付,摘要\n支出=金額\n"
        "[形がない]\n見出しなし=日付,金額\n支出=金額\n"
        "[お金がない]\n見出し=日付\n"
        "[知らない]\n見出し=日付,金額\n支出=金額\n色=赤\n符号=逆\n除外=日付\n");
    // Each faulty section is dropped whole, but 知らない survives its three bad lines. Problems there
    // are reported, and the layout is still kept.
    ASSERT_EQ(table.layouts.size(), 2u);
    EXPECT_EQ(table.layouts[0].name, "良い");
    EXPECT_EQ(table.layouts[1].name, "知らない");
    std::vector<std::size_t> lines;
    for (const auto& problem : table.problems) {
        lines.push_back(problem.line);
    }
    // Section-level problems are reported at the section's bracket line, not at the line that is
    // missing or wrong.
    EXPECT_EQ(lines, (std::vector<std::size_t>{1, 6, 8, 11, 14, 19, 20, 21}));
}

// A header line found below the top: the lines above it are the preamble; a header-less file
// gets the layout's header; a header on line 1 changes nothing.
TEST(LayoutTable, HeaderPlacedByTheTable) {
    // カード is found by its header line. 見出しなし has no header line and is recognised by the shape of
    // its first row: a date of four, two and two digits, then any two cells.
    const LayoutTable table = parse_layout_text(
        "[カード]\n見出し=日付,店,金額\n店名=店\n支出=金額\n"
        "[見出しなし]\n見出しなし=日付,店,金額\n形=####/##/##,*,*\n支出=金額\n");
    ASSERT_TRUE(table.problems.empty());
    struct Case {
        Row headers;
        std::vector<Row> data;
        std::optional<std::string> layout;
        Row headers_after;
        std::size_t rows_after;
        std::size_t preamble;
    };
    const std::vector<Case> cases = {
        {{"会員", "x"},
         {{"日付", "店", "金額"}, {"2025/01/02", "A", "1"}},
         "カード",
         {"日付", "店", "金額"},
         1,
         1},
        {{"日付", "店", "金額"},
         {{"2025/01/02", "A", "1"}},
         std::nullopt,
         {"日付", "店", "金額"},
         1,
         0},
        {{"2025/01/02", "A", "1"},
         {{"2025/01/03", "B", "2"}},
         "見出しなし",
         {"日付", "店", "金額"},
         2,
         0},
        {{"2025/1/2", "A", "1"},
         {{"2025/01/03", "B", "2"}},
         std::nullopt,
         {"2025/1/2", "A", "1"},
         1,
         0},
    };
    for (const Case& c : cases) {
        Row headers = c.headers;
        RowStore data(c.data);
        // apply_layout rewrites headers and data in place, which is why both are copied from the
        // case first.
        std::optional<LayoutFound> found = apply_layout(headers, data, table);
        EXPECT_EQ(found.has_value(), c.layout.has_value());
        if (found) {
            EXPECT_EQ(found->name, *c.layout);
            EXPECT_EQ(found->preamble.size(), c.preamble);
        }
        EXPECT_EQ(headers, c.headers_after);
        EXPECT_EQ(data.size(), c.rows_after);
    }
}

}  // namespace
}  // namespace torvane
