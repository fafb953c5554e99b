/*
 * Writes two CSV exports: a dataset's header row and stored rows as they are, and a chosen set of
 * display columns taken from either plain shown rows or a table drawing read on demand. Each
 * export command opens a CsvFileWriter, hands it to a writer function and closes it. Any
 * std::exception becomes a CommandError carrying its message, and success returns the success
 * text. The selected-columns path first sorts and deduplicates the ticked indices, because pick
 * relies on ascending order to stop at a row's end. The heading and every row share one reusable
 * field buffer.
 */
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
    // One buffer serves every row and is refilled by assign, so its storage is reused instead of
    // built anew for each row.
    std::vector<std::string_view> cells;
    for (const RowView row : dataset.data) {
        cells.assign(row.begin(), row.end());
        out.write_cells(cells);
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
        // Closing inside the try means an error raised while closing the file also reaches the
        // caller as a CommandError.
        file.close();
    } catch (const std::exception& e) {
        throw CommandError(e.what());
    }
    return sheet_exported_message(path);
}

// Takes the vector by value and returns it sorted with repeats removed; for example {3, 1, 3}
// gives {1, 3}, and an empty list stays empty.
std::vector<std::size_t> normalized_ticks(std::vector<std::size_t> ticked) {
    std::sort(ticked.begin(), ticked.end());
    ticked.erase(std::unique(ticked.begin(), ticked.end()), ticked.end());
    return ticked;
}

namespace {

// The texts at the ticked indices (ascending) among a row's first `size` texts.
template <typename Text>
void pick(const std::vector<std::size_t>& ticked, std::size_t size, Text text,
          std::vector<std::string_view>& fields) {
    fields.clear();
    for (std::size_t index : ticked) {
        // Indices ascend, so only trailing fields of a short row go missing.
        if (index >= size) {
            break;
        }
        fields.push_back(text(index));
    }
}

void write_heading(const std::vector<std::string>& columns, const std::vector<std::size_t>& ticked,
                   std::vector<std::string_view>& fields, CsvWriter& out) {
    // The heading goes through the same pick as the rows, so a ticked index at or past the number
    // of columns is dropped from the header too.
    pick(
        ticked, columns.size(), [&](std::size_t k) { return std::string_view(columns[k]); },
        fields);
    out.write_cells(fields);
}

}  // namespace

void write_selected_columns(const std::vector<std::string>& columns, const std::vector<Row>& shown,
                            const std::vector<std::size_t>& ticked, CsvWriter& out) {
    std::vector<std::string_view> fields;
    write_heading(columns, ticked, fields, out);
    for (const Row& row : shown) {
        pick(
            ticked, row.size(), [&](std::size_t k) { return std::string_view(row[k]); }, fields);
        out.write_cells(fields);
    }
}

void write_selected_columns(const TableSnapshot& table, const RowStore& rows,
                            const std::vector<std::size_t>& ticked, CsvWriter& out) {
    std::vector<std::string_view> fields;
    write_heading(table.columns, ticked, fields, out);
    // Row i of the drawing is read from rows[i]. Its length is the one the drawing shows
    // (shown_size), which need not be the stored row's, and its texts come from table.text.
    for (std::size_t i = 0; i < table.rows(); ++i) {
        const RowView row = rows[i];
        pick(
            ticked, table.shown_size(row), [&](std::size_t k) { return table.text(i, row, k); },
            fields);
        out.write_cells(fields);
    }
}

namespace {

template <typename Write>
std::string export_selected(const std::vector<std::size_t>& ticked,
                            const std::filesystem::path& path, Write write) {
    // Normalizing happens here, before the writer runs, because write_selected_columns requires
    // ascending, repeat-free ticks.
    std::vector<std::size_t> indices = normalized_ticks(ticked);
    try {
        CsvFileWriter file(path);
        write(indices, file);
        file.close();
    } catch (const std::exception& e) {
        throw CommandError(e.what());
    }
    // The count is of distinct ticked indices, so ticking a column twice reports one; it also
    // includes any index past the last column, which wrote nothing.
    return selected_exported_message(indices.size(), path);
}

}  // namespace

std::string export_selected_columns_csv(const std::vector<std::string>& columns,
                                        const std::vector<Row>& shown,
                                        const std::vector<std::size_t>& ticked,
                                        const std::filesystem::path& path) {
    // The generic lambda receives the normalized indices, so the two overloads differ only in
    // which write_selected_columns they call.
    return export_selected(ticked, path, [&](const auto& indices, CsvWriter& out) {
        write_selected_columns(columns, shown, indices, out);
    });
}

std::string export_selected_columns_csv(const TableSnapshot& table, const RowStore& rows,
                                        const std::vector<std::size_t>& ticked,
                                        const std::filesystem::path& path) {
    return export_selected(ticked, path, [&](const auto& indices, CsvWriter& out) {
        write_selected_columns(table, rows, indices, out);
    });
}

}  // namespace torvane
