#include <nlohmann/json.hpp>

#include <ostream>

#include "cli/cli.h"
#include "core/datasets/csv_import.h"

namespace torvane::cli {

namespace {

// Appends a JSON string as nlohmann's dump writes it without ensure_ascii: quotes, backslash and
// control characters escaped, everything else (valid UTF-8, as every decoded cell is) unchanged.
void append_json_string(std::string& out, std::string_view text) {
    static const char HEX[] = "0123456789abcdef";
    out += '"';
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') {
            continue;
        }
        out.append(text.substr(plain, i - plain));
        plain = i + 1;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += "\\u00";
                out += HEX[c >> 4];
                out += HEX[c & 0xF];
        }
    }
    out.append(text.substr(plain));
    out += '"';
}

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

// Imports one file, named and checked for duplicates against `datasets`.
NamedDataset read_statement(Context& ctx, const std::string& path, const DatasetMap& datasets) {
    std::optional<ImportedTable> table;
    try {
        table = import_csv_file(path);
    } catch (const std::exception& e) {
        throw Failure{std::string("CSVの読み込みに失敗: ") + e.what()};
    }
    if (!table) {
        throw Failure{"CSVファイルのエンコーディングを判定できませんでした"};
    }
    if (auto duplicate = find_duplicate_dataset(datasets, table->hash)) {
        ctx.err << "このCSVは既に「" << *duplicate << "」として読み込まれています: " << path
                << " (もう一度読み込みます)\n";
    }
    NamedDataset result;
    result.name = unique_dataset_name(datasets, file_stem(path));
    result.encoding = table->encoding;
    result.dataset = Dataset{std::move(table->headers), std::move(table->data),
                             local_iso_timestamp(), std::move(table->hash)};
    return result;
}

}  // namespace

NamedDataset load_statement(Context& ctx, DatasetMap& datasets, const std::string& path) {
    NamedDataset result = read_statement(ctx, path, datasets);
    // Later files are named and checked against this one: its name and fingerprint suffice.
    datasets.set(result.name, Dataset{{}, {}, result.dataset.created, result.dataset.hash});
    return result;
}

NamedDataset load_statement(Context& ctx, const std::string& path) {
    return read_statement(ctx, path, DatasetMap{});
}
int cmd_import(Context& ctx) {
    if (ctx.args.empty()) {
        throw UsageError{"import: no file given"};
    }
    // Every file is read before anything is written, so a failing file leaves no output.
    DatasetMap datasets;
    std::vector<NamedDataset> imported;
    for (const auto& path : ctx.args) {
        imported.push_back(load_statement(ctx, datasets, path));
    }
    // The records as nlohmann's dump(2) writes them, with the rows streamed out: a large
    // statement's JSON text is several times its size.
    write_output_pieces(ctx, [&](const OutputSink& sink) {
        std::string out;
        for (const NamedDataset& one : imported) {
            out += "{\n  \"name\": " + nlohmann::json(one.name).dump();
            out += ",\n  \"encoding\": " + nlohmann::json(one.encoding).dump();
            out += ",\n  \"headers\": ";
            append_string_list(out, one.dataset.headers, 1);
            out += ",\n  \"data\": ";
            write_data_json(one.dataset.data, out, sink);
            out += ",\n  \"created\": " + nlohmann::json(one.dataset.created).dump();
            out += ",\n  \"hash\": " + nlohmann::json(one.dataset.hash).dump();
            out += "\n}\n";
        }
        sink(out);
    });
    return 0;
}

}  // namespace torvane::cli
