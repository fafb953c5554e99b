#include "core/table/edits.h"

#include "core/table/display.h"

namespace torvane {

CellEditResult commit_cell_edit(Dataset& dataset, std::size_t row, std::size_t display_index,
                                std::string text) {
    std::vector<std::string> columns = display_columns(dataset.headers);
    if (display_index < columns.size() && columns[display_index] == KAMOKU_COLUMN) {
        return CellEditResult::AccountColumn;
    }
    std::optional<std::size_t> column = stored_column(dataset.headers, display_index);
    if (!column || row >= dataset.data.size()) {
        return CellEditResult::NoSuchCell;
    }
    Row& cells = dataset.data[row];
    if (cells.size() <= *column) {
        cells.resize(*column + 1);
    }
    cells[*column] = std::move(text);
    return CellEditResult::Stored;
}

}  // namespace torvane
