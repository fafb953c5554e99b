// Runs the built batch tool's summary, export and classify commands on small statements in a
// temporary base folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/cli_runner.h"
#include "support/shared_values.h"
#include "support/worked_example.h"

namespace {

using torvane::testing::BOM;

const std::string STATEMENT =
    "日付,摘要,お支払金額,お預り金額\r\n"
    "01/05,コンビニA,\"1,200\",\r\n"
    "01/07,コンビニB,350.5,\r\n"
    "01/10,電力会社,\"8,000\",\r\n"
    "01/15,振込 カ）ABC,,\"50,000\"\r\n"
    "01/20,カード支払,\"30,000\",\r\n"
    "01/25,謎の店,-500,\r\n"
    "01/28,返金 コンビニA,,200\r\n";

class ExportCommands : public torvane::testing::CliTest {
  protected:
    void SetUp() override {
        write("kamoku.txt", torvane::testing::WORKED_EXAMPLE_KAMOKU);
        write("kamokuset.txt",
              "[支出]\n食費=🍴\n水道光熱費=💡\n[収入]\n売上高=💰\n[集計外]\nカード引落=・\n");
        write("statement.csv", STATEMENT);
    }
};

TEST_F(ExportCommands, WriteTheirCsv) {
    const struct {
        const char* command;
        std::string expected;
    } cases[] = {
        {"summary", torvane::testing::WORKED_EXAMPLE_SUMMARY_CSV},
        // export writes the statement back unchanged, behind the byte-order mark.
        {"export", BOM + STATEMENT},
        {"classify", BOM + "科目,日付,摘要,お支払金額,お預り金額\r\n"
                           "🍴 食費,01/05,コンビニA,\"1,200\",\r\n"
                           "🍴 食費,01/07,コンビニB,350.5,\r\n"
                           "💡 水道光熱費,01/10,電力会社,\"8,000\",\r\n"
                           "💰 売上高,01/15,振込 カ）ABC,,\"50,000\"\r\n"
                           "・ カード引落,01/20,カード支払,\"30,000\",\r\n"
                           "未分類,01/25,謎の店,-500,\r\n"
                           "🍴 食費,01/28,返金 コンビニA,,200\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        Run result = run(std::string(c.command) + " " + file("statement.csv"));
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, c.expected);

        Run to_file =
            run(std::string(c.command) + " " + file("statement.csv") + " -o " + file("out.csv"));
        EXPECT_EQ(to_file.status, 0) << to_file.err;
        EXPECT_EQ(to_file.out, "");
        EXPECT_EQ(read(base_ / "out.csv"), c.expected);
    }
}

TEST_F(ExportCommands, SummaryWithoutMoneyColumnWarns) {
    write("totalling.txt", "[支出]\nit's\n[収入]\n入金\n");
    write("plain.csv", "日付,摘要,備考\n01/01,店,x\n");
    Run result = run("summary " + file("plain.csv"));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("集計対象となる列が見つかりません。\n"
                              "(支出キーワード: [\"it's\"])\n"
                              "(収入キーワード: ['入金'])\n"
                              "または「金額」列が必要です。\n"),
              std::string::npos)
        << result.err;
}

// The definition files are read while the statement is: their lines still come first, and a
// statement that cannot be read still fails after them.
TEST_F(ExportCommands, SummaryReportsTheDefinitionsBeforeTheStatement) {
    std::filesystem::remove(base_ / "kamoku.txt");
    Run done = run("summary " + file("statement.csv"));
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_NE(done.out.find("未分類,"), std::string::npos) << done.out;
    EXPECT_NE(done.err.find("kamoku.txt が見つかりません\n"), std::string::npos) << done.err;

    Run failed = run("summary " + file("missing.csv"));
    EXPECT_EQ(failed.status, 1);
    const std::size_t rules_line = failed.err.find("kamoku.txt が見つかりません\n");
    const std::size_t failure = failed.err.find("missing.csv");
    ASSERT_NE(rules_line, std::string::npos) << failed.err;
    ASSERT_NE(failure, std::string::npos) << failed.err;
    EXPECT_LT(rules_line, failure) << failed.err;
}

TEST_F(ExportCommands, FailedWritesAreReported) {
    write("regular", "");
    for (const std::string& target : {base_.string(), (base_ / "regular" / "x.csv").string()}) {
        for (const char* command : {"summary", "export", "classify"}) {
            SCOPED_TRACE(std::string(command) + " -o " + target);
            Run result =
                run(std::string(command) + " " + file("statement.csv") + " -o '" + target + "'");
            EXPECT_EQ(result.status, 1);
            EXPECT_NE(result.err.find("CSVのエクスポートに失敗: [Errno "), std::string::npos)
                << result.err;
        }
    }
    // A full standard output is a failure too, never a silent success.
    for (const char* command : {"summary", "export", "classify", "import", "unclassified"}) {
        SCOPED_TRACE(command);
        Run result = run(std::string(command) + " " + file("statement.csv") + " >/dev/full");
        EXPECT_EQ(result.status, 1);
        EXPECT_FALSE(result.err.empty());
    }
}

TEST_F(ExportCommands, WrongArgumentsAreAUsageError) {
    for (const char* command : {"summary", "export", "classify"}) {
        EXPECT_EQ(run(command).status, 2) << command;
        EXPECT_EQ(run(std::string(command) + " a.csv b.csv").status, 2) << command;
    }
}

}  // namespace
