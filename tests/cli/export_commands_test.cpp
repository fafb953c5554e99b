// Runs the built batch tool's summary, export and classify commands on small statements in a
// temporary base folder.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::string BOM = "\xEF\xBB\xBF";

class ExportCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "torvane-cli-export-XXXXXX").string();
        base_ = ::mkdtemp(pattern.data());
        write("kamoku.txt",
              "[食費=コンビニ]\n[水道光熱費=電力]\n[売上高=ABC]\n[カード引落=カード]\n");
        write("kamokuset.txt",
              "[支出]\n食費=🍴\n水道光熱費=💡\n[収入]\n売上高=💰\n[集計外]\nカード引落=・\n");
        write("statement.csv",
              "日付,摘要,お支払金額,お預り金額\r\n"
              "01/05,コンビニA,\"1,200\",\r\n"
              "01/07,コンビニB,350.5,\r\n"
              "01/10,電力会社,\"8,000\",\r\n"
              "01/15,振込 カ）ABC,,\"50,000\"\r\n"
              "01/20,カード支払,\"30,000\",\r\n"
              "01/25,謎の店,-500,\r\n"
              "01/28,返金 コンビニA,,200\r\n");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(base_, ec);
    }

    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(base_ / name, std::ios::binary) << bytes;
    }

    static std::string read(const fs::path& path) {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    struct Run {
        int status;
        std::string out;
        std::string err;
    };

    Run run(const std::string& args) {
        std::string command = std::string("'") + TORVANE_CLI + "' --base '" + base_.string() +
                              "' " + args + " 2>'" + (base_ / "stderr.txt").string() + "'";
        FILE* pipe = ::popen(command.c_str(), "r");
        std::string out;
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            out.append(buffer, n);
        }
        int status = ::pclose(pipe);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out, read(base_ / "stderr.txt")};
    }

    std::string file(const std::string& name) { return "'" + (base_ / name).string() + "'"; }

    fs::path base_;
};

TEST_F(ExportCommands, WriteTheirCsv) {
    const struct {
        const char* command;
        std::string expected;
    } cases[] = {
        {"summary", BOM + "科目,支出合計,収入合計,集計外,備考\r\n"
                          "カード引落,0,0,30000,（集計外）\r\n"
                          "売上高,0,50000,0,\r\n"
                          "水道光熱費,8000,0,0,\r\n"
                          "食費,\"1,550.50\",200,0,\r\n"
                          "未分類,500,0,0,\r\n"
                          "\r\n"
                          "総合計,\"10,050.50\",50200,30000,\r\n"},
        {"export", BOM + "日付,摘要,お支払金額,お預り金額\r\n"
                         "01/05,コンビニA,\"1,200\",\r\n"
                         "01/07,コンビニB,350.5,\r\n"
                         "01/10,電力会社,\"8,000\",\r\n"
                         "01/15,振込 カ）ABC,,\"50,000\"\r\n"
                         "01/20,カード支払,\"30,000\",\r\n"
                         "01/25,謎の店,-500,\r\n"
                         "01/28,返金 コンビニA,,200\r\n"},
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
}

TEST_F(ExportCommands, WrongArgumentsAreAUsageError) {
    for (const char* command : {"summary", "export", "classify"}) {
        EXPECT_EQ(run(command).status, 2) << command;
        EXPECT_EQ(run(std::string(command) + " a.csv b.csv").status, 2) << command;
    }
}

}  // namespace
