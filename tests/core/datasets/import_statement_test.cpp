// The import flow the window and the batch tool share, the clock's text and the workspace.
#include "core/datasets/import_statement.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <ctime>

#include "support/local_time.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

using testing::local_time_point;
using testing::TempDir;

TEST(LocalIsoTimestamp, LocalTimeWithMicrosecondsShownUnlessZero) {
    // A zone east of UTC, so that a text written in UTC would differ.
    const char* saved = std::getenv("TZ");
    // The value is copied because a later setenv may overwrite the text that getenv points to, and
    // the zone is restored so later tests run in the zone they started with.
    const std::string saved_zone = saved ? saved : "";
    ::setenv("TZ", "JST-9", 1);
    ::tzset();
    // JST-9 is UTC+9 in POSIX TZ syntax, so epoch 0 prints as 09:00, and tzset makes the change
    // take effect.
    EXPECT_EQ(local_iso_timestamp(TimePoint{std::chrono::seconds{0}}), "1970-01-01T09:00:00");
    // Microseconds print as six digits, so 120 becomes .000120, and they are left off entirely
    // when zero.
    EXPECT_EQ(local_iso_timestamp(local_time_point(2026, 1, 5, 9, 3, 7, 120)),
              "2026-01-05T09:03:07.000120");
    EXPECT_EQ(local_iso_timestamp(local_time_point(2026, 12, 31, 23, 59, 59, 999999)),
              "2026-12-31T23:59:59.999999");
    EXPECT_EQ(local_iso_timestamp(local_time_point(2026, 1, 5, 0, 0, 0)), "2026-01-05T00:00:00");
    if (saved) {
        ::setenv("TZ", saved_zone.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
}

TEST(Workspace, CurrentNeedsANameThatIsInTheMap) {
    Workspace workspace;
    EXPECT_EQ(workspace.current(), nullptr);
    workspace.datasets.set("a", Dataset{{"h"}, {}, "", ""});
    workspace.current_dataset = "";
    // An empty name gives nullptr, and so does a name that is not in the map.
    EXPECT_EQ(workspace.current(), nullptr);
    workspace.current_dataset = "b";
    EXPECT_EQ(workspace.current(), nullptr);
    workspace.current_dataset = "a";
    ASSERT_NE(workspace.current(), nullptr);
    // current() returns the map's own entry, the same pointer find gives, and so does the const
    // overload.
    EXPECT_EQ(workspace.current(), workspace.datasets.find("a"));
    EXPECT_EQ(std::as_const(workspace).current(), workspace.datasets.find("a"));
}

TEST(ImportStatement, StoresNumberedDatasetsCreatedAtTheClocksTime) {
    TempDir folder;
    folder.write("明細.csv", "日付,摘要\n1/2,店A\n\n1/3,店B\n");
    const auto path = folder / "明細.csv";
    Workspace workspace;
    // The fixed clock makes created predictable: 5 microseconds print as .000005.
    const Clock clock = fixed_clock(local_time_point(2026, 2, 1, 8, 30, 0, 5));

    ImportedTable first = read_statement(path);
    EXPECT_EQ(find_duplicate(workspace, first), std::nullopt);
    // Reading and storing are separate steps, so the duplicate check can sit between them. Storing
    // names, inserts and selects the dataset.
    StoredStatement stored = store_statement(workspace, path, std::move(first), clock);
    EXPECT_EQ(stored.name, "明細");
    // Two rows, because the empty line between the records is dropped.
    EXPECT_EQ(stored.rows, 2u);
    EXPECT_EQ(workspace.current_dataset, "明細");
    const Dataset& dataset = workspace.datasets.at("明細");
    EXPECT_EQ(dataset.headers, (Row{"日付", "摘要"}));
    EXPECT_EQ(dataset.created, "2026-02-01T08:30:00.000005");
    // 32 characters, the same fingerprint length checked in the CSV import tests.
    EXPECT_EQ(dataset.hash.size(), 32u);
    EXPECT_EQ(imported_status(stored),
              (StatusUpdate{"「明細」を読み込みました (2行, encoding: utf-8-sig)", Tone::Success}));

    ImportedTable again = read_statement(path);
    auto duplicate = find_duplicate(workspace, again);
    // The same content gives the same hash, so the first dataset's name comes back.
    ASSERT_EQ(duplicate, "明細");
    EXPECT_EQ(duplicate_question(*duplicate),
              "このCSVは既に「明細」として読み込まれています。\nそれでも追加しますか？");
    EXPECT_EQ(duplicate_skipped_status(path),
              (StatusUpdate{"重複のため読み込みをスキップしました: 明細.csv", Tone::Notice}));
    // Storing anyway appends 明細_1 at the end of the map and makes it current.
    EXPECT_EQ(store_statement(workspace, path, std::move(again), clock).name, "明細_1");
    EXPECT_EQ(workspace.datasets.keys(), (std::vector<std::string>{"明細", "明細_1"}));
    EXPECT_EQ(workspace.current_dataset, "明細_1");
}

TEST(ImportStatement, FailuresCarryTheWholeBoxText) {
    TempDir folder;
    folder.write("empty.csv", "");
    const struct {
        std::filesystem::path path;
        std::string box;
    } cases[] = {
        {folder / "empty.csv", "CSVファイルのエンコーディングを判定できませんでした"},
        {folder / "missing.csv", "CSVの読み込みに失敗: "},
        {folder.path(), "CSVの読み込みに失敗: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        try {
            read_statement(c.path);
            ADD_FAILURE() << "no failure";
        } catch (const CommandError& e) {
            EXPECT_TRUE(e.message().starts_with(c.box)) << e.message();
            // A message ending in ": " must have the reason appended after it, while the encoding
            // failure is the fixed text alone.
            if (c.box.ends_with(": ")) {
                EXPECT_GT(e.message().size(), c.box.size()) << "the reason is missing";
            } else {
                EXPECT_EQ(e.message(), c.box);
            }
        }
    }
}

}  // namespace
}  // namespace torvane
