// How a statement is read: its layout (from the layout table), the columns its shop names and
// amounts come from, and the rows whose amount cells hold text that is not an amount. The window's
// import status, the batch tool's import and classify, and lint say it to the person.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/datasets/dataset.h"
#include "core/rules/types.h"

namespace torvane {

struct StatementReading {
    std::string layout;                        // the layout's name; "" when no layout knows it
    std::string shop_column;                   // the header of the first shop column; "" for none
    std::vector<std::string> money_columns;    // in header order
    std::size_t transactions = 0;              // rows the reading takes for transactions
    std::vector<std::size_t> unreadable_rows;  // 1-based data rows with an unreadable amount
};

// A statement of a known layout by the layout; any other by the keyword files (shop keywords,
// totalling keywords), its unreadable amounts being cells of the money columns that hold text
// that is neither empty nor a number as the statement writes amounts.
StatementReading describe_reading(const Dataset& dataset, const Rules& rules);

// "形式: {layout} / 店名: {column} / 金額: {columns}", with " / 金額を読めない行: {n}行" when some
// amount could not be read; 形式: なし for a statement no layout knows.
std::string reading_text(const StatementReading& reading);

}  // namespace torvane
