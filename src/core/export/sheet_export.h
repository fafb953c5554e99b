// The sheet export (stored header row and rows, unchanged) and the selected-columns export (the
// ticked display columns with the texts the table shows).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "core/datasets/dataset.h"
#include "core/table/display.h"
#include "core/text/csv_writer.h"

namespace torvane {

// The header row, then every stored row as stored: short rows stay short, long rows keep all
// their cells.
void write_sheet(const Dataset& dataset, CsvWriter& out);

// The command after its save dialog (initial name sheet_file_name).
// Looks `current` up first, so a missing dataset fails before the file is created. Returns the
// success text; throws CommandError with the failure's message.
std::string export_current_csv(const DatasetMap& datasets, const std::string& current,
                               const std::filesystem::path& path);

// The ticked display indices in ascending order, each once.
std::vector<std::size_t> normalized_ticks(std::vector<std::size_t> ticked);

// Header: the names of the ticked display columns; then each shown row's texts at the ticked
// indices. An index at or beyond a row's end is left out of that row. `ticked` must be ascending.
void write_selected_columns(const std::vector<std::string>& columns, const std::vector<Row>& shown,
                            const std::vector<std::size_t>& ticked, CsvWriter& out);
// The same for a drawing (its columns, its shown rows) of rows `rows`, the texts read on demand.
void write_selected_columns(const TableSnapshot& table, const RowStore& rows,
                            const std::vector<std::size_t>& ticked, CsvWriter& out);

// The command after its save dialog (initial name selected_file_name). `columns` is the display
// column list and `shown` the shown rows in table order; `ticked` the display indices whose boxes
// are on (the window warns with NO_COLUMN_TICKED before the dialog when there are none). Returns
// the success text naming the number of ticked columns; throws CommandError with the failure's
// message.
std::string export_selected_columns_csv(const std::vector<std::string>& columns,
                                        const std::vector<Row>& shown,
                                        const std::vector<std::size_t>& ticked,
                                        const std::filesystem::path& path);
std::string export_selected_columns_csv(const TableSnapshot& table, const RowStore& rows,
                                        const std::vector<std::size_t>& ticked,
                                        const std::filesystem::path& path);

}  // namespace torvane
