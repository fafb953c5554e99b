// Which folder holds the definition files, and how the user's folder is made and filled.
#include "core/definition_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "support/temp_dir.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// An installation in a temporary prefix: bin/ for the program, share/torvane/defaults/ with the
// starter files, home/ as the user's home folder.
struct Installation {
    // Each Installation owns its own TempDir, so files and environment edits stay within one case.
    TempDir root{"torvane-folder"};
    fs::path program = root / "prefix/bin";
    fs::path defaults = root / "prefix/share/torvane/defaults";
    fs::path home = root / "home";
    // lookup answers only from this map, so the tests set XDG_CONFIG_HOME here rather than in the
    // process environment.
    std::map<std::string, std::string> environment{{"HOME", home.string()}};

    Installation() {
        fs::create_directories(program);
        fs::create_directories(home);
        root.write("prefix/share/torvane/defaults/kamoku.txt", "[食費=パン]\n");
        root.write("prefix/share/torvane/defaults/key.txt", "GEMINI_API_KEY=\n");
    }
    EnvironmentLookup lookup() const {
        // The lambda captures this, so it must not outlive the Installation; choose uses it only
        // within the call.
        return [this](std::string_view name) -> std::optional<std::string> {
            auto found = environment.find(std::string(name));
            if (found == environment.end()) {
                return std::nullopt;
            }
            return found->second;
        };
    }
    DefinitionFolder choose() const {
        return choose_definition_folder(program, defaults, lookup());
    }
};

mode_t mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    // Keeps only the permission bits and drops the file type. If stat fails, the failure is
    // recorded and the zeroed struct gives 0.
    return info.st_mode & 0777;
}

TEST(DefinitionFolder, InstalledDefaultsAreFoundBesideTheBinFolder) {
    // The trailing bin is replaced by share/torvane/defaults under the same prefix.
    EXPECT_EQ(installed_defaults_folder("/usr/bin"), fs::path("/usr/share/torvane/defaults"));
    EXPECT_EQ(installed_defaults_folder("/opt/t/bin"), fs::path("/opt/t/share/torvane/defaults"));
}

TEST(DefinitionFolder, ProgramFolderWithRulesIsUsedAsItIs) {
    Installation in;
    // A kamoku.txt beside the program wins over per-user setup, and nothing is created under home.
    testing::write_file(in.program / "kamoku.txt", "[雑費=x]\n");
    DefinitionFolder chosen = in.choose();
    EXPECT_EQ(chosen.folder, in.program);
    EXPECT_FALSE(chosen.per_user);
    EXPECT_TRUE(chosen.problem.empty());
    EXPECT_FALSE(fs::exists(in.home / ".config"));
}

TEST(DefinitionFolder, BuildFolderWithoutInstalledDefaultsStaysAsBefore) {
    Installation in;
    // Without installed defaults, the program folder is used even though it has no kamoku.txt.
    fs::remove_all(in.defaults);
    DefinitionFolder chosen = in.choose();
    EXPECT_EQ(chosen.folder, in.program);
    EXPECT_FALSE(chosen.per_user);
    EXPECT_FALSE(fs::exists(in.home / ".config"));
}

TEST(DefinitionFolder, FirstStartMakesAPrivateUserFolderWithTheStarterFiles) {
    Installation in;
    DefinitionFolder chosen = in.choose();
    const fs::path user = in.home / ".config/torvane";
    EXPECT_EQ(chosen.folder, user);
    EXPECT_TRUE(chosen.per_user);
    EXPECT_TRUE(chosen.problem.empty()) << chosen.problem;
    // copied names each starter file that was placed in the user folder.
    EXPECT_EQ(chosen.copied, (std::vector<std::string>{"kamoku.txt", "key.txt"}));
    EXPECT_EQ(testing::read_file(user / "kamoku.txt"), "[食費=パン]\n");
    // The folder is made 0700 and key.txt 0600, so other users can neither list the folder nor
    // read the key.
    EXPECT_EQ(mode_of(user), 0700u);
    EXPECT_EQ(mode_of(user / "key.txt"), 0600u);
    // Nothing but the copies: no temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(user), fs::directory_iterator()), 2);

    // The next start copies nothing.
    EXPECT_TRUE(in.choose().copied.empty());
}

TEST(DefinitionFolder, TheUsersFilesAreNeverReplaced) {
    Installation in;
    // A user file that is already present stays as written; only the missing starter file is
    // copied.
    in.root.write("home/.config/torvane/kamoku.txt", "[交通費=バス]\n");
    DefinitionFolder chosen = in.choose();
    EXPECT_EQ(chosen.copied, (std::vector<std::string>{"key.txt"}));
    EXPECT_EQ(testing::read_file(in.home / ".config/torvane/kamoku.txt"), "[交通費=バス]\n");
}

TEST(DefinitionFolder, ConfigHomeIsHonouredWhenAbsolute) {
    struct Case {
        std::optional<std::string> config_home;
        std::string expected;  // under the temporary root
    };
    // {root} is filled in with the temporary root to give an absolute path. A relative, empty or
    // unset value falls back to HOME/.config.
    for (const Case& c :
         {Case{"{root}/cfg", "cfg/torvane"}, Case{"relative/cfg", "home/.config/torvane"},
          Case{"", "home/.config/torvane"}, Case{std::nullopt, "home/.config/torvane"}}) {
        Installation in;
        if (c.config_home) {
            in.environment["XDG_CONFIG_HOME"] =
                testing::fill_in(*c.config_home, "{root}", in.root.path().string());
        }
        DefinitionFolder chosen = in.choose();
        EXPECT_EQ(chosen.folder, in.root / c.expected) << c.config_home.value_or("(unset)");
        // Each case also checks that the starter kamoku.txt was copied into the chosen folder.
        EXPECT_TRUE(fs::exists(in.root / c.expected / "kamoku.txt"));
    }
}

TEST(DefinitionFolder, AFolderThatCannotBeMadeIsReported) {
    Installation in;
    // A regular file at home/.config makes the folder impossible to create. The result still names
    // the intended folder with per_user set, and problem carries the reason.
    in.root.write("home/.config", "a file where the folder should be");
    DefinitionFolder chosen = in.choose();
    EXPECT_TRUE(chosen.per_user);
    EXPECT_EQ(chosen.folder, in.home / ".config/torvane");
    EXPECT_NE(chosen.problem.find(".config/torvane"), std::string::npos) << chosen.problem;
}

TEST(DefinitionFolder, AFolderOfAnotherUserOrThatOthersMayWriteIsRefused) {
    {
        // The user's own folder, private or readable by others, is used.
        Installation in;
        fs::create_directories(in.home / ".config/torvane");
        // 0755 lets others read the folder but not write to it, and that is accepted.
        ASSERT_EQ(::chmod((in.home / ".config/torvane").c_str(), 0755), 0);
        DefinitionFolder chosen = in.choose();
        EXPECT_FALSE(chosen.refused);
        EXPECT_TRUE(chosen.problem.empty()) << chosen.problem;
    }
    // Write permission for the group or for others is refused, even with the sticky bit set, as
    // the 01733 case shows.
    const std::string writable = "他のユーザーも書き込めるフォルダです (chmod go-w で直せます)";
    struct Case {
        const char* name;
        mode_t mode;
        bool other_owner;
        std::string reason;
    };
    const Case cases[] = {
        {"writable by all", 0777, false, writable},
        {"writable by the group", 0770, false, writable},
        {"writable by others, sticky", 01733, false, writable},
        {"another user's", 0700, true, "他のユーザーのフォルダです (所有者 uid 65534)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Installation in;
        const fs::path user = in.home / ".config/torvane";
        fs::create_directories(user);
        // The folder already holds a file, and a refused folder gets no starter files either, as
        // the checks on copied and kamoku.txt show.
        in.root.write("home/.config/torvane/ai.txt", "LOCAL_AI_URL=https://elsewhere/v1\n");
        ASSERT_EQ(::chmod(user.c_str(), c.mode), 0);
        if (c.other_owner) {
            // Only root can chown to uid 65534. GTEST_SKIP ends the whole test, so this case is
            // listed last and the earlier cases still run.
            if (::geteuid() != 0) {
                GTEST_SKIP() << "giving a folder to another user needs root";
            }
            ASSERT_EQ(::chown(user.c_str(), 65534, 65534), 0);
        }
        DefinitionFolder chosen = in.choose();
        EXPECT_TRUE(chosen.refused);
        EXPECT_EQ(chosen.problem, c.reason);
        EXPECT_TRUE(chosen.copied.empty());
        EXPECT_FALSE(fs::exists(user / "kamoku.txt"));
        // For a refused folder, the status drops the passed text and states the folder and the
        // reason.
        EXPECT_EQ(definition_folder_status(chosen, "x"),
                  "定義ファイルのフォルダ " + user.string() + " を使えません: " + c.reason);
    }
}

TEST(DefinitionFolder, StartUpStatusNamesTheFolder) {
    DefinitionFolder chosen{"/home/u/.config/torvane", true, {}, {}};
    // The folder is appended to the text in full-width parentheses; once copied is non-empty, the
    // status also says the standard files were prepared.
    EXPECT_EQ(definition_folder_status(chosen, "APIキーを読み込みました"),
              "APIキーを読み込みました（定義ファイル: /home/u/.config/torvane）");
    chosen.copied = {"kamoku.txt"};
    EXPECT_EQ(definition_folder_status(chosen, "x"),
              "x（定義ファイル: /home/u/.config/torvane、標準の定義ファイルを用意しました）");
    // A non-empty problem replaces the passed text entirely.
    chosen.problem = "cannot create the folder /home/u/.config/torvane: Permission denied";
    EXPECT_EQ(definition_folder_status(chosen, "x"),
              "定義ファイルのフォルダを用意できません: cannot create the folder "
              "/home/u/.config/torvane: Permission denied");
}

}  // namespace
}  // namespace torvane
