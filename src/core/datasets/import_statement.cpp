/*
 * Turns a statement file into a stored dataset through steps the caller runs in order.
 * read_statement decodes the file and, given a layout table, may move the header down or supply
 * one, then takes the fingerprint again. find_duplicate compares that fingerprint with the
 * workspace's datasets. store_statement names the dataset after the file stem, stamps it with the
 * clock's time and makes it current. A preamble found by a layout travels as a JSON member in
 * extra_members, written by preamble_json_text and read back by dataset_preamble.
 */
#include "core/datasets/import_statement.h"

#include <nlohmann/json.hpp>

#include "core/text/files.h"
#include "core/text/json_string.h"

namespace torvane {

ImportedTable read_statement(const std::filesystem::path& path, Fingerprint fingerprint,
                             const LayoutTable* layouts) {
    std::optional<ImportedTable> table;
    // Any std::exception from reading, not only ReadError, becomes a CommandError carrying the
    // error-box prefix, so callers catch a single type.
    try {
        table = import_csv_file(path, fingerprint);
    } catch (const std::exception& e) {
        throw CommandError(std::string(IMPORT_FAILED_PREFIX) + e.what());
    }
    // nullopt means no encoding in the list both decoded the bytes and gave at least one record.
    if (!table) {
        throw CommandError("CSVファイルのエンコーディングを判定できませんでした");
    }
    if (layouts != nullptr && !layouts->empty()) {
        if (std::optional<LayoutFound> found =
                apply_layout(table->headers, table->data, *layouts)) {
            table->layout = std::move(found->name);
            table->preamble = std::move(found->preamble);
            // apply_layout has just replaced headers and data, so the fingerprint taken at import
            // no longer describes them and is taken again; with Skip the hash is left as it was.
            if (fingerprint == Fingerprint::Compute) {
                table->hash = calculate_file_hash(table->headers, table->data);
            }
        }
    }
    return std::move(*table);
}

// Builds the text by hand to get the project file's layout: two spaces per level, and each line
// and each cell on its own line. Example: the preamble {{"a"},{}} at level 0 gives "[\n  [\n
// \"a\"\n  ],\n  []\n]".
std::string preamble_json_text(const std::vector<Row>& preamble, std::size_t level) {
    auto indent = [](std::string& out, std::size_t n) { out.append(2 * n, ' '); };
    std::string out;
    if (preamble.empty()) {
        return "[]";
    }
    out += '[';
    for (std::size_t r = 0; r < preamble.size(); ++r) {
        out += r == 0 ? "\n" : ",\n";
        indent(out, level + 1);
        const Row& line = preamble[r];
        // An empty line is written inline as [] rather than spread over lines.
        if (line.empty()) {
            out += "[]";
            continue;
        }
        out += '[';
        for (std::size_t k = 0; k < line.size(); ++k) {
            out += k == 0 ? "\n" : ",\n";
            indent(out, level + 2);
            append_json_string(out, line[k]);
        }
        out += '\n';
        indent(out, level + 1);
        out += ']';
    }
    out += '\n';
    indent(out, level);
    out += ']';
    return out;
}

// Only the first member named PREAMBLE_MEMBER is read. Text that fails to parse, or any value
// other than an array of arrays of strings, gives an empty preamble rather than a partial one.
std::vector<Row> dataset_preamble(const Dataset& dataset) {
    for (const auto& [name, text] : dataset.extra_members) {
        if (name != PREAMBLE_MEMBER) {
            continue;
        }
        std::vector<Row> preamble;
        try {
            const nlohmann::json value = nlohmann::json::parse(text);
            if (!value.is_array()) {
                return {};
            }
            for (const auto& line : value) {
                if (!line.is_array()) {
                    return {};
                }
                Row cells;
                for (const auto& cell : line) {
                    if (!cell.is_string()) {
                        return {};
                    }
                    cells.push_back(cell.get<std::string>());
                }
                preamble.push_back(std::move(cells));
            }
        } catch (const nlohmann::json::exception&) {
            return {};
        }
        return preamble;
    }
    return {};
}

// Matches by fingerprint alone, so the same headers and data count as a duplicate whatever the
// file's name or encoding.
std::optional<std::string> find_duplicate(const Workspace& workspace, const ImportedTable& table) {
    return find_duplicate_dataset(workspace.datasets, table.hash);
}

std::string duplicate_question(const std::string& duplicate_name) {
    return "このCSVは既に「" + duplicate_name +
           "」として読み込まれています。\nそれでも追加しますか？";
}

StatusUpdate duplicate_skipped_status(const std::filesystem::path& path) {
    return {"重複のため読み込みをスキップしました: " + display_file_name(path), Tone::Notice};
}

StoredStatement store_statement(Workspace& workspace, const std::filesystem::path& path,
                                ImportedTable table, const Clock& clock) {
    StoredStatement stored;
    // The name is chosen from the names present before insertion, so set adds a new key rather
    // than replacing a dataset.
    stored.name = unique_dataset_name(workspace.datasets, file_stem(path));
    // The row count is read here, before table.data is moved into the dataset below.
    stored.rows = table.data.size();
    stored.encoding = std::move(table.encoding);
    Dataset dataset{std::move(table.headers), std::move(table.data), local_iso_timestamp(clock()),
                    std::move(table.hash)};
    // table.preamble is still intact here: only headers, data, encoding and hash were moved out of
    // table.
    if (!table.preamble.empty()) {
        dataset.extra_members.emplace_back(PREAMBLE_MEMBER, preamble_json_text(table.preamble, 0));
    }
    workspace.datasets.set(stored.name, std::move(dataset));
    workspace.current_dataset = stored.name;
    return stored;
}

StatusUpdate imported_status(const StoredStatement& stored) {
    return {"「" + stored.name + "」を読み込みました (" + std::to_string(stored.rows) +
                "行, encoding: " + stored.encoding + ")",
            Tone::Success};
}

}  // namespace torvane
