// The batch tool's --dedupe: overlapping statements of one account merged and totalled with each
// row once.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/cli_runner.h"
#include "support/shared_values.h"

namespace {

using torvane::testing::BOM;

std::filesystem::path example(const std::string& name) {
    return (std::filesystem::path(TORVANE_TEST_DATA) / ".." / ".." / "examples" / name)
        .lexically_normal();
}

// The lines of a file, each with its line end.
std::vector<std::string> lines_of(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        end = end == std::string::npos ? bytes.size() : end + 1;
        lines.push_back(bytes.substr(start, end - start));
        start = end;
    }
    return lines;
}

// The CSV's lines without their first field (the source file column).
std::string without_source(const std::string& csv) {
    std::string out;
    for (const std::string& line : lines_of(csv)) {
        out += line.substr(line.find(',') + 1);
    }
    return out;
}

class Dedupe : public torvane::testing::CliTest {};

TEST_F(Dedupe, ExampleStatementsCutInTwoComeBackWhole) {
    for (const char* name : {"bank_2026-01.csv", "card_2026-01.csv"}) {
        SCOPED_TRACE(name);
        const std::string bytes = read(example(name));
        const std::vector<std::string> lines = lines_of(bytes);
        write("whole.csv", bytes);
        const Run whole = run("merge " + file("whole.csv"));
        ASSERT_EQ(whole.status, 0) << whole.err;
        // Every day boundary as the start of the second part; the first part ends one or three
        // days later.
        std::vector<std::size_t> day_starts;
        for (std::size_t k = 1; k < lines.size(); ++k) {
            if (k == 1 || lines[k].substr(0, 10) != lines[k - 1].substr(0, 10)) {
                day_starts.push_back(k);
            }
        }
        day_starts.push_back(lines.size());
        for (std::size_t s = 1; s + 1 < day_starts.size(); ++s) {
            for (std::size_t overlap : {1u, 3u}) {
                const std::size_t first_end =
                    day_starts[std::min(s + overlap, day_starts.size() - 1)];
                std::string first = lines[0];
                std::string second = lines[0];
                for (std::size_t k = 1; k < lines.size(); ++k) {
                    if (k < first_end) {
                        first += lines[k];
                    }
                    if (k >= day_starts[s]) {
                        second += lines[k];
                    }
                }
                write("cut_1.csv", first);
                write("cut_2.csv", second);
                const Run merged =
                    run("merge --dedupe " + file("cut_2.csv") + " " + file("cut_1.csv"));
                ASSERT_EQ(merged.status, 0) << merged.err;
                EXPECT_EQ(without_source(merged.out), without_source(whole.out))
                    << "second part from line " << day_starts[s] << ", overlap " << overlap;
            }
        }
    }
}

TEST_F(Dedupe, ReportMonthsAndSummary) {
    const std::string header = "利用日,利用店名,利用金額\n";
    write("card_1.csv", header +
                            "2026/01/05,カフェ,150\n2026/01/05,カフェ,150\n"
                            "2026/01/31,本屋,\"1,200\"\n");
    write("card_2.csv", header +
                            "2026/01/31,本屋,1200\n2026/02/01,スーパー,800\n"
                            ",年会費,1100\n");
    write("card_all.csv", header +
                              "2026/01/05,カフェ,150\n2026/01/05,カフェ,150\n"
                              "2026/01/31,本屋,\"1,200\"\n2026/02/01,スーパー,800\n"
                              ",年会費,1100\n");
    const std::string files = file("card_1.csv") + " " + file("card_2.csv");

    const Run merged = run("merge --dedupe " + files + " --report " + file("held.csv") + " -o " +
                           file("merged.csv"));
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(read(base_ / "merged.csv"), BOM +
                                              "ソースファイル,利用日,利用店名,利用金額\r\n"
                                              "card_1,2026/01/05,カフェ,150\r\n"
                                              "card_1,2026/01/05,カフェ,150\r\n"
                                              "card_1,2026/01/31,本屋,\"1,200\"\r\n"
                                              "card_2,2026/02/01,スーパー,800\r\n"
                                              "card_2,,年会費,1100\r\n");
    EXPECT_EQ(read(base_ / "held.csv"),
              BOM +
                  "ファイル,行,日付,金額,店名,重複先ファイル,重複先の行\r\n"
                  "card_2,1,2026-01-31,-1200,本屋,card_1,3\r\n");

    // Without --dedupe the merge is as before, and --report alone is a usage error.
    const Run plain = run("merge " + files);
    ASSERT_EQ(plain.status, 0);
    EXPECT_NE(plain.out.find("card_2,2026/01/31,本屋,1200\r\n"), std::string::npos);
    EXPECT_EQ(run("merge " + files + " --report " + file("x.csv")).status, 2);

    for (const char* command : {"months", "summary"}) {
        SCOPED_TRACE(command);
        const Run deduped = run(std::string(command) + " --dedupe " + files);
        ASSERT_EQ(deduped.status, 0) << deduped.err;
        EXPECT_EQ(deduped.out, run(std::string(command) + " " + file("card_all.csv")).out);
    }
    const Run months_twice = run("months " + files);
    EXPECT_NE(months_twice.out, run("months --dedupe " + files).out);
    EXPECT_EQ(run("summary " + files).status, 2);
}

// A card statement whose header, its first line, names no money column (lines about the account
// above the rows): every row is compared by all its cells, so the statement cut in two comes back
// whole, and standard error says which files had no money column. A row of the overlap that has
// no amount is listed with an empty 金額.
TEST_F(Dedupe, AStatementWithoutAMoneyColumnIsComparedByItsCells) {
    const std::string bytes =
        read(std::filesystem::path(TORVANE_TEST_DATA) / "layouts" / "aeon_card.csv");
    const std::vector<std::string> lines = lines_of(bytes);
    ASSERT_EQ(lines.size(), 16u);
    std::string first;
    std::string second;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (k < 12) {
            first += lines[k];
        }
        if (k < 8 || k >= 9) {
            second += lines[k];
        }
    }
    write("aeon_all.csv", bytes);
    write("aeon_1.csv", first);
    write("aeon_2.csv", second);
    const Run whole = run("merge " + file("aeon_all.csv"));
    ASSERT_EQ(whole.status, 0) << whole.err;
    const Run merged = run("merge --dedupe " + file("aeon_2.csv") + " " + file("aeon_1.csv") +
                           " --report " + file("held.csv"));
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(without_source(merged.out), without_source(whole.out));
    EXPECT_NE(merged.err.find("「aeon_1」には金額の列がないため、行をすべての列で比べました\n"
                              "「aeon_2」には金額の列がないため、行をすべての列で比べました\n"),
              std::string::npos);
    const std::vector<std::string> held = lines_of(read(base_ / "held.csv"));
    ASSERT_EQ(held.size(), 11u);  // the header, the seven lines above the rows, three rows
    EXPECT_EQ(held[1], "aeon_2,1,,,今回ご請求金額,aeon_1,1\r\n");
    EXPECT_EQ(held[10], "aeon_2,10,,,250712,aeon_1,11\r\n");
}

// The window's merged view and merge --dedupe write the same ソースファイル cell: the first file
// (in name order) that holds the row.
TEST_F(Dedupe, AKeptRowNamesItsFirstHolder) {
    const std::string header = "利用日,利用店名,利用金額\n";
    write("card_1.csv", header + "2026/01/05,カフェ,150\n");
    write("card_2.csv", header + "2026/01/05,カフェ,150\n2026/01/06,本屋,980\n");
    const Run merged = run("merge --dedupe " + file("card_2.csv") + " " + file("card_1.csv"));
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(merged.out, BOM +
                              "ソースファイル,利用日,利用店名,利用金額\r\n"
                              "card_1,2026/01/05,カフェ,150\r\n"
                              "card_2,2026/01/06,本屋,980\r\n");
    EXPECT_EQ(merged.err.find("金額の列がない"), std::string::npos);
}

}  // namespace
