// Which rule gave each shop name of a statement its account, as a CSV a person can read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/datasets/dataset.h"
#include "core/rules/types.h"
#include "core/text/csv_writer.h"

namespace torvane {

// The header row and the texts of the two ways a pattern can match.
inline const std::vector<std::string> EXPLAIN_HEADER = {"店名", "科目", "パターン", "一致"};
inline const std::string PATTERN_IN_NAME_TEXT = "店名に含まれる";
inline const std::string NAME_IN_PATTERN_TEXT = "パターンに含まれる";

class Classifier;

// What the table's account cell tells about the rule behind it, one fact a line:
// "{account}\nパターン: {pattern}\n一致: {way}", the pattern as written in the rule file; for a
// name that no rule matches (or an empty name), "未分類\nどの規則にも一致しません".
std::string account_rule_text(const Classifier& classifier, std::string_view shop_name);

// Writes the header row, then one row per distinct non-empty shop name of the dataset, in order
// of first appearance: the name as found in the row, its account, the deciding pattern as
// written in the rule file and the way it matched. A name no rule matches gets 未分類 and two
// empty cells.
void write_shop_explanations(const Dataset& dataset, const Rules& rules, CsvWriter& out);

}  // namespace torvane
