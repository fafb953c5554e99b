// The batch tool's import: the window's import flow, with SOURCE_DATE_EPOCH as its clock.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "core/clock.h"
#include "support/cli_runner.h"

namespace {

class ImportCommand : public torvane::testing::CliTest {
  protected:
    void TearDown() override { ::unsetenv("SOURCE_DATE_EPOCH"); }
};

TEST_F(ImportCommand, SourceDateEpochFixesTheCreationTime) {
    write("明細.csv", "日付,摘要\n1/2,店A\n");
    ::setenv("SOURCE_DATE_EPOCH", "1767225600", 1);
    const std::string created =
        torvane::local_iso_timestamp(torvane::TimePoint{std::chrono::seconds{1767225600}});
    Run r = run("import " + file("明細.csv") + " " + file("明細.csv"));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string record_tail = "  \"created\": \"" + created + "\",\n  \"hash\": \"";
    EXPECT_NE(r.out.find("\"name\": \"明細\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"name\": \"明細_1\""), std::string::npos) << r.out;
    std::size_t first = r.out.find(record_tail);
    ASSERT_NE(first, std::string::npos) << r.out;
    EXPECT_NE(r.out.find(record_tail, first + 1), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "このCSVは既に「明細」として読み込まれています: " +
                         (base_ / "明細.csv").string() + " (もう一度読み込みます)\n");

    // The same run again gives the same bytes.
    EXPECT_EQ(run("import " + file("明細.csv") + " " + file("明細.csv")).out, r.out);
}

TEST_F(ImportCommand, MalformedSourceDateEpochIsAUsageError) {
    write("a.csv", "x\n1\n");
    for (const char* text : {"", "12x", "-5", "1.5"}) {
        SCOPED_TRACE(text);
        ::setenv("SOURCE_DATE_EPOCH", text, 1);
        Run r = run("import " + file("a.csv"));
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.err.starts_with("SOURCE_DATE_EPOCH is not a count of seconds: ")) << r.err;
    }
}

TEST_F(ImportCommand, FailuresSayWhatTheWindowsBoxSays) {
    write("empty.csv", "");
    Run r = run("import " + file("empty.csv"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "CSVファイルのエンコーディングを判定できませんでした\n");
    r = run("import " + file("missing.csv"));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.starts_with("CSVの読み込みに失敗: ")) << r.err;
}

}  // namespace
