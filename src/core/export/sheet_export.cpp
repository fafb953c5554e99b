#include "core/export/sheet_export.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "core/export/export.h"
#include "core/export/summary.h"
#include "core/report.h"

namespace torvane {

void write_sheet(const Dataset& dataset, CsvWriter& out) {
    out.write_row(dataset.headers);
    for (const Row& row : dataset.data) {
        out.write_row(row);
    }
}

std::string export_current_csv(const DatasetMap& datasets, const std::string& current,
                               const std::filesystem::path& path) {
    const Dataset* dataset = datasets.find(current);
    if (dataset == nullptr) {
        // Checked before the file is opened, so a stale name leaves no empty file behind.
        throw CommandError(quoted_text(current));
    }
    try {
        CsvFileWriter file(path);
        write_sheet(*dataset, file);
        file.close();
    } catch (const std::exception& e) {
        throw CommandError(e.what());
    }
    return sheet_exported_message(path);
}

std::vector<std::size_t> normalized_ticks(std::vector<std::size_t> ticked) {
    std::sort(ticked.begin(), ticked.end());
    ticked.erase(std::unique(ticked.begin(), ticked.end()), ticked.end());
    return ticked;
}

void write_selected_columns(const std::vector<std::string>& columns, const std::vector<Row>& shown,
                            const std::vector<std::size_t>& ticked, CsvWriter& out) {
    auto pick = [&ticked](const std::vector<std::string>& cells) {
        Row fields;
        fields.reserve(ticked.size());
        for (std::size_t index : ticked) {
            // Indices ascend, so only trailing fields of a short row go missing.
            if (index >= cells.size()) {
                break;
            }
            fields.push_back(cells[index]);
        }
        return fields;
    };
    out.write_row(pick(columns));
    for (const Row& row : shown) {
        out.write_row(pick(row));
    }
}

std::string export_selected_columns_csv(const std::vector<std::string>& columns,
                                        const std::vector<Row>& shown,
                                        const std::vector<std::size_t>& ticked,
                                        const std::filesystem::path& path) {
    std::vector<std::size_t> indices = normalized_ticks(ticked);
    try {
        CsvFileWriter file(path);
        write_selected_columns(columns, shown, indices, file);
        file.close();
    } catch (const std::exception& e) {
        throw CommandError(e.what());
    }
    return selected_exported_message(indices.size(), path);
}

}  // namespace torvane
