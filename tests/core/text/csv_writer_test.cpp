#include "core/text/csv_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace torvane {
namespace {

TEST(CsvWriter, FieldQuoting) {
    const struct {
        const char* field;
        const char* expected;
    } cases[] = {
        {"plain", "plain"},
        {"", ""},
        {" 前後の空白 ", " 前後の空白 "},
        {"1,550.50", "\"1,550.50\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
        {"line\nbreak", "\"line\nbreak\""},
        {"cr\rhere", "\"cr\rhere\""},
        {"crlf\r\n", "\"crlf\r\n\""},
        {"tab\there", "tab\there"},
        {"semi;colon", "semi;colon"},
        {"'single'", "'single'"},
        {"０１２３", "０１２３"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        std::string out;
        append_csv_field(out, c.field);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(CsvWriter, Rows) {
    const struct {
        std::vector<std::string> row;
        const char* expected;
    } cases[] = {
        {{}, "\r\n"},
        {{""}, "\"\"\r\n"},
        {{"", ""}, ",\r\n"},
        {{"a", "", "c"}, "a,,c\r\n"},
        {{"総合計", "1", "2", "3", ""}, "総合計,1,2,3,\r\n"},
        {{"a,b", "c"}, "\"a,b\",c\r\n"},
    };
    for (const auto& c : cases) {
        std::string out;
        append_csv_row(out, c.row);
        EXPECT_EQ(out, c.expected);
    }
}

class CsvFile : public testing::TempDirTest {};

TEST_F(CsvFile, WritesBomRowsAndTruncates) {
    auto path = dir_ / "out.csv";
    {
        std::ofstream old(path, std::ios::binary);
        old << "previous content that is longer than the new one\n";
    }
    CsvFileWriter file(path);
    file.write_row({"a", "b"});
    file.write_row({});
    file.close();
    EXPECT_EQ(read(path),
              "\xEF\xBB\xBF"
              "a,b\r\n\r\n");

    CsvStringWriter text;
    text.write_row({"a", "b"});
    text.write_row({});
    EXPECT_EQ(text.bytes(), read(path));
}

TEST_F(CsvFile, UnwritableTargetsFail) {
    auto under_file = dir_ / "plain";
    { std::ofstream f(under_file); }
    const std::filesystem::path targets[] = {dir_, under_file / "x.csv",
                                             dir_ / "missing" / "x.csv"};
    for (const auto& target : targets) {
        SCOPED_TRACE(target.string());
        try {
            CsvFileWriter file(target);
            FAIL() << "opened";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(target.string()), std::string::npos) << e.what();
        }
    }
}

TEST_F(CsvFile, RowsBeforeAnExceptionStay) {
    auto path = dir_ / "partial.csv";
    try {
        CsvFileWriter file(path);
        file.write_row({"kept"});
        throw std::runtime_error("later failure");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(read(path),
              "\xEF\xBB\xBF"
              "kept\r\n");
}

TEST_F(CsvFile, FullDeviceIsReported) {
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    CsvFileWriter file("/dev/full");
    file.write_row({"x"});
    EXPECT_THROW(file.close(), std::runtime_error);
}

}  // namespace
}  // namespace torvane
