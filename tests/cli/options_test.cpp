// The batch tool's arguments: options before, between and after the files and as
// --option=value; unknown options refused; outputs that would replace a definition file refused;
// rule files that cannot be read; the manual page and the usage naming every command and option.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "support/cli_runner.h"

namespace {

namespace fs = std::filesystem;

class Options : public torvane::testing::CliTest {
  protected:
    void SetUp() override {
        write("kamoku.txt", "[食費=コンビニ]\n[通信費=電話]\n");
        write("kamokuset.txt", "[支出]\n食費=🍴\n通信費=📱\n");
        write("kessan.txt", "[食費=消耗品費]\n[通信費=通信費:50%]\n");
        // Two statements of one card that share a row.
        write("card_2026-01.csv",
              "日付,摘要,金額\n2026/01/05,コンビニA,1200\n2026/01/28,電話,5000\n");
        write("card_2026-02.csv",
              "日付,摘要,金額\n2026/01/28,電話,5000\n2026/02/03,コンビニB,800\n");
    }
    std::string a() const { return file("card_2026-01.csv"); }
    std::string b() const { return file("card_2026-02.csv"); }
};

// Each form of a command's options gives the bytes of the first form.
TEST_F(Options, StandBeforeBetweenAndAfterTheFilesAndWithAnEqualsSign) {
    const std::string report = file("report.csv");
    const std::vector<std::vector<std::string>> forms = {
        {"months --dedupe " + a() + " " + b(), "months " + a() + " " + b() + " --dedupe",
         "months " + a() + " --dedupe " + b(), "--dedupe months " + a() + " " + b()},
        {"kessan --form shushi --dedupe " + a() + " " + b(),
         "kessan " + a() + " " + b() + " --dedupe --form=shushi",
         "kessan " + a() + " --form=shushi " + b() + " --dedupe",
         "--form shushi kessan --dedupe " + a() + " " + b()},
        {"summary --dedupe " + a() + " " + b(), "summary " + a() + " " + b() + " --dedupe"},
        {"merge --dedupe --report " + report + " " + a() + " " + b(),
         "merge " + a() + " " + b() + " --report=" + report + " --dedupe",
         "merge " + a() + " --dedupe " + b() + " --report " + report},
    };
    for (const auto& group : forms) {
        const Run first = run(group[0]);
        ASSERT_EQ(first.status, 0) << group[0] << "\n" << first.err;
        const std::string first_report =
            fs::exists(base_ / "report.csv") ? read(base_ / "report.csv") : "";
        for (const std::string& form : group) {
            SCOPED_TRACE(form);
            fs::remove(base_ / "report.csv");
            const Run again = run(form);
            EXPECT_EQ(again.status, 0) << again.err;
            EXPECT_EQ(again.out, first.out);
            if (!first_report.empty()) {
                EXPECT_EQ(read(base_ / "report.csv"), first_report);
            }
        }
    }
    // kessan --dedupe counts the shared row once: 通信費 5000 at 50%, not 10000.
    const Run once = run("kessan --dedupe " + a() + " " + b());
    const Run twice = run("kessan " + a() + " " + b());
    EXPECT_NE(once.out.find("\r\n⑫,通信費,2500,通信費(50%)\r\n"), std::string::npos) << once.out;
    EXPECT_NE(twice.out.find("\r\n⑫,通信費,5000,通信費(50%)\r\n"), std::string::npos) << twice.out;
}

TEST_F(Options, UnknownOrMalformedOptionsAreUsageErrors) {
    const struct {
        std::string args;
        std::string message;
    } cases[] = {
        {"months --report x " + a(), "months: unknown option --report"},
        {"classify --dedupe " + a(), "classify: unknown option --dedupe"},
        {"kessan " + a() + " --form", "kessan: --form needs aoiro or shushi"},
        {"kessan --dedupe=yes " + a(), "kessan: --dedupe takes no value"},
        {"merge " + a() + " --report", "merge: --report needs a FILE"},
        {"suggest " + a() + " --model", "suggest: --model needs a NAME"},
        {"summary -x " + a(), "summary: unknown option -x"},
        {"--frobnicate", "unknown option --frobnicate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const Run result = run(c.args);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(result.err.starts_with(c.message + "\nusage: ")) << result.err;
    }
    // After "--" a word that looks like an option is a file.
    const Run file_named_like_an_option = run("months -- --dedupe");
    EXPECT_EQ(file_named_like_an_option.status, 1);
    EXPECT_NE(file_named_like_an_option.err.find("'--dedupe'"), std::string::npos)
        << file_named_like_an_option.err;
}

// -o and --report never replace a definition file of the folder in use, whatever path reaches
// it; nothing is written and the file stays as it was.
TEST_F(Options, OutputsNeverNameADefinitionFile) {
    const fs::path other = base_ / "other";
    fs::create_directory(other);
    fs::create_symlink(base_ / "kamoku.txt", other / "rules-link.csv");
    fs::create_hard_link(base_ / "kessan.txt", other / "kessan-hard.csv");
    fs::create_directory_symlink(base_, other / "base-link");
    // A definition file that is a link to a file not yet made: writing there would make it.
    fs::create_symlink(other / "dates.txt", base_ / "date_keywords.txt");
    const std::string kamoku_before = read(base_ / "kamoku.txt");
    const std::string kessan_before = read(base_ / "kessan.txt");
    const struct {
        std::string target;  // as given
        const char* name;    // the definition file refused
    } targets[] = {
        {(base_ / "kamoku.txt").string(), "kamoku.txt"},
        {(other / "rules-link.csv").string(), "kamoku.txt"},
        {(other / "kessan-hard.csv").string(), "kessan.txt"},
        {(other / "base-link" / "kamokuset.txt").string(), "kamokuset.txt"},
        {(base_ / "kamoku.txt.backup").string(), "kamoku.txt.backup"},
        {(base_ / "key.txt").string(), "key.txt"},
        {(base_ / "ai.txt").string(), "ai.txt"},
        {(base_ / "torvane.conf").string(), "torvane.conf"},
        {(other / "dates.txt").string(), "date_keywords.txt"},
        {(base_ / "layouts.txt").string(), "layouts.txt"},
    };
    const std::vector<std::string> commands = {"summary " + a(), "months " + a(), "tidy",
                                               "project " + a(), "lint"};
    for (const auto& t : targets) {
        for (const std::string& command : commands) {
            SCOPED_TRACE(command + " -o " + t.target);
            const Run result = run(command + " -o '" + t.target + "'");
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.err,
                      "-o " + t.target + ": 定義ファイル " + t.name + " には書き出せません\n");
        }
    }
    const Run report = run("merge --dedupe " + a() + " " + b() + " --report " + file("kessan.txt"));
    EXPECT_EQ(report.status, 1);
    EXPECT_EQ(report.out, "");
    EXPECT_EQ(report.err, "--report " + (base_ / "kessan.txt").string() +
                              ": 定義ファイル kessan.txt には書き出せません\n");
    EXPECT_EQ(read(base_ / "kamoku.txt"), kamoku_before);
    EXPECT_EQ(read(base_ / "kessan.txt"), kessan_before);
    for (const char* absent : {"kamoku.txt.backup", "key.txt", "ai.txt", "torvane.conf"}) {
        EXPECT_FALSE(fs::exists(base_ / absent)) << absent;
    }
    EXPECT_FALSE(fs::exists(other / "dates.txt"));
    // Any other file is written.
    const Run elsewhere = run("summary " + a() + " -o '" + (other / "totals.csv").string() + "'");
    EXPECT_EQ(elsewhere.status, 0) << elsewhere.err;
    EXPECT_TRUE(fs::exists(other / "totals.csv"));
}

// A kamoku.txt that exists but cannot be read (an invalid byte, a named pipe) fails the commands
// that total classified rows, instead of calling every row 未分類.
TEST_F(Options, UnreadableRuleFileFailsTheTotals) {
    const std::vector<std::string> commands = {"months " + a(), "kessan " + a(),
                                               "kessan " + a() + " " + b(), "summary " + a(),
                                               "summary --dedupe " + a() + " " + b()};
    for (const char* kind : {"invalid byte", "named pipe"}) {
        fs::remove(base_ / "kamoku.txt");
        if (std::string(kind) == "invalid byte") {
            write("kamoku.txt", "[食費=コンビニ]\n[通信費=\xFF]\n");
        } else {
            ASSERT_EQ(::mkfifo((base_ / "kamoku.txt").c_str(), 0644), 0);
        }
        for (const std::string& command : commands) {
            SCOPED_TRACE(std::string(kind) + ": " + command);
            const Run result = run(command);
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.out, "");
            EXPECT_NE(result.err.find("\nkamoku.txtを読み込めません: "), std::string::npos)
                << result.err;
        }
    }
}

std::string manual_page() {
    const fs::path page =
        (fs::path(TORVANE_TEST_DATA) / ".." / ".." / "packaging" / "torvane-cli.1")
            .lexically_normal();
    std::ifstream in(page);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// roff writes a minus sign as "\-".
std::string in_roff(const std::string& option) {
    std::string out;
    for (char c : option) {
        out += c == '-' ? std::string("\\-") : std::string(1, c);
    }
    return out;
}

TEST_F(Options, ManualPageAndUsageNameEveryCommandAndOption) {
    const std::string page = manual_page();
    ASSERT_FALSE(page.empty());
    const std::string usage = run("--help").out;
    std::vector<std::string> options;
    for (const torvane::cli::CommandOption& option : torvane::cli::global_options()) {
        options.emplace_back(option.name);
    }
    for (const torvane::cli::CommandOptions& command : torvane::cli::command_options()) {
        SCOPED_TRACE(command.name);
        EXPECT_TRUE(page.find("\n.BI " + command.name + " ") != std::string::npos ||
                    page.find("\n.B " + command.name + "\n") != std::string::npos ||
                    page.find("\n.BR " + command.name + " ") != std::string::npos);
        EXPECT_NE(usage.find("\n  " + command.name + " "), std::string::npos);
        for (const torvane::cli::CommandOption& option : command.options) {
            options.emplace_back(option.name);
        }
    }
    for (const std::string& option : options) {
        SCOPED_TRACE(option);
        EXPECT_NE(page.find(in_roff(option)), std::string::npos);
        EXPECT_NE(usage.find(option), std::string::npos);
    }
}

}  // namespace
