// The batch tool's -o outputs and its command line: every output goes through the safe writer,
// devices and pipes are written directly, and the usual option forms are understood.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "core/text/safe_write.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace torvane::cli {
namespace {

struct Outcome {
    int status;
    std::string err;
};

Outcome run_words(const std::vector<std::string>& words) {
    std::ostringstream err;
    int status = run(words, fixed_clock(TimePoint{}), err);
    return {status, err.str()};
}

class Outputs : public ::testing::Test {
  protected:
    void SetUp() override {
        temp_.write("kamoku.txt", RULES);
        temp_.write("s.csv", "摘要,金額\n店A,100\n謎の店,200\n");
    }
    void TearDown() override { safe_write_system() = saved_; }
    std::string path(const char* name) const { return (temp_ / name).string(); }

    // Every command with -o, each with the arguments it needs.
    std::vector<std::vector<std::string>> commands() const {
        const std::string s = path("s.csv");
        return {{"import", s},       {"classify", s}, {"summary", s}, {"export", s},
                {"unclassified", s}, {"prompt", s},   {"tidy"},       {"lint", s},
                {"explain", s},      {"merge", s},    {"project", s}};
    }
    Outcome run_with_output(const std::vector<std::string>& command, const std::string& output) {
        std::vector<std::string> words = {"--base", temp_.path().string(), "-o", output};
        words.insert(words.end(), command.begin(), command.end());
        return run_words(words);
    }

    static constexpr const char* RULES = "[食費=店A]\n";
    SafeWriteSystem saved_ = safe_write_system();
    testing::TempDir temp_{"torvane-cli"};
};

// A disk that fills up while the output is written: the former output stays whole.
TEST_F(Outputs, AFailedWriteLeavesTheFormerOutput) {
    for (const auto& command : commands()) {
        SCOPED_TRACE(command[0]);
        temp_.write("out.txt", "previous output");
        safe_write_system().write = [](int, const void*, std::size_t) -> ssize_t {
            return errno = ENOSPC, -1;
        };
        Outcome outcome = run_with_output(command, path("out.txt"));
        safe_write_system() = saved_;
        EXPECT_EQ(outcome.status, 1);
        EXPECT_NE(outcome.err.find("No space left on device"), std::string::npos) << outcome.err;
        EXPECT_EQ(temp_.read("out.txt"), "previous output");
        EXPECT_EQ(temp_.read("kamoku.txt"), RULES);
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(temp_.path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{".kamoku.txt.lock", "kamoku.txt", "out.txt", "s.csv"}));
}

TEST_F(Outputs, DevNullAndPipesWithoutAReader) {
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0644), 0);
    for (const auto& command : commands()) {
        SCOPED_TRACE(command[0]);
        Outcome to_null = run_with_output(command, "/dev/null");
        EXPECT_EQ(to_null.status, 0) << to_null.err;
        // Refused at once: no reader will ever come.
        Outcome to_pipe = run_with_output(command, path("pipe"));
        EXPECT_EQ(to_pipe.status, 1);
        EXPECT_NE(to_pipe.err.find("読み手のいない名前付きパイプのため書き込めません\n"),
                  std::string::npos)
            << to_pipe.err;
    }
}

// -o /dev/stdout with standard output redirected to a file: the output goes where the shell sends
// it, after what came before and before what follows, instead of replacing the file.
TEST_F(Outputs, StandardOutputRedirectedToAFile) {
    const std::string tool = std::string("'") + TORVANE_CLI + "' --base '" + temp_.path().string() +
                             "' -o /dev/stdout unclassified '" + path("s.csv") + "'";
    for (const char* redirect : {">", ">>"}) {
        SCOPED_TRACE(redirect);
        temp_.write("out.txt", "kept\n");
        const std::string command = "{ printf 'before\\n'; " + tool + "; printf 'after\\n'; } " +
                                    redirect + "'" + path("out.txt") + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        EXPECT_EQ(temp_.read("out.txt"), std::string(redirect) == ">>"
                                             ? "kept\nbefore\n謎の店\nafter\n"
                                             : "before\n謎の店\nafter\n");
    }
}

TEST_F(Outputs, BaseWithEqualsSignAndEndOfOptions) {
    temp_.write("-s.csv", "摘要,金額\n謎の店,200\n");
    const std::string base = temp_.path().string();
    const std::string out = path("out.txt");
    const std::vector<std::string> cases[] = {
        {"--base=" + base, "unclassified", "-o", out, "--", "-s.csv"},
        {"--base=" + base, "-o", out, "--", "unclassified", "-s.csv"},
        {"--base", base, "-o", out, "unclassified", "--", "-s.csv"},
    };
    // A file whose name begins with "-" is named relative to the working folder.
    const std::filesystem::path working = std::filesystem::current_path();
    std::filesystem::current_path(temp_.path());
    for (const auto& words : cases) {
        SCOPED_TRACE(words[0] + " " + words[1]);
        std::filesystem::remove(out);
        Outcome outcome = run_words(words);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(temp_.read("out.txt"), "謎の店\n");
    }
    std::filesystem::current_path(working);
    // --dataset=NAME picks a project's dataset as --dataset NAME does.
    ASSERT_EQ(
        run_words({"--base=" + base, "project", path("s.csv"), "-o", path("p.quillmar")}).status,
        0);
    temp_.write("s.csv", "摘要,金額\n別の店,1\n");
    ASSERT_EQ(
        run_words({"--base=" + base, "unclassified", "--dataset=s", path("p.quillmar"), "-o", out})
            .status,
        0);
    EXPECT_EQ(temp_.read("out.txt"), "謎の店\n");
    EXPECT_EQ(
        run_words({"--base=" + base, "unclassified", "--dataset=t", path("p.quillmar")}).status, 1);

    Outcome missing = run_words({"--base=" + path("missing"), "unclassified", path("s.csv")});
    EXPECT_EQ(missing.status, 2);
    EXPECT_TRUE(missing.err.starts_with("--base: no such folder: " + path("missing") + "\n"))
        << missing.err;
}

// A project name near the file-name limit saves, and what interrupted saves left beside it goes.
TEST_F(Outputs, ProjectWithALongNameAndLeftoversOfInterruptedSaves) {
    const std::string name = std::string(241, 'p') + ".quillmar";  // 250 bytes
    const std::string cut = "." + name.substr(0, 243) + ".tmp-";
    temp_.write(cut + "Ab12Cd", "killed save");
    temp_.write(cut + "Ef34Gh", "killed save");
    Outcome outcome = run_with_output({"project", path("s.csv")}, path(name.c_str()));
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(temp_.read(name).starts_with("{\n  \"datasets\": {\n    \"s\": {"));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(temp_.path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"kamoku.txt", name, "s.csv"}));
}

// A rule file that a user may write in a folder where they may not make files (a program folder
// of root's): no rewrite can keep the former rules until the new ones are whole, so none is made.
TEST_F(Outputs, RuleFileInAFolderThatTakesNoFileIsNeverRewritten) {
    testing::open_to_all(temp_.path());
    ::chmod(path("kamoku.txt").c_str(), 0666);
    ::chmod(temp_.path().c_str(), 0555);
    std::string complaint = testing::run_unprivileged([&]() -> std::string {
        Outcome outcome = run_words({"--base", temp_.path().string(), "tidy"});
        if (outcome.status != 1) {
            return "exit " + std::to_string(outcome.status) + ": " + outcome.err;
        }
        if (outcome.err.find("kamoku.txt の整理に失敗: ") == std::string::npos ||
            outcome.err.find("に一時ファイルを作成できないため") == std::string::npos) {
            return "unexpected message: " + outcome.err;
        }
        return "";
    });
    ::chmod(temp_.path().c_str(), 0755);
    if (complaint == testing::CANNOT_DROP_PRIVILEGES) {
        GTEST_SKIP() << "cannot run as an ordinary user here";
    }
    EXPECT_EQ(complaint, "");
    EXPECT_EQ(temp_.read("kamoku.txt"), RULES);
}

// Started with standard error closed, the tool must not take a file it opens for standard error:
// its console lines would be written into that file.
TEST_F(Outputs, ClosedStandardDescriptorsTakeNoFile) {
    const std::string base = temp_.path().string();
    for (const char* closing : {"2>&-", "0<&- 1>&- 2>&-"}) {
        SCOPED_TRACE(closing);
        std::string command = std::string("'") + TORVANE_CLI + "' --base '" + base + "' -o '" +
                              path("out.txt") + "' tidy " + closing;
        int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(temp_.read("out.txt"), "kamoku.txt を整理・上書きしました。\n");
        for (const auto& entry : std::filesystem::directory_iterator(temp_.path())) {
            std::string bytes = testing::read_file(entry.path());
            EXPECT_EQ(bytes.find("科目データを読み込みました"), std::string::npos)
                << entry.path() << ": " << bytes;
        }
    }
}

}  // namespace
}  // namespace torvane::cli
