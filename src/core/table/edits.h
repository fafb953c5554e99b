// Storing the text of a cell edited in the table.
#pragma once

#include <cstddef>
#include <string>

#include "core/datasets/dataset.h"

namespace torvane {

enum class CellEditResult {
    Stored,         // the cell was set (the row extended with empty cells where short)
    AccountColumn,  // the account column ("科目") is never edited in the table: nothing stored
    NoSuchCell,     // the stored row is gone (the rows changed while the editor was open)
};

// Commits an edit of display column `display_index` of stored row `row`: sets the stored cell
// of that display column to `text`, as typed. The fingerprint and creation time stay as they were.
CellEditResult commit_cell_edit(Dataset& dataset, std::size_t row, std::size_t display_index,
                                std::string text);

}  // namespace torvane
