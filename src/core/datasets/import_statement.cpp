#include "core/datasets/import_statement.h"

#include "core/text/files.h"

namespace torvane {

ImportedTable read_statement(const std::filesystem::path& path, Fingerprint fingerprint) {
    std::optional<ImportedTable> table;
    try {
        table = import_csv_file(path, fingerprint);
    } catch (const std::exception& e) {
        throw CommandError(std::string(IMPORT_FAILED_PREFIX) + e.what());
    }
    if (!table) {
        throw CommandError("CSVファイルのエンコーディングを判定できませんでした");
    }
    return std::move(*table);
}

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
    stored.name = unique_dataset_name(workspace.datasets, file_stem(path));
    stored.rows = table.data.size();
    stored.encoding = std::move(table.encoding);
    workspace.datasets.set(stored.name,
                           Dataset{std::move(table.headers), std::move(table.data),
                                   local_iso_timestamp(clock()), std::move(table.hash)});
    workspace.current_dataset = stored.name;
    return stored;
}

StatusUpdate imported_status(const StoredStatement& stored) {
    return {"「" + stored.name + "」を読み込みました (" + std::to_string(stored.rows) +
                "行, encoding: " + stored.encoding + ")",
            Tone::Success};
}

}  // namespace torvane
