// The batch tool as installed: without --base it keeps its definition files in the user's folder,
// filled from the starter files, unless its own folder holds kamoku.txt; --help and --version.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/cli_runner.h"

namespace torvane::testing {
namespace {

namespace fs = std::filesystem;

// A copy of the built tool in prefix/bin, with prefix/share/torvane/defaults, run with a home
// folder of its own and no XDG_CONFIG_HOME.
class InstalledCli : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(prefix_ / "bin");
        fs::copy_file(TORVANE_CLI, prefix_ / "bin/torvane-cli");
        temp_.write("prefix/share/torvane/defaults/kamoku.txt", "[食費=ベーカリー]\n");
        temp_.write("prefix/share/torvane/defaults/key.txt", "GEMINI_API_KEY=\n");
        temp_.write("statement.csv",
                    "利用日,利用店名,利用金額\n2026/01/03,まるやまベーカリー,1280\n");
        fs::create_directories(temp_ / "home");
    }

    CliRun run(const std::string& args) const {
        const fs::path err_file = temp_ / "stderr.txt";
        std::string command = "env -u XDG_CONFIG_HOME HOME='" + (temp_ / "home").string() + "' '" +
                              (prefix_ / "bin/torvane-cli").string() + "' " + args + " 2>'" +
                              err_file.string() + "'";
        FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) {
            throw std::runtime_error("cannot run " + command);
        }
        std::string out;
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            out.append(buffer, n);
        }
        int status = ::pclose(pipe);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out, read_file(err_file)};
    }

    std::string statement() const { return "'" + (temp_ / "statement.csv").string() + "'"; }

    TempDir temp_{"torvane-installed"};
    const fs::path prefix_ = temp_ / "prefix";
    const fs::path user_ = temp_ / "home/.config/torvane";
};

TEST_F(InstalledCli, FirstRunFillsTheUsersFolderAndUsesIt) {
    CliRun first = run("unclassified " + statement());
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, "");  // the starter rule knows the shop
    EXPECT_NE(first.err.find("kamoku.txt key.txt"), std::string::npos) << first.err;
    EXPECT_EQ(read_file(user_ / "kamoku.txt"), "[食費=ベーカリー]\n");

    // The user's own rules are read, and the next run copies nothing.
    write_file(user_ / "kamoku.txt", "[雑費=コンビニ]\n");
    CliRun second = run("unclassified " + statement());
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.out, "まるやまベーカリー\n");
    EXPECT_EQ(second.err.find("copied"), std::string::npos) << second.err;
    EXPECT_EQ(read_file(user_ / "kamoku.txt"), "[雑費=コンビニ]\n");
}

TEST_F(InstalledCli, RulesBesideTheProgramKeepItPortable) {
    write_file(prefix_ / "bin/kamoku.txt", "[雑費=マート]\n");
    CliRun run_result = run("unclassified " + statement());
    EXPECT_EQ(run_result.status, 0) << run_result.err;
    EXPECT_EQ(run_result.out, "まるやまベーカリー\n");
    EXPECT_FALSE(fs::exists(temp_ / "home/.config"));
}

TEST_F(InstalledCli, AUserFolderThatCannotBeMadeEndsTheRun) {
    write_file(temp_ / "home/.config", "not a folder");
    CliRun run_result = run("unclassified " + statement());
    EXPECT_EQ(run_result.status, 1);
    EXPECT_NE(run_result.err.find("cannot prepare the definition folder"), std::string::npos)
        << run_result.err;
}

TEST_F(InstalledCli, AUserFolderThatOthersMayWriteIsRefused) {
    // Someone else could have put their own rules (or an ai.txt of theirs) there.
    write_file(user_ / "kamoku.txt", "[雑費=ベーカリー]\n");
    ASSERT_EQ(::chmod(user_.c_str(), 0777), 0);
    CliRun run_result = run("unclassified " + statement());
    EXPECT_EQ(run_result.status, 1);
    EXPECT_EQ(run_result.out, "");
    EXPECT_NE(run_result.err.find("他のユーザーも書き込めるフォルダです"), std::string::npos)
        << run_result.err;
    // Nothing was copied into it.
    EXPECT_FALSE(fs::exists(user_ / "key.txt"));
}

TEST_F(InstalledCli, HelpAndVersion) {
    CliRun help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: torvane-cli", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("Exit status"), std::string::npos);
    CliRun version = run("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "torvane-cli " TORVANE_VERSION "\n");
    // Neither touches the definition files.
    EXPECT_FALSE(fs::exists(temp_ / "home/.config"));
}

}  // namespace
}  // namespace torvane::testing
