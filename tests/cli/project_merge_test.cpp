// The batch tool's merge and project commands, and project files standing for statements.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "core/clock.h"
#include "core/datasets/project_file.h"
#include "support/cli_runner.h"
#include "support/shared_values.h"

namespace {

using torvane::testing::BOM;

class ProjectCommands : public torvane::testing::CliTest {
  protected:
    void SetUp() override {
        write("alpha_1.csv", "利用日,10月 利用金額,利用店名\n1/5,1200,店A\n");
        write("alpha_2.csv", "利用日,利用店名,11月 利用金額,備考\n2/3,店B,800,メモ,余り\n");
        write("beta_1.csv", "利用日,金額\n3/1,10\n");
    }
    void TearDown() override { ::unsetenv("SOURCE_DATE_EPOCH"); }
};

TEST_F(ProjectCommands, MergeJoinsOneCompanysStatementsInNameOrder) {
    Run r = run("merge " + file("alpha_2.csv") + " " + file("alpha_1.csv"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, BOM +
                         "ソースファイル,利用日,利用金額,利用店名,備考\r\n"
                         "alpha_1,1/5,1200,店A,\r\n"
                         "alpha_2,2/3,800,店B,メモ\r\n");

    Run refused = run("merge " + file("alpha_1.csv") + " " + file("beta_1.csv"));
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "複数社の明細は同時に開けません。\n");
    EXPECT_EQ(run("merge").status, 2);
}

// A file named on the command line is merged even when its name begins with "_", which the
// overview leaves out (it takes no part in the company test there either).
TEST_F(ProjectCommands, MergeTakesEveryFileNamedIncludingUnderscoreNames) {
    write("_extra.csv", "利用日,12月 利用金額\n4/1,5\n");
    Run r = run("merge " + file("alpha_1.csv") + " " + file("_extra.csv"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, BOM +
                         "ソースファイル,利用日,利用金額,利用店名\r\n"
                         "_extra,4/1,5,\r\n"
                         "alpha_1,1/5,1200,店A\r\n");
    Run alone = run("merge " + file("_extra.csv"));
    ASSERT_EQ(alone.status, 0) << alone.err;
    EXPECT_EQ(alone.out, BOM + "ソースファイル,利用日,利用金額\r\n_extra,4/1,5\r\n");
}

TEST_F(ProjectCommands, AClockThatIsNoCountOfSecondsIsQuotedShort) {
    ::setenv("SOURCE_DATE_EPOCH", ("9" + std::string(100'000, '0')).c_str(), 1);
    Run r = run("project " + file("alpha_1.csv"));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "SOURCE_DATE_EPOCH is not a count of seconds: 9" + std::string(59, '0') + "…\n");
}

TEST_F(ProjectCommands, ProjectWritesWhatTheWindowSaves) {
    ::setenv("SOURCE_DATE_EPOCH", "1736040000", 1);
    const std::string at =
        torvane::local_iso_timestamp(torvane::TimePoint{std::chrono::seconds{1736040000}});
    Run r = run("project " + file("alpha_2.csv") + " " + file("alpha_1.csv"));
    ASSERT_EQ(r.status, 0) << r.err;
    torvane::DatasetMap datasets = torvane::parse_project(r.out);
    EXPECT_EQ(datasets.keys(), (std::vector<std::string>{"alpha_2", "alpha_1"}));
    EXPECT_EQ(datasets.at("alpha_1").created, at);
    EXPECT_EQ(r.out, torvane::project_json(datasets, at));

    Run to_file = run("project " + file("alpha_2.csv") + " " + file("alpha_1.csv") + " -o " +
                      file("year.quillmar"));
    ASSERT_EQ(to_file.status, 0) << to_file.err;
    EXPECT_EQ(to_file.out, "");
    EXPECT_EQ(read(base_ / "year.quillmar"), r.out);

    Run failed = run("project " + file("alpha_1.csv") + " -o " + file("missing/x.quillmar"));
    EXPECT_EQ(failed.status, 1);
    EXPECT_TRUE(failed.err.starts_with("プロジェクトの保存に失敗: ")) << failed.err;
}

TEST_F(ProjectCommands, DatasetsOfTheSameNameFromTwoProjectsAreBothKept) {
    write("other/alpha_1.csv", "利用日,10月 利用金額,利用店名\n2/5,800,店C\n");
    ASSERT_EQ(run("project " + file("alpha_1.csv") + " -o " + file("a.quillmar")).status, 0);
    ASSERT_EQ(run("project " + file("other/alpha_1.csv") + " -o " + file("b.quillmar")).status, 0);
    Run r = run("merge " + file("a.quillmar") + " " + file("b.quillmar"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, BOM +
                         "ソースファイル,利用日,利用金額,利用店名\r\n"
                         "alpha_1,1/5,1200,店A\r\n"
                         "alpha_1_1,2/5,800,店C\r\n");
}

TEST_F(ProjectCommands, AProjectFileStandsForOneOfItsDatasets) {
    ASSERT_EQ(run("project " + file("alpha_1.csv") + " " + file("alpha_2.csv") + " -o " +
                  file("year.quillmar"))
                  .status,
              0);
    write("bad.quillmar", "[]");
    const struct {
        std::string args;
        int status;
        std::string out_of;  // the statement whose export is expected, or the error's start
    } cases[] = {
        {"export " + file("year.quillmar"), 0, "alpha_1.csv"},
        {"export " + file("year.quillmar") + " --dataset alpha_2", 0, "alpha_2.csv"},
        {"--dataset alpha_2 export " + file("year.quillmar"), 0, "alpha_2.csv"},
        {"export " + file("year.quillmar") + " --dataset nothing", 1, "no dataset named"},
        {"export " + file("bad.quillmar"), 1, "プロジェクトの読み込みに失敗: "},
        {"export " + file("year.quillmar") + " --dataset", 2, "usage"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        Run r = run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.status == 0) {
            EXPECT_EQ(r.out, run("export " + file(c.out_of)).out);
        } else {
            EXPECT_NE(r.err.find(c.out_of), std::string::npos) << r.err;
        }
    }
}

}  // namespace
