// Reading a statement CSV file: the encoding found by trial, strict decoding, the CSV dialect,
// blank records dropped, and the fingerprint.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/datasets/dataset.h"
#include "core/text/csv_reader.h"

namespace torvane {

// The encodings tried, in this order, named as the status line names them.
inline const std::vector<std::string> IMPORT_ENCODINGS = {"utf-8-sig", "utf-8",  "shift-jis",
                                                          "cp932",     "euc-jp", "iso-2022-jp"};

// A failure while reading (file unreadable, a cell over the limit): the import stops at once.
using ReadError = CsvReadError;

struct ImportedTable {
    Row headers;
    RowStore data;
    std::string encoding;  // one of IMPORT_ENCODINGS
    std::string hash;      // fingerprint of headers and data
    // Set when a layout of the layout table placed the header: its name, and the lines above
    // the header line (not part of the headers, the data or the fingerprint).
    std::string layout;
    std::vector<Row> preamble;
};

// Whether an import computes the fingerprint. Only work that compares or stores it needs it (the
// window's import, the duplicate check, project files); a one-statement report does not, and
// skipping it leaves the second core to the rest.
enum class Fingerprint { Compute, Skip };

// The first encoding of IMPORT_ENCODINGS that decodes the bytes and gives at least one record;
// nullopt when none does. Throws ReadError as parse_csv_records does. With Fingerprint::Skip the
// hash is left empty.
std::optional<ImportedTable> import_csv_bytes(std::string_view bytes,
                                              Fingerprint fingerprint = Fingerprint::Compute);

// The same for a file; throws ReadError when it cannot be opened or read.
std::optional<ImportedTable> import_csv_file(const std::filesystem::path& path,
                                             Fingerprint fingerprint = Fingerprint::Compute);

// MD5 (32 lower-case hex digits) of the canonical JSON text of headers and data.
std::string calculate_file_hash(const Row& headers, const RowStore& data);

// The canonical text itself: {"data": [...], "headers": [...]}, ASCII only.
std::string canonical_table_json(const Row& headers, const RowStore& data);

// The file's name without folder and without its extension (a leading or trailing dot does not
// start an extension), as UTF-8 text: a name in other bytes is decoded as display_file_name does.
std::string file_stem(const std::filesystem::path& path);

// `stem`, or the first free of stem_1, stem_2, ...
std::string unique_dataset_name(const DatasetMap& datasets, const std::string& stem);

// The first dataset in map order whose hash equals `hash`.
std::optional<std::string> find_duplicate_dataset(const DatasetMap& datasets,
                                                  const std::string& hash);

}  // namespace torvane
