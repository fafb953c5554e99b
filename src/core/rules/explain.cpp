/*
 * Turns a Classifier's explain result into readable text: a multi-line cell for one shop name, or
 * a CSV table with one row per distinct shop name found by a ShopNameFinder built from the rules.
 */
#include "core/rules/explain.h"

#include <optional>
#include <unordered_set>

#include "core/rules/classify.h"

namespace torvane {

std::string account_rule_text(const Classifier& classifier, std::string_view shop_name) {
    std::optional<RuleMatch> match = classifier.explain(shop_name);
    if (!match) {
        // An empty name also ends here, since explain gives none for it.
        return UNCLASSIFIED + "\nどの規則にも一致しません";
    }
    return *match->account + "\nパターン: " + *match->pattern + "\n一致: " +
           (match->way == MatchWay::PatternInName ? PATTERN_IN_NAME_TEXT : NAME_IN_PATTERN_TEXT);
}

void write_shop_explanations(const Dataset& dataset, const Rules& rules, CsvWriter& out) {
    out.write_row(EXPLAIN_HEADER);
    Classifier classifier(rules.kamoku_data);
    // Holds the names already written, so a name repeated in later rows adds no row; empty names
    // are skipped before they reach the set.
    std::unordered_set<std::string> seen;
    const ShopNameFinder finder(dataset.headers, rules);
    for (const auto& row : dataset.data) {
        // The view is copied out of the row so the name can be kept in seen and then moved into
        // the written row.
        std::string shop(finder.find(row));
        if (shop.empty() || !seen.insert(shop).second) {
            continue;
        }
        std::optional<RuleMatch> match = classifier.explain(shop);
        if (!match) {
            // An unclassified name keeps the table's four columns, with the pattern and way cells
            // empty.
            out.write_row({std::move(shop), UNCLASSIFIED, "", ""});
            continue;
        }
        out.write_row(
            {std::move(shop), *match->account, *match->pattern,
             match->way == MatchWay::PatternInName ? PATTERN_IN_NAME_TEXT : NAME_IN_PATTERN_TEXT});
    }
}

}  // namespace torvane
