/*
 * Checks the two CSV exports: a stored dataset, and the ticked columns of the shown rows. Each
 * file starts with the BOM and ends every line with CRLF. Cells holding a comma or a quote are
 * quoted, with inner quotes doubled. Rows keep their stored length rather than being padded to the
 * header. A missing dataset or a target that cannot be written raises CommandError.
 */
#include "core/export/sheet_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/report.h"
#include "support/shared_values.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

using torvane::testing::TempDirTest;

using testing::BOM;

class SheetExport : public TempDirTest {};

TEST_F(SheetExport, WritesStoredRowsUnchanged) {
    DatasetMap datasets;
    // Rows are written at their stored length: the one-cell row stays one cell and the extra
    // fourth cell is kept. Full-width digits and the leading zero pass through as text. A row of
    // one empty cell is written as "" so that it does not look like an empty line.
    datasets.set("明細", Dataset{{"日付", "摘要", "金額"},
                                 {{"01/05", "店, 本店", "0123"},
                                  {"01/06"},
                                  {"01/07", "ｶﾌｪ", "１２３", "extra"},
                                  {""},
                                  {"say \"hi\"", "", "1"}},
                                 "",
                                 ""});
    auto path = dir_ / "明細.csv";
    EXPECT_EQ(export_current_csv(datasets, "明細", path),
              "CSVファイルをエクスポートしました: 明細.csv");
    EXPECT_EQ(read(path), BOM +
                              "日付,摘要,金額\r\n"
                              "01/05,\"店, 本店\",0123\r\n"
                              "01/06\r\n"
                              "01/07,ｶﾌｪ,１２３,extra\r\n"
                              "\"\"\r\n"
                              "\"say \"\"hi\"\"\",,1\r\n");
}

TEST_F(SheetExport, FailuresAreReported) {
    DatasetMap datasets;
    datasets.set("a", Dataset{{"h"}, {{"v"}}, "", ""});
    auto missing = dir_ / "missing.csv";
    EXPECT_THROW(export_current_csv(datasets, "gone", missing), CommandError);
    // The unknown dataset name must throw before the target is opened, so no empty file is left
    // behind.
    EXPECT_FALSE(std::filesystem::exists(missing)) << "the lookup comes before the file";

    auto regular = dir_ / "file";
    { std::ofstream f(regular); }
    // A folder, and a path under a regular file, cannot be opened for writing. Both export
    // functions must report this as CommandError.
    for (const auto& target : {std::filesystem::path(dir_), regular / "x.csv"}) {
        EXPECT_THROW(export_current_csv(datasets, "a", target), CommandError) << target;
        EXPECT_THROW(export_selected_columns_csv({"h"}, {{"v"}}, {0}, target), CommandError)
            << target;
    }
}

TEST_F(SheetExport, SelectedColumnsAfterUnticking) {
    const std::vector<std::string> columns = {"科目", "日付", "摘要", "金額"};
    const std::vector<Row> shown = {
        {"🍴 食費", "01/05", "コンビニA", "1,200"},
        {"未分類", "01/06", "謎の店"},  // short stored row: trailing ticked cells left out
        {"未分類", "", "", ""},
        {"🍴 食費", "01/07", "コンビニB", "350"},
    };
    // Ticked columns are written in column order, whatever order the ticks arrive in. Cells past
    // the end of a short row are left out: with ticks 3 and 0, the 謎の店 row becomes 未分類 alone. With
    // only column 3 ticked, that same row gives an empty line, while a row whose single written
    // cell is empty gives "".
    const struct {
        std::vector<std::size_t> ticked;
        std::string expected;
        std::string message;
    } cases[] = {
        {{0, 1, 2, 3},
         "科目,日付,摘要,金額\r\n🍴 食費,01/05,コンビニA,\"1,200\"\r\n未分類,01/06,謎の店\r\n"
         "未分類,,,\r\n🍴 食費,01/07,コンビニB,350\r\n",
         "選択列をCSVエクスポートしました (4列): sel.csv"},
        {{3, 0},  // the window may hand the ticks in any order
         "科目,金額\r\n🍴 食費,\"1,200\"\r\n未分類\r\n未分類,\r\n🍴 食費,350\r\n",
         "選択列をCSVエクスポートしました (2列): sel.csv"},
        {{0},
         "科目\r\n🍴 食費\r\n未分類\r\n未分類\r\n🍴 食費\r\n",
         "選択列をCSVエクスポートしました (1列): sel.csv"},
        {{2},
         "摘要\r\nコンビニA\r\n謎の店\r\n\"\"\r\nコンビニB\r\n",
         "選択列をCSVエクスポートしました (1列): sel.csv"},
        {{3},
         "金額\r\n\"1,200\"\r\n\r\n\"\"\r\n350\r\n",
         "選択列をCSVエクスポートしました (1列): sel.csv"},
    };
    auto path = dir_ / "sel.csv";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(export_selected_columns_csv(columns, shown, c.ticked, path), c.message);
        EXPECT_EQ(read(path), BOM + c.expected);
    }
}

}  // namespace
}  // namespace torvane
