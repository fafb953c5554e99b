/*
 * Tests CSV import from raw bytes to a table: encoding detection, the strict decoders, the CSV
 * dialect reader, the per-cell length limit, dropping of blank records, the content fingerprint,
 * dataset naming and reading from paths. import_csv_bytes is the entry most tests call. It returns
 * no value when no encoding decodes the input and throws CsvReadError when a cell is too long. The
 * fingerprint tests pair calculate_file_hash with canonical_table_json, so the same cells in other
 * line ends, encodings or with blank records give the same hash.
 */
#include "core/datasets/csv_import.h"
#include "core/text/decode.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"

namespace torvane {
namespace {

using Records = std::vector<Row>;

// One detection case: the input bytes, the encoding name expected back, the decoded header record
// and the number of data rows after it.
struct EncodingCase {
    const char* label;
    std::string bytes;
    std::string encoding;
    Row headers;
    std::size_t rows;
};

TEST(CsvImport, FindsTheFirstEncodingThatDecodes) {
    // UTF-8 text, with or without a leading byte-order mark, reports utf-8-sig with the mark
    // removed, and 7-bit escape sequences stay as plain UTF-8 text. Input UTF-8 refuses reports
    // shift-jis where Shift_JIS reads it, cp932 for the characters only CP932 has, and euc-jp
    // where only EUC-JP decodes. A file holding the mark alone reports utf-8 and keeps U+FEFF as
    // its one header cell.
    const EncodingCase cases[] = {
        {"Shift_JIS wave dash", "\x81\x60", "shift-jis", {"\u301C"}, 0},
        {"Shift_JIS minus sign", "\x81\x7C", "shift-jis", {"\u2212"}, 0},
        {"Shift_JIS backslash and tilde stay ASCII", "\x82\xA0\\~", "shift-jis", {"\u3042\\~"}, 0},
        {"circled digit only in CP932", "\x87\x40", "cp932", {"\u2460"}, 0},
        {"CP932 single bytes of the Microsoft table",
         "\x87\x40\x80\xA0\xFD",
         "cp932",
         {"\u2460\u0080\uF8F0\uF8F1"},
         0},
        {"byte-order mark alone", "\xEF\xBB\xBF", "utf-8", {"\uFEFF"}, 0},
        {"byte-order mark skipped",
         "\xEF\xBB\xBF\xE6\x97\xA5,a\n1,2\n",
         "utf-8-sig",
         {"日", "a"},
         1},
        {"7-bit ISO-2022-JP text read as UTF-8",
         "\x1B$B$3$s\x1B(B,x\n",
         "utf-8-sig",
         {"\x1B$B$3$s\x1B(B", "x"},
         0},
        {"only EUC-JP decodes", "a,\xEB\xA1\n", "euc-jp", {"a", "\u8966"}, 0},
        {"EUC-JP tilde of JIS X 0212", "\xEB\xA1\x8F\xA2\xB7", "euc-jp", {"\u8966~"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // rows counts the data records after the header, so it is 1 for the byte-order-mark case
        // that has one line after its header.
        auto table = import_csv_bytes(c.bytes);
        ASSERT_TRUE(table.has_value());
        EXPECT_EQ(table->encoding, c.encoding);
        EXPECT_EQ(table->headers, c.headers);
        EXPECT_EQ(table->data.size(), c.rows);
    }
}

TEST(CsvImport, RefusesWhatNoEncodingDecodes) {
    const std::string cases[] = {
        "",                                  // empty file: no record under any encoding
        "\xA4\xA2\x85",                      // a lone C1 byte is not EUC-JP; the rest fails earlier
        std::string("\xFF\xFE\x00\x81", 4),  // binary junk
    };
    for (const auto& bytes : cases) {
        EXPECT_FALSE(import_csv_bytes(bytes).has_value()) << ::testing::PrintToString(bytes);
    }
}

TEST(CsvImport, StrictDecodersRefuseMalformedInput) {
    EXPECT_FALSE(decode_strict("\xED\xA0\x80", "utf-8"));   // encoded surrogate
    EXPECT_FALSE(decode_strict("\xC0\xAF", "utf-8"));       // overlong
    EXPECT_FALSE(decode_strict("\x87\x40", "shift-jis"));   // extension row
    EXPECT_FALSE(decode_strict("\x82", "cp932"));           // truncated lead byte
    EXPECT_FALSE(decode_strict("\x85\xA4\xA2", "euc-jp"));  // C1 byte
    EXPECT_FALSE(decode_strict("\x1B$(D", "iso-2022-jp"));  // unknown designation
    EXPECT_EQ(decode_strict("\x1B$B$3\x1B(B", "iso-2022-jp"), "\u3053");
    // Half-width katakana triple in size when decoded.
    std::string katakana;
    for (int i = 0; i < 1000; ++i) {
        katakana += "\uFF71";
    }
    // 1000 input bytes must give exactly 1000 three-byte characters, with none dropped or cut
    // short.
    EXPECT_EQ(decode_strict(std::string(1000, '\xB1'), "shift-jis"), katakana);
    // The longer designation form must give the same character as the shorter one above.
    EXPECT_EQ(decode_strict("\x1B$(B$3\x1B(B", "iso-2022-jp"), "\u3053");
}

// Already decoded text and the records the reader must produce; an empty line gives an empty Row.
struct DialectCase {
    const char* label;
    std::string text;
    Records records;
};

TEST(CsvReader, ReadsTheDialect) {
    // Cells are never trimmed, and a quote opens a quoted cell only as the cell's first character.
    // Text after a closing quote is appended to the cell, CR LF inside quotes becomes LF, and an
    // unterminated quote runs to the end of the input.
    const DialectCase cases[] = {
        {"plain cells, no trimming", "a, b ,c\n", {{"a", " b ", "c"}}},
        {"last line without line end", "a\nb", {{"a"}, {"b"}}},
        {"CR LF and lone CR", "a\r\nb\rc\n", {{"a"}, {"b"}, {"c"}}},
        {"quoted comma, doubled quote, line ends",
         "\"x,\"\"y\"\"\r\nz\",w\n",
         {{"x,\"y\"\nz", "w"}}},
        {"text after the closing quote", "\"ab\"cd,\"a\" ,e\n", {{"abcd", "a ", "e"}}},
        {"quote inside unquoted cell", "a\"b\",c\n", {{"a\"b\"", "c"}}},
        {"space before a quote", " \"a\",b\n", {{" \"a\"", "b"}}},
        {"empty line and lone comma", "\n,\n", {{}, {"", ""}}},
        {"trailing comma", "a,\n", {{"a", ""}}},
        {"unterminated quote at the end", "a,\"b\nc", {{"a", "b\nc"}}},
        {"NUL in a cell", std::string("a\0b,c\n", 6), {{std::string("a\0b", 3), "c"}}},
        {"quote after closing quote text", "\"a\"b\"c,d", {{"ab\"c", "d"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(parse_csv_records(c.text), c.records);
    }
}

TEST(CsvReader, RefusesACellOverTheLimit) {
    // The limit is inclusive: a cell of exactly MAX_CELL_CHARACTERS is kept, and one more
    // character throws.
    std::string at_limit(MAX_CELL_CHARACTERS, 'x');
    EXPECT_EQ(parse_csv_records(at_limit + ",y").front().size(), 2u);
    // Characters are counted, not bytes: the limit in three-byte characters still passes.
    std::string wide;
    for (std::size_t i = 0; i < MAX_CELL_CHARACTERS; ++i) {
        wide += "\u3042";
    }
    EXPECT_NO_THROW(parse_csv_records(wide));
    EXPECT_THROW(parse_csv_records("\"" + at_limit + "x\""), CsvReadError);
    // import_csv_bytes lets CsvReadError through instead of returning no value, even for an
    // unquoted last cell.
    EXPECT_THROW(import_csv_bytes("h\n" + at_limit + "x"), CsvReadError);
}

TEST(CsvImport, DropsBlankRecordsAndKeepsOthersWhole) {
    // Records whose cells are all blank, ideographic space U+3000 included, are dropped: ",", the
    // line of spaces and the empty line. "1, " has a non-blank cell and is kept with its space.
    auto table = import_csv_bytes("h1,h2\n,\n \u3000, \n\n1, \n");
    ASSERT_TRUE(table);
    EXPECT_EQ(table->data, (Records{{"1", " "}}));

    // An empty first line becomes an empty header, and the next line stays data instead of
    // becoming the header.
    auto header_only = import_csv_bytes("\nx\n");
    ASSERT_TRUE(header_only);
    EXPECT_TRUE(header_only->headers.empty());
    EXPECT_EQ(header_only->data, (Records{{"x"}}));
}

TEST(Fingerprint, MatchesTheCanonicalText) {
    Row headers = {"日付", "金額", "メモ"};
    std::vector<Row> data = {{"1/2", "1,000", "A\"B\nC"}};
    EXPECT_EQ(canonical_table_json(headers, data),
              "{\"data\": [[\"1/2\", \"1,000\", \"A\\\"B\\nC\"]], \"headers\": "
              "[\"\\u65e5\\u4ed8\", \"\\u91d1\\u984d\", \"\\u30e1\\u30e2\"]}");
    EXPECT_EQ(calculate_file_hash(headers, data), "02f7d07441bb2600ae1d2e5e4b164bae");
    // A cell far longer than the writer's buffer.
    std::string long_cell;
    std::string long_json;
    for (int i = 0; i < 50000; ++i) {
        long_cell += "a\u3042";
        long_json += "a\\u3042";
    }
    // 50000 repeats give 100000 characters of input, checking that escaping stays correct for
    // cells longer than any fixed buffer.
    EXPECT_EQ(canonical_table_json({long_cell}, {}),
              "{\"data\": [], \"headers\": [\"" + long_json + "\"]}");
    EXPECT_EQ(canonical_table_json({"\U0001F374\x7F\t\\"}, {}),
              "{\"data\": [], \"headers\": [\"\\ud83c\\udf74\\u007f\\t\\\\\"]}");
}

TEST(Fingerprint, SameContentInAnotherFormIsADuplicate) {
    auto lf = import_csv_bytes("店,金額\nA,1\n");
    auto crlf_blank = import_csv_bytes("店,金額\r\n\r\n,\r\nA,1\r\n");
    auto sjis = import_csv_bytes("\x93\x58,\x8B\xE0\x8A\x7A\nA,1\n");
    auto trailing_space = import_csv_bytes("店,金額\nA ,1\n");
    // The hash depends only on the decoded cells left after blank records are dropped, so line
    // ends, blank records and encoding do not change it. A trailing space does, because cells are
    // not trimmed.
    ASSERT_TRUE(lf && crlf_blank && sjis && trailing_space);
    EXPECT_EQ(sjis->encoding, "shift-jis");
    EXPECT_EQ(lf->hash, crlf_blank->hash);
    EXPECT_EQ(lf->hash, sjis->hash);
    EXPECT_NE(lf->hash, trailing_space->hash);
}

// Past a megabyte of text the fingerprint is computed on a second thread while the rows are
// read; it must equal the fingerprint of the table read, and a read failure must stop both.
TEST(Fingerprint, LargeTablesGiveTheSameFingerprintAndFailures) {
    std::string text = "店,金額,メモ\r\n";
    for (int r = 0; r < 60000; ++r) {
        text +=
            "店" + std::to_string(r) + ",\"1,2" + std::to_string(r % 10) + "\",\"a\"\"b\r\nc\"\r\n";
        if (r % 1000 == 0) {
            text += " , \r\n";  // blank: dropped
        }
    }
    // 1 << 20 is 1048576 bytes; the text must pass it so that the large-table path is the one
    // being run.
    ASSERT_GT(text.size(), std::size_t{1} << 20);
    auto table = import_csv_bytes(text);
    ASSERT_TRUE(table);
    // Exactly 60000: the 60 blank records added at r = 0, 1000, ..., 59000 are all dropped.
    ASSERT_EQ(table->data.size(), 60000u);
    EXPECT_EQ(table->data[59999][0], "店59999");
    // CR LF inside the quoted cell comes back as LF.
    EXPECT_EQ(table->data[7][2], "a\"b\nc");
    EXPECT_EQ(table->hash, calculate_file_hash(table->headers, table->data));
    // The hash must differ from that of an empty table, so it really covers the rows.
    EXPECT_NE(table->hash, calculate_file_hash(table->headers, RowStore{}));

    // Without the fingerprint, small or large, the same table comes out with no hash.
    for (const std::string& bytes : {std::string("a,b\n1,2\n"), text}) {
        auto with = import_csv_bytes(bytes);
        auto without = import_csv_bytes(bytes, Fingerprint::Skip);
        ASSERT_TRUE(with && without);
        EXPECT_EQ(without->headers, with->headers);
        EXPECT_EQ(without->data, with->data);
        EXPECT_EQ(without->encoding, with->encoding);
        // Skipping leaves the hash as an empty string, which find_duplicate_dataset matches to
        // nothing, as the naming test below shows.
        EXPECT_EQ(without->hash, "");
    }

    // The over-long cell comes last, so the large read fails only late, and both modes must still
    // throw.
    std::string too_long = text + "\"" + std::string(MAX_CELL_CHARACTERS + 1, 'x') + "\"\r\n";
    EXPECT_THROW(import_csv_bytes(too_long), CsvReadError);
    EXPECT_THROW(import_csv_bytes(too_long, Fingerprint::Skip), CsvReadError);
}

TEST(Naming, StemsAndFreeNames) {
    // A suffix is cut only when the dot has characters on both sides, so ".csv" and "a." stay
    // whole and "a.b.csv" loses only its last suffix.
    EXPECT_EQ(file_stem("/x/明細.csv"), "明細");
    EXPECT_EQ(file_stem("a.b.csv"), "a.b");
    EXPECT_EQ(file_stem(".csv"), ".csv");
    EXPECT_EQ(file_stem("a."), "a.");
    EXPECT_EQ(file_stem("noext"), "noext");
    // Names that are not UTF-8: Shift_JIS from a Windows archive, and bytes that decode as nothing.
    EXPECT_EQ(file_stem("/x/\x96\xBE\x8D\xD7.csv"), "明細");
    EXPECT_EQ(file_stem("/x/\xA0\x81 a.csv"), "\uFFFD\uFFFD a");

    DatasetMap datasets;
    EXPECT_EQ(unique_dataset_name(datasets, "明細"), "明細");
    datasets.set("明細", Dataset{{}, {}, "", "h"});
    // A taken name gets "_1", then "_2", and so on until a free name is found.
    EXPECT_EQ(unique_dataset_name(datasets, "明細"), "明細_1");
    datasets.set("明細_1", Dataset{{}, {}, "", "h"});
    EXPECT_EQ(unique_dataset_name(datasets, "明細"), "明細_2");
    EXPECT_EQ(find_duplicate_dataset(datasets, "h"), "明細");
    EXPECT_EQ(find_duplicate_dataset(datasets, ""), std::nullopt);
}

TEST(CsvImport, UnreadablePathIsAReadError) {
    // A missing path and a directory both raise ReadError rather than returning no value.
    EXPECT_THROW(import_csv_file("/nonexistent/file.csv"), ReadError);
    EXPECT_THROW(import_csv_file(std::filesystem::temp_directory_path()), ReadError);
}

TEST(CsvImport, FileWithNameNotInUtf8IsReadByItsRealName) {
    testing::TempDir folder;
    // The file name is raw bytes that are not UTF-8, and the returned path must still open the
    // file.
    auto file = folder.write("\x96\xBE\x8D\xD7.csv", "a,b\n1,2\n");
    auto table = import_csv_file(file);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->headers, (Row{"a", "b"}));
    EXPECT_EQ(file_stem(file), "明細");
}

TEST(CsvImport, SpecialFilesFailAtOnceWithAClearMessage) {
    testing::TempDir folder;
    const auto fifo = folder / "pipe.csv";
    // A FIFO with no writer would make an open for reading wait, and /dev/zero never ends, so both
    // must be refused by file type.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    for (const std::filesystem::path& path : {fifo, std::filesystem::path("/dev/zero")}) {
        try {
            import_csv_file(path);
            ADD_FAILURE() << path << " was read";
        } catch (const ReadError& e) {
            // Only the fixed phrase is checked, because the rest of the message holds the path.
            EXPECT_NE(std::string(e.what()).find("は通常のファイルではありません"),
                      std::string::npos)
                << e.what();
        }
    }
}

}  // namespace
}  // namespace torvane
