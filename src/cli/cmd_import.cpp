#include <nlohmann/json.hpp>

#include <ostream>

#include "cli/cli.h"
#include "core/datasets/import_statement.h"
#include "core/datasets/project_file.h"
#include "core/text/files.h"
#include "core/text/unicode.h"

namespace torvane::cli {

namespace {

bool is_project_file(const std::string& path) {
    return ends_with(to_lower(display_file_name(path)), PROJECT_EXTENSION);
}

// The dataset of a project file that a command works on: --dataset NAME, or the first.
NamedDataset load_project_dataset(const Context& ctx, Workspace& workspace,
                                  const std::string& path) {
    DatasetMap datasets;
    try {
        datasets = load_project_file(path);
    } catch (const ProjectError& e) {
        throw Failure{std::string(PROJECT_OPEN_ERROR_PREFIX) + e.message()};
    }
    const Dataset* dataset = nullptr;
    std::string name;
    if (ctx.dataset) {
        name = *ctx.dataset;
        dataset = datasets.find(name);
        if (dataset == nullptr) {
            throw Failure{"no dataset named \"" + name + "\" in " + path_text(path)};
        }
    } else {
        if (datasets.empty()) {
            throw Failure{"no dataset in " + path_text(path)};
        }
        name = datasets.entry(0).first;
        dataset = &datasets.entry(0).second;
    }
    workspace.datasets.set(name, *dataset);
    return {name, *dataset, "project"};
}

}  // namespace

NamedDataset load_statement(Context& ctx, Workspace& workspace, const std::string& path) {
    if (is_project_file(path)) {
        return load_project_dataset(ctx, workspace, path);
    }
    ImportedTable table;
    try {
        table = read_statement(path);
    } catch (const CommandError& e) {
        throw Failure{e.message()};
    }
    // The window would ask; this tool answers yes and says so.
    if (auto duplicate = find_duplicate(workspace, table)) {
        ctx.err << "このCSVは既に「" << *duplicate
                << "」として読み込まれています: " << path_text(path) << " (もう一度読み込みます)\n";
    }
    StoredStatement stored = store_statement(workspace, path, std::move(table), ctx.clock);
    return {stored.name, workspace.datasets.at(stored.name), stored.encoding};
}

NamedDataset load_statement(Context& ctx, const std::string& path) {
    Workspace workspace;
    return load_statement(ctx, workspace, path);
}

int cmd_import(Context& ctx) {
    if (ctx.args.empty()) {
        throw UsageError{"import: no file given"};
    }
    Workspace workspace;
    std::string out;
    for (const auto& path : ctx.args) {
        NamedDataset imported = load_statement(ctx, workspace, path);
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
