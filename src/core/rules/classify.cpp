#include "core/rules/classify.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "core/text/string_index.h"
#include "core/text/unicode.h"

namespace torvane {

ShopNameFinder::ShopNameFinder(const Row& headers, const std::vector<std::string>& shop_keywords)
    : rank_(headers.size(), NONE) {
    for (const auto& keyword : shop_keywords) {
        for (std::size_t i = 0; i < headers.size(); ++i) {
            // A column already listed under a better keyword would give the same answer again.
            if (rank_[i] == NONE && headers[i].find(keyword) != std::string::npos) {
                rank_[i] = static_cast<std::uint32_t>(columns_.size());
                columns_.push_back(static_cast<std::uint32_t>(i));
            }
        }
    }
}

ShopNameFinder::ShopNameFinder(const Row& headers, const Rules& rules)
    : ShopNameFinder(headers, rules.shop_keywords) {
    if (rules.layouts.empty()) {
        return;
    }
    std::optional<LayoutColumns> layout = recognise_layout(headers, rules.layouts);
    if (!layout || layout->shop.empty()) {
        return;
    }
    columns_.clear();
    std::fill(rank_.begin(), rank_.end(), NONE);
    for (std::size_t column : layout->shop) {
        add_column(column);
    }
}

void ShopNameFinder::add_column(std::size_t column) {
    if (column < rank_.size() && rank_[column] == NONE) {
        rank_[column] = static_cast<std::uint32_t>(columns_.size());
        columns_.push_back(static_cast<std::uint32_t>(column));
    }
}

bool ShopNameFinder::is_blank_cell(std::string_view cell) {
    return is_blank(cell);
}

std::string get_shop_name_from_row(const Row& row, const Row& headers,
                                   const std::vector<std::string>& shop_keywords) {
    return std::string(ShopNameFinder(headers, shop_keywords).find(row));
}

std::string get_shop_name_from_row(const RowView& row, const Row& headers,
                                   const std::vector<std::string>& shop_keywords) {
    return std::string(ShopNameFinder(headers, shop_keywords).find(row));
}

std::string get_shop_name_from_row(const RowView& row, const Row& headers, const Rules& rules) {
    return std::string(ShopNameFinder(headers, rules).find(row));
}

namespace {

// The bytes that mark a character the matching form drops: a space, "{" or a tab, and the middle
// byte of U+3000 (E3 80 80 in UTF-8). Japanese text is full of E3 but seldom holds 0x80.
constexpr std::array<bool, 256> DROP_MARKS = [] {
    std::array<bool, 256> marks{};
    for (char c : {' ', '{', '\t', '\x80'}) {
        marks[static_cast<unsigned char>(c)] = true;
    }
    return marks;
}();

// Writes the text's matching form to `out`, which has room for the whole text, and gives its
// length. The kept bytes are copied in runs, from one dropped character to the next.
std::size_t write_matching_form(std::string_view text, char* out) {
    const char* p = text.data();
    const std::size_t size = text.size();
    if (size == 0) {
        return 0;
    }
    std::size_t length = 0;
    std::size_t run = 0;  // where the present run of kept bytes starts
    for (std::size_t at = 0; at < size; ++at) {
        if (!DROP_MARKS[static_cast<unsigned char>(p[at])]) {
            continue;
        }
        std::size_t from = at;
        std::size_t to = at + 1;
        if (p[at] == '\x80') {
            // Only the middle byte of a U+3000 that starts inside this run.
            if (at == run || p[at - 1] != '\xE3' || at + 1 >= size || p[at + 1] != '\x80') {
                continue;
            }
            from = at - 1;
            to = at + 2;
        }
        std::memcpy(out + length, p + run, from - run);
        length += from - run;
        run = to;
        at = to - 1;
    }
    std::memcpy(out + length, p + run, size - run);
    return length + size - run;
}

void append_matching_form(std::string& out, std::string_view text) {
    const std::size_t length = out.size();
    out.resize(length + text.size());
    out.resize(length + write_matching_form(text, out.data() + length));
}

}  // namespace

std::string matching_form(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    append_matching_form(out, text);
    return out;
}

namespace {

// Lists every pattern of the map in map order, then list order, and indexes their matching
// forms in the same order.
RuleIndex index_patterns(const KamokuData& kamoku_data, std::vector<const std::string*>& accounts,
                         std::vector<const std::string*>& texts) {
    std::size_t bytes = 0;
    std::size_t count = 0;
    for (const auto& [name, patterns] : kamoku_data) {
        count += patterns.size();
        for (const auto& pattern : patterns) {
            bytes += pattern.size();
        }
    }
    std::string forms;
    forms.reserve(bytes);
    std::vector<std::uint32_t> ends;
    ends.reserve(count);
    accounts.reserve(count);
    texts.reserve(count);
    for (const auto& [name, patterns] : kamoku_data) {
        for (const auto& pattern : patterns) {
            accounts.push_back(&name);
            texts.push_back(&pattern);
            append_matching_form(forms, pattern);
            ends.push_back(static_cast<std::uint32_t>(forms.size()));
        }
    }
    return RuleIndex(std::move(forms), std::move(ends));
}

}  // namespace

Classifier::Classifier(const KamokuData& kamoku_data)
    : index_(index_patterns(kamoku_data, accounts_, patterns_)) {}

std::optional<RuleMatch> Classifier::explain(std::string_view shop_name) const {
    if (shop_name.empty()) {
        return std::nullopt;
    }
    // Shop names are short: their matching form is made on the stack.
    RuleIndex::Hit hit;
    char buffer[256];
    if (shop_name.size() <= sizeof buffer) {
        hit = index_.find(std::string_view(buffer, write_matching_form(shop_name, buffer)));
    } else {
        hit = index_.find(matching_form(shop_name));
    }
    const std::uint32_t first = std::min(hit.inside_text, hit.containing_text);
    if (first == RuleIndex::NONE) {
        return std::nullopt;
    }
    // The first matching pattern, if it is inside the name, is also the first pattern inside it.
    MatchWay way = hit.inside_text == first ? MatchWay::PatternInName : MatchWay::NameInPattern;
    return RuleMatch{accounts_[first], patterns_[first], way};
}

const std::string& Classifier::classify(std::string_view shop_name) const {
    std::optional<RuleMatch> match = explain(shop_name);
    return match ? *match->account : UNCLASSIFIED;
}

std::string classify_shop(std::string_view shop_name, const KamokuData& kamoku_data) {
    if (shop_name.empty()) {
        return UNCLASSIFIED;
    }
    const std::string shop = matching_form(shop_name);
    if (shop.empty()) {
        return UNCLASSIFIED;
    }
    for (const auto& [name, patterns] : kamoku_data) {
        for (const auto& pattern : patterns) {
            const std::string form = matching_form(pattern);
            if (!form.empty() &&
                (shop.find(form) != std::string::npos || form.find(shop) != std::string::npos)) {
                return name;
            }
        }
    }
    return UNCLASSIFIED;
}

std::vector<std::string> extract_unclassified_shops(const Dataset& dataset, const Rules& rules) {
    Classifier classifier(rules.kamoku_data);
    ShopNameFinder finder(dataset.headers, rules);
    std::vector<std::string> result;
    StringIndex seen;
    for (const RowView row : dataset.data) {
        std::string_view shop = finder.find(row);
        if (shop.empty() || !seen.insert(shop).second) {
            continue;
        }
        if (classifier.classify(shop) == UNCLASSIFIED) {
            result.emplace_back(shop);
        }
    }
    return result;
}

}  // namespace torvane
