#include <nlohmann/json.hpp>

#include <ostream>

#include "cli/cli.h"
#include "core/datasets/csv_import.h"
#include "core/text/files.h"

namespace torvane::cli {

NamedDataset load_statement(Context& ctx, DatasetMap& datasets, const std::string& path) {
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
        ctx.err << "このCSVは既に「" << *duplicate
                << "」として読み込まれています: " << path_text(path) << " (もう一度読み込みます)\n";
    }
    NamedDataset result;
    result.name = unique_dataset_name(datasets, file_stem(path));
    result.encoding = table->encoding;
    result.dataset = Dataset{std::move(table->headers), std::move(table->data),
                             local_iso_timestamp(), std::move(table->hash)};
    datasets.set(result.name, result.dataset);
    return result;
}

NamedDataset load_statement(Context& ctx, const std::string& path) {
    DatasetMap datasets;
    return load_statement(ctx, datasets, path);
}

int cmd_import(Context& ctx) {
    if (ctx.args.empty()) {
        throw UsageError{"import: no file given"};
    }
    DatasetMap datasets;
    std::string out;
    for (const auto& path : ctx.args) {
        NamedDataset imported = load_statement(ctx, datasets, path);
        nlohmann::ordered_json record;
        record["name"] = imported.name;
        record["encoding"] = imported.encoding;
        record["headers"] = imported.dataset.headers;
        record["data"] = imported.dataset.data;
        record["created"] = imported.dataset.created;
        record["hash"] = imported.dataset.hash;
        out += record.dump(2);
        out += '\n';
    }
    write_output(ctx, out);
    return 0;
}

}  // namespace torvane::cli
