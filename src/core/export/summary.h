// The per-account summary: expense, income and excluded totals of a dataset's rows.
//
// The window's command runs in two steps around its save dialog:
//   1. summarize(dataset, rules): a SummaryWarning (show it in a warning box and stop, no dialog)
//      or the Summary;
//   2. after the dialog (initial name summary_file_name(dataset)),
//      export_kamoku_summary_csv(summary, rules, path): returns the success text, or throws
//      CommandError whose message follows EXPORT_FAILED_PREFIX in the error box.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "core/datasets/dataset.h"
#include "core/ordered_map.h"
#include "core/rules/classify.h"
#include "core/rules/types.h"
#include "core/text/csv_writer.h"

namespace torvane {

// Header positions by money role; a header has one role at most.
struct ColumnRoles {
    std::vector<std::size_t> payment;
    std::vector<std::size_t> income;
    std::vector<std::size_t> amount;  // only when there is no payment and no income column
    bool empty() const { return payment.empty() && income.empty() && amount.empty(); }
};

// Payment columns hold a payment keyword, income columns (not payment ones) an income keyword,
// both compared lower-cased; when neither exists, headers holding "金額" are amount columns.
ColumnRoles find_column_roles(const Row& headers, const std::vector<std::string>& payment_keywords,
                              const std::vector<std::string>& income_keywords);

// A text between quotes as the keyword lists show it: single quotes unless it holds a single
// quote and no double quote; backslash, the chosen quote and non-printable characters escaped.
std::string quoted_text(std::string_view text);

// A keyword list in list notation: ['支払', '支出', '出金'].
std::string keyword_list_text(const std::vector<std::string>& keywords);

// The four-line warning shown when the dataset has no money column.
std::string no_money_column_warning(const std::vector<std::string>& payment_keywords,
                                    const std::vector<std::string>& income_keywords);
// The same for rules with a layout table: the warning, then the headers seen and the layout
// file, so that the person knows which file to add a line to.
std::string no_money_column_warning(const Rules& rules, const Row& headers);

struct AccountTotals {
    double expense = 0.0;
    double income = 0.0;
};

// Account -> totals, accounts in the order the rows first produce them.
struct Summary {
    OrderedMap<std::string, AccountTotals> totals;
    // Read by a layout of the layout table: the money cells that held text that is not an amount
    // (they count nothing), and the rows the layout does not take for transactions.
    std::size_t unreadable_amounts = 0;
    std::size_t skipped_rows = 0;
};

struct SummaryWarning {
    std::string text;
};

// Classifies every stored row by its shop name (a dataset's own "科目" column plays no part)
// and adds its money cells to its account's totals.
std::variant<Summary, SummaryWarning> summarize(const Dataset& dataset, const Rules& rules);
// The same with a Classifier built from rules.kamoku_data beforehand (the batch tool builds it
// while the statement is read).
std::variant<Summary, SummaryWarning> summarize(const Dataset& dataset, const Rules& rules,
                                                const Classifier& classifier);

// The accounts in output order: lower-cased names in code-point order, ties in first-met order,
// UNCLASSIFIED last.
std::vector<std::string> summary_account_order(const Summary& summary);

// Writes the summary file's rows. Throws std::domain_error when an amount is infinite or NaN;
// the rows before it have been written.
void write_summary(const Summary& summary, const Rules& rules, CsvWriter& out);

// Writes the summary file; returns the success text. Throws CommandError on any failure, leaving
// the rows written before it in the file.
std::string export_kamoku_summary_csv(const Summary& summary, const Rules& rules,
                                      const std::filesystem::path& path);

}  // namespace torvane
