#include "cli/year_inputs.h"

#include "core/datasets/project_file.h"
#include "core/text/files.h"
#include "core/text/unicode.h"

namespace torvane::cli {

namespace {

bool is_project_file(const std::string& path) {
    return ends_with(to_lower(display_file_name(path)), PROJECT_EXTENSION);
}

}  // namespace

std::vector<NamedDataset> load_year_inputs(Context& ctx, LoadedRules& loaded) {
    std::vector<NamedDataset> out;
    if (ctx.args.size() == 1 && !is_project_file(ctx.args[0])) {
        out.push_back(load_statement_and_definitions(ctx, ctx.args[0], loaded));
        return out;
    }
    loaded.rules = load_definitions(ctx.base, ctx.err, &loaded.kamoku_error);
    loaded.classifier.emplace(loaded.rules.kamoku_data);
    for (const std::string& path : ctx.args) {
        if (!is_project_file(path) || ctx.dataset) {
            out.push_back(load_statement(ctx, path));
            continue;
        }
        DatasetMap datasets;
        try {
            datasets = load_project_file(path);
        } catch (const ProjectError& e) {
            throw Failure{std::string(PROJECT_OPEN_ERROR_PREFIX) + e.message()};
        }
        // Datasets whose names begin with "_" are views made of the others (the merged view):
        // taken too, their rows would count twice.
        for (std::size_t i = 0; i < datasets.size(); ++i) {
            auto& [name, dataset] = datasets.entry(i);
            if (!name.starts_with('_')) {
                out.push_back({name, std::move(dataset), "project"});
            }
        }
    }
    return out;
}

std::vector<NamedInput> named_inputs(const std::vector<NamedDataset>& datasets) {
    std::vector<NamedInput> inputs;
    inputs.reserve(datasets.size());
    for (const NamedDataset& one : datasets) {
        inputs.push_back({one.name, &one.dataset});
    }
    return inputs;
}

DedupeResult dedupe_inputs(const std::vector<NamedDataset>& datasets, const Rules& rules,
                           const std::vector<std::string>& date_keywords) {
    std::vector<DedupeInput> inputs;
    inputs.reserve(datasets.size());
    for (const NamedDataset& one : datasets) {
        inputs.push_back({one.name, &one.dataset});
    }
    return dedupe_rows(inputs, rules, date_keywords);
}

}  // namespace torvane::cli
