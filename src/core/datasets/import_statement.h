// Importing a statement file into the workspace, as the window and the batch tool both do it:
// read and decode, check for a duplicate, pick a free name, store the dataset with its creation
// time. The duplicate question sits between the two calls, so the window can ask it and the
// batch tool can answer it with yes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/clock.h"
#include "core/datasets/csv_import.h"
#include "core/datasets/layouts.h"
#include "core/datasets/workspace.h"
#include "core/report.h"

namespace torvane {

// The error box's prefix for an import that fails.
inline constexpr std::string_view IMPORT_FAILED_PREFIX = "CSVの読み込みに失敗: ";

// Reads and decodes the file. Throws CommandError whose message is the whole error box text:
// "CSVの読み込みに失敗: {error}" when it cannot be read, or
// "CSVファイルのエンコーディングを判定できませんでした" when no encoding fits.
// With a layout table, a statement whose header line a layout knows is taken from that line on
// (the lines above it kept as the preamble), and a header-less one of a known shape gets the
// layout's header; the fingerprint is then that of the table so read.
ImportedTable read_statement(const std::filesystem::path& path,
                             Fingerprint fingerprint = Fingerprint::Compute,
                             const LayoutTable* layouts = nullptr);

// The dataset member that keeps a statement's preamble in the project file, when it has one.
inline constexpr std::string_view PREAMBLE_MEMBER = "preamble";

// The preamble as the project file writes it: an array of arrays of texts, in the project
// file's layout at nesting `level`.
std::string preamble_json_text(const std::vector<Row>& preamble, std::size_t level);

// The preamble a dataset keeps (none when it has no such member or it is not a list of lists of
// texts).
std::vector<Row> dataset_preamble(const Dataset& dataset);

// The name of the first dataset (map order) already imported from the same content, if any.
std::optional<std::string> find_duplicate(const Workspace& workspace, const ImportedTable& table);

// The duplicate question ("重複検出") naming that dataset.
std::string duplicate_question(const std::string& duplicate_name);

// The status shown when the person declines to import a duplicate.
StatusUpdate duplicate_skipped_status(const std::filesystem::path& path);

// What an import stored.
struct StoredStatement {
    std::string name;      // the dataset's name in the map
    std::size_t rows = 0;  // its data rows
    std::string encoding;  // the encoding it was read in
};

// Stores the table as a new dataset at the end of the map, named after the file's stem (numbered
// when taken), created at the clock's time, and makes it the current dataset.
StoredStatement store_statement(Workspace& workspace, const std::filesystem::path& path,
                                ImportedTable table, const Clock& clock);

// "「{name}」を読み込みました ({rows}行, encoding: {encoding})", in the success tone.
StatusUpdate imported_status(const StoredStatement& stored);

}  // namespace torvane
