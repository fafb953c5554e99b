// A report of the rule file's weak spots, for people: patterns that never decide, patterns that
// shadow or are shadowed by an earlier account's, patterns so short or so empty that they match
// too much or nothing, definition files whose first line is lost to a byte-order mark, and,
// given the shop names of statements, patterns that match none of them and shop names that
// several accounts claim.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/rules/types.h"

namespace torvane {

// The kinds of finding, in the order the report lists them.
enum class LintKind {
    DuplicatePattern,
    ContainsEarlier,
    ContainedInEarlier,
    ShortPattern,
    EmptyMatchingForm,
    EmptyAccountName,
    ByteOrderMark,
    UnmatchedPattern,
    AmbiguousShop,
    KessanMapping,
    LayoutFile,        // a line of layouts.txt that could not be used
    StatementReading,  // how a statement given to lint is read, with a layout table
};

struct LintFinding {
    LintKind kind;
    std::string text;  // one line, naming the account and the pattern
    friend bool operator==(const LintFinding&, const LintFinding&) = default;
};

// The heading of a kind in the report, e.g. "重複したパターン".
std::string_view lint_heading(LintKind kind);

// Findings on the rules alone: duplicates, containment between accounts (the earlier account in
// map order wins), very short patterns, empty matching forms, empty account names. A pattern
// written again is only reported as a duplicate.
std::vector<LintFinding> lint_rules(const KamokuData& kamoku_data);

// The definition files of `base` (kamoku.txt, kamokuset.txt, shop_keywords.txt, totalling.txt)
// that begin with a byte-order mark; missing or unreadable files are passed over.
std::vector<LintFinding> lint_byte_order_marks(const std::filesystem::path& base);

// Findings against the given shop names (as taken from statement rows): patterns that match none
// of them, and names that patterns of more than one account match, with the account that wins.
std::vector<LintFinding> lint_shop_names(const KamokuData& kamoku_data,
                                         const std::vector<std::string>& shop_names);

// The report: the findings grouped by kind under "■ {heading}（{n}件）", one finding a line,
// groups apart by an empty line; a single line saying there is nothing when there are none.
// The lines of layouts.txt that could not be used.
std::vector<LintFinding> lint_layout_file(const LayoutTable& layouts);

std::string format_lint_report(const std::vector<LintFinding>& findings);

}  // namespace torvane
