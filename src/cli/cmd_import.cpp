#include <nlohmann/json.hpp>

#include <ostream>
#include <sstream>
#include <utility>

#include "cli/cli.h"
#include "core/datasets/import_statement.h"
#include "core/datasets/project_file.h"
#include "core/export/statement_reading.h"
#include "core/text/files.h"
#include "core/text/json_string.h"
#include "core/text/unicode.h"

namespace torvane::cli {

namespace {

// A list of strings at nesting level `level` of dump(2).
template <typename Cells>
void append_string_list(std::string& out, const Cells& cells, std::size_t level) {
    if (cells.size() == 0) {
        out += "[]";
        return;
    }
    const std::string inner(2 * level + 2, ' ');
    out += "[\n";
    for (std::size_t k = 0; k < cells.size(); ++k) {
        out += inner;
        append_json_string(out, cells[k]);
        out += k + 1 < cells.size() ? ",\n" : "\n";
    }
    out.append(2 * level, ' ');
    out += ']';
}

// The "data" member's value at nesting level 1 of dump(2), piece by piece.
template <typename Sink>
void write_data_json(const RowStore& rows, std::string& out, Sink& sink) {
    constexpr std::size_t PIECE = 1 << 16;
    if (rows.empty()) {
        out += "[]";
        return;
    }
    out += "[\n";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        out += "    ";
        append_string_list(out, rows[i], 2);
        out += i + 1 < rows.size() ? ",\n" : "\n";
        if (out.size() >= PIECE) {
            sink(out);
            out.clear();
        }
    }
    out += "  ]";
}

bool is_project_file(const std::string& path) {
    return ends_with(to_lower(display_file_name(path)), PROJECT_EXTENSION);
}

// The dataset of a project file that a command works on: --dataset NAME, or the first.
StoredName load_project_dataset(const Context& ctx, Workspace& workspace, const std::string& path) {
    DatasetMap datasets;
    try {
        datasets = load_project_file(path);
    } catch (const ProjectError& e) {
        throw Failure{std::string(PROJECT_OPEN_ERROR_PREFIX) + e.message()};
    }
    Dataset* dataset = nullptr;
    std::string name;
    if (ctx.dataset) {
        name = *ctx.dataset;
        dataset = datasets.find(name);
        if (dataset == nullptr) {
            throw Failure{"no dataset named \"" + echoed_text(name) + "\" in " + path_text(path)};
        }
    } else {
        if (datasets.empty()) {
            throw Failure{"no dataset in " + path_text(path)};
        }
        name = datasets.entry(0).first;
        dataset = &datasets.entry(0).second;
    }
    // Two project files may both hold a dataset of this name: the later one is numbered as an
    // import of a file of that stem would be, so neither replaces the other.
    std::string stored = unique_dataset_name(workspace.datasets, name);
    workspace.datasets.set(stored, std::move(*dataset));
    return {stored, "project"};
}

}  // namespace

std::string control_characters_written_out(std::string_view text) {
    static const char HEX[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (byte < 0x20 || byte == 0x7F) {
            out += "\\x";
            out += HEX[byte >> 4];
            out += HEX[byte & 0xF];
        } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            out += "\\u00";
            out += HEX[next >> 4];
            out += HEX[next & 0xF];
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

void say_reading(const Context& ctx, const std::string& path, const Dataset& dataset,
                 const Rules& rules) {
    if (rules.layouts.empty()) {
        return;
    }
    const StatementReading reading = describe_reading(dataset, rules);
    ctx.err << control_characters_written_out(path_text(path) + ": " + reading_text(reading))
            << "\n";
}

StoredName load_statement(Context& ctx, Workspace& workspace, const std::string& path,
                          Fingerprint fingerprint) {
    if (is_project_file(path)) {
        return load_project_dataset(ctx, workspace, path);
    }
    ImportedTable table;
    const LayoutTable layouts = load_layout_table(ctx.base);
    try {
        table = read_statement(path, fingerprint, &layouts);
    } catch (const CommandError& e) {
        throw Failure{e.message()};
    }
    // The window would ask; this tool answers yes and says so.
    if (auto duplicate = find_duplicate(workspace, table)) {
        ctx.err << "このCSVは既に「" << *duplicate
                << "」として読み込まれています: " << path_text(path) << " (もう一度読み込みます)\n";
    }
    StoredStatement stored = store_statement(workspace, path, std::move(table), ctx.clock);
    return {stored.name, stored.encoding};
}

NamedDataset load_statement(Context& ctx, const std::string& path) {
    // A statement read on its own is compared with nothing, and no report shows its fingerprint.
    Workspace workspace;
    StoredName stored = load_statement(ctx, workspace, path, Fingerprint::Skip);
    return {stored.name, std::move(workspace.datasets.at(stored.name)), stored.encoding};
}

int cmd_import(Context& ctx) {
    if (ctx.args.empty()) {
        throw UsageError{"import: no file given"};
    }
    // Every file is read before anything is written, so a failing file leaves no output.
    Workspace workspace;
    std::vector<StoredName> imported;
    for (const auto& path : ctx.args) {
        imported.push_back(load_statement(ctx, workspace, path));
    }
    // With a layout table, each statement's reading (layout, columns) is said on standard error;
    // the keyword files it falls back on are read without their console lines.
    if (!load_layout_table(ctx.base).empty()) {
        std::ostringstream quiet;
        const Rules rules = load_definitions(ctx.base, quiet);
        for (std::size_t k = 0; k < imported.size(); ++k) {
            say_reading(ctx, ctx.args[k], workspace.datasets.at(imported[k].name), rules);
        }
    }
    // The records as nlohmann's dump(2) writes them, with the rows streamed out: a large
    // statement's JSON text is several times its size.
    write_output_pieces(ctx, [&](const OutputSink& sink) {
        std::string out;
        for (const StoredName& one : imported) {
            const Dataset& dataset = workspace.datasets.at(one.name);
            out += "{\n  \"name\": " + nlohmann::json(one.name).dump();
            out += ",\n  \"encoding\": " + nlohmann::json(one.encoding).dump();
            out += ",\n  \"headers\": ";
            append_string_list(out, dataset.headers, 1);
            out += ",\n  \"data\": ";
            write_data_json(dataset.data, out, sink);
            out += ",\n  \"created\": " + nlohmann::json(dataset.created).dump();
            out += ",\n  \"hash\": " + nlohmann::json(dataset.hash).dump();
            std::vector<Row> preamble = dataset_preamble(dataset);
            if (!preamble.empty()) {
                out += ",\n  \"preamble\": " + preamble_json_text(preamble, 1);
            }
            out += "\n}\n";
        }
        sink(out);
    });
    return 0;
}

}  // namespace torvane::cli
