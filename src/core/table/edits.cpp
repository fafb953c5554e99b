/*
 * Stores a table cell edit into the dataset, refusing the account column and cells whose stored
 * row or column cannot be found.
 */
#include "core/table/edits.h"

#include "core/table/display.h"

namespace torvane {

CellEditResult commit_cell_edit(Dataset& dataset, std::size_t row, std::size_t display_index,
                                std::string text) {
    std::vector<std::string> columns = display_columns(dataset.headers);
    // Matching the display name catches both the computed column in front and the dataset's own
    // "科目" column.
    if (display_index < columns.size() && columns[display_index] == KAMOKU_COLUMN) {
        return CellEditResult::AccountColumn;
    }
    std::optional<std::size_t> column = stored_column(dataset.headers, display_index);
    if (!column || row >= dataset.data.size()) {
        return CellEditResult::NoSuchCell;
    }
    dataset.data.set_cell(row, *column, std::move(text));  // a short row is padded with empty cells
    return CellEditResult::Stored;
}

}  // namespace torvane
