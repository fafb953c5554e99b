#include "core/datasets/merged_view.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <unordered_map>

#include "core/text/unicode.h"

namespace torvane {

namespace {

// Text of fixed-width ASCII digits, or -1.
int digits_value(std::string_view text, std::size_t pos, std::size_t count) {
    if (pos + count > text.size()) {
        return -1;
    }
    int value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return -1;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

bool is_leap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int year, int month) {
    static const int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap(year) ? 29 : DAYS[month - 1];
}

// A zone designator: Z, or a sign and HH, HHMM, HH:MM or HH:MM:SS[.f].
bool is_zone(std::string_view text) {
    if (text == "Z") {
        return true;
    }
    if (text.empty() || (text[0] != '+' && text[0] != '-')) {
        return false;
    }
    text.remove_prefix(1);
    int hours = digits_value(text, 0, 2);
    if (hours < 0 || hours > 23) {
        return false;
    }
    if (text.size() == 2) {
        return true;
    }
    std::size_t pos = text[2] == ':' ? 3 : 2;
    int minutes = digits_value(text, pos, 2);
    if (minutes < 0 || minutes > 59) {
        return false;
    }
    pos += 2;
    if (pos == text.size()) {
        return true;
    }
    if (text[2] != ':' || text[pos] != ':') {
        return false;
    }
    int seconds = digits_value(text, pos + 1, 2);
    pos += 3;
    if (seconds < 0 || seconds > 59) {
        return false;
    }
    if (pos == text.size()) {
        return true;
    }
    if (text[pos] != '.' || pos + 1 == text.size()) {
        return false;
    }
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(pos) + 1, text.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// Parses YYYY-MM-DD[(T| )HH[:MM[:SS[(.|,)f...]]][zone]] into "YYYY-MM-DD HH:MM:SS".
std::optional<std::string> iso_display(std::string_view text) {
    if (text.size() < 10 || text[4] != '-' || text[7] != '-') {
        return std::nullopt;
    }
    int year = digits_value(text, 0, 4);
    int month = digits_value(text, 5, 2);
    int day = digits_value(text, 8, 2);
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) {
        return std::nullopt;
    }
    int hour = 0, minute = 0, second = 0;
    std::string_view rest = text.substr(10);
    if (!rest.empty()) {
        if (rest[0] != 'T' && rest[0] != ' ') {
            return std::nullopt;
        }
        rest.remove_prefix(1);
        hour = digits_value(rest, 0, 2);
        if (hour < 0 || hour > 23) {
            return std::nullopt;
        }
        rest.remove_prefix(2);
        if (!rest.empty() && rest[0] == ':') {
            minute = digits_value(rest, 1, 2);
            if (minute < 0 || minute > 59) {
                return std::nullopt;
            }
            rest.remove_prefix(3);
            if (!rest.empty() && rest[0] == ':') {
                second = digits_value(rest, 1, 2);
                if (second < 0 || second > 59) {
                    return std::nullopt;
                }
                rest.remove_prefix(3);
                if (!rest.empty() && (rest[0] == '.' || rest[0] == ',')) {
                    std::size_t n = 1;
                    while (n < rest.size() && rest[n] >= '0' && rest[n] <= '9') {
                        ++n;
                    }
                    if (n == 1) {
                        return std::nullopt;
                    }
                    rest.remove_prefix(n);
                }
            }
        }
        if (!rest.empty() && !is_zone(rest)) {
            return std::nullopt;
        }
    }
    char out[32];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute,
                  second);
    return std::string(out);
}

// The text as code points with the byte offset of each (and of the end).
struct CodePoints {
    std::vector<char32_t> cps;
    std::vector<std::size_t> offsets;
};

CodePoints decode(std::string_view text) {
    CodePoints out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        out.offsets.push_back(pos);
        out.cps.push_back(next_code_point(text, pos));
    }
    out.offsets.push_back(text.size());
    return out;
}

bool is_digit(char32_t cp) {
    return decimal_digit_value(cp) >= 0;
}

// Length in code points of one or two digits followed by `tail` at `i` (two digits preferred),
// or 0.
std::size_t digits_then(const std::vector<char32_t>& cps, std::size_t i, std::u32string_view tail) {
    for (std::size_t digits : {2u, 1u}) {
        if (i + digits + tail.size() > cps.size()) {
            continue;
        }
        bool ok = true;
        for (std::size_t k = 0; k < digits && ok; ++k) {
            ok = is_digit(cps[i + k]);
        }
        for (std::size_t k = 0; k < tail.size() && ok; ++k) {
            ok = cps[i + digits + k] == tail[k];
        }
        if (ok) {
            return digits + tail.size();
        }
    }
    return 0;
}

// Removes every non-overlapping match, scanning from the left; `match` gives the length in
// code points of the match at a position, or 0.
template <typename Match>
std::string remove_matches(std::string_view text, Match match) {
    CodePoints points = decode(text);
    std::string out;
    std::size_t i = 0;
    std::size_t kept_from = 0;
    while (i < points.cps.size()) {
        std::size_t length = match(points.cps, i);
        if (length == 0) {
            ++i;
            continue;
        }
        out.append(
            text.substr(points.offsets[kept_from], points.offsets[i] - points.offsets[kept_from]));
        i += length;
        kept_from = i;
    }
    out.append(text.substr(points.offsets[kept_from]));
    return out;
}

std::size_t skip_spaces(const std::vector<char32_t>& cps, std::size_t i) {
    while (i < cps.size() && is_unicode_space(cps[i])) {
        ++i;
    }
    return i;
}

}  // namespace

std::string overview_created_text(std::string_view created) {
    if (auto shown = iso_display(created)) {
        return *shown;
    }
    return std::string(created);
}

std::vector<OverviewRow> overview_rows(const DatasetMap& datasets) {
    std::vector<OverviewRow> rows;
    for (const auto& [name, dataset] : datasets) {
        if (starts_with(name, "_")) {
            continue;
        }
        rows.push_back({name, dataset.data.size(), dataset.headers.size(),
                        dataset.has_created ? overview_created_text(dataset.created) : ""});
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const OverviewRow& a, const OverviewRow& b) { return a.name < b.name; });
    return rows;
}

std::string company_identifier(std::string_view name) {
    std::size_t n = 0;
    while (n < name.size() &&
           ((name[n] >= 'A' && name[n] <= 'Z') || (name[n] >= 'a' && name[n] <= 'z'))) {
        ++n;
    }
    return to_lower(n > 0 ? name.substr(0, n) : name);
}

std::string normalize_header(std::string_view header) {
    static constexpr std::u32string_view MONTH = U"月";
    static constexpr std::u32string_view MONTH_IN_PARENS = U"月)";
    static constexpr std::u32string_view MONTH_TERM = U"月度";
    std::string text(header);
    // 1. A month at the very start, with the white space after it.
    {
        CodePoints points = decode(text);
        std::size_t length = digits_then(points.cps, 0, MONTH);
        if (length > 0) {
            std::size_t end = skip_spaces(points.cps, length);
            text.erase(0, points.offsets[end]);
        }
    }
    // 2. "(" month ")" with ASCII parentheses.
    text = remove_matches(text, [](const std::vector<char32_t>& cps, std::size_t i) {
        if (cps[i] != U'(') {
            return std::size_t{0};
        }
        std::size_t length = digits_then(cps, i + 1, MONTH_IN_PARENS);
        return length == 0 ? 0 : length + 1;
    });
    // 3. A billing month ("10月度") with the white space after it.
    text = remove_matches(text, [](const std::vector<char32_t>& cps, std::size_t i) {
        std::size_t length = digits_then(cps, i, MONTH_TERM);
        return length == 0 ? 0 : skip_spaces(cps, i + length) - i;
    });
    return trim(text);
}

std::optional<MergeRefusal> check_merge_selection(const std::vector<std::string>& names) {
    if (names.empty()) {
        return MergeRefusal::NothingSelected;
    }
    if (names.size() > 1) {
        std::set<std::string> companies;
        for (const auto& name : names) {
            if (!starts_with(name, "_")) {
                companies.insert(company_identifier(name));
            }
        }
        if (companies.size() > 1) {
            return MergeRefusal::SeveralCompanies;
        }
    }
    return std::nullopt;
}

std::string_view merge_refusal_text(MergeRefusal refusal) {
    return refusal == MergeRefusal::NothingSelected ? MERGE_NOTHING_SELECTED
                                                    : MERGE_SEVERAL_COMPANIES;
}

namespace {

Dataset merge_kept(const DatasetMap& datasets, const std::vector<std::string>& names,
                   std::string created, const std::vector<std::vector<std::uint8_t>>* keep) {
    // Normalised headers of each source, worked out once, and which of its rows are taken.
    std::vector<std::pair<const std::string*, std::vector<std::string>>> sources;
    std::vector<const std::vector<std::uint8_t>*> kept_rows;
    for (std::size_t n = 0; n < names.size(); ++n) {
        const std::string& name = names[n];
        const Dataset* dataset = datasets.find(name);
        if (dataset == nullptr) {
            continue;
        }
        kept_rows.push_back(keep != nullptr ? &(*keep)[n] : nullptr);
        std::vector<std::string> normalized;
        normalized.reserve(dataset->headers.size());
        for (const auto& header : dataset->headers) {
            normalized.push_back(normalize_header(header));
        }
        sources.emplace_back(&name, std::move(normalized));
    }

    Dataset merged;
    merged.headers.emplace_back(SOURCE_FILE_COLUMN);
    std::set<std::string> seen;
    for (const auto& source : sources) {
        for (const auto& column : source.second) {
            if (!column.empty() && seen.insert(column).second) {
                merged.headers.push_back(column);
            }
        }
    }
    // Where a name stands twice, the later position counts.
    std::unordered_map<std::string, std::size_t> position;
    for (std::size_t i = 0; i < merged.headers.size(); ++i) {
        position[merged.headers[i]] = i;
    }

    for (std::size_t s = 0; s < sources.size(); ++s) {
        const auto& [name, normalized] = sources[s];
        const std::vector<std::uint8_t>* taken = kept_rows[s];
        const Dataset& dataset = datasets.at(*name);
        std::vector<std::optional<std::size_t>> target(normalized.size());
        for (std::size_t i = 0; i < normalized.size(); ++i) {
            auto it = position.find(normalized[i]);
            if (!normalized[i].empty() && it != position.end()) {
                target[i] = it->second;
            }
        }
        for (std::size_t r = 0; r < dataset.data.size(); ++r) {
            if (taken != nullptr && (*taken)[r] == 0) {
                continue;
            }
            const auto& source_row = dataset.data[r];
            Row row(merged.headers.size());
            row[0] = *name;
            for (std::size_t i = 0; i < target.size() && i < source_row.size(); ++i) {
                if (target[i]) {
                    row[*target[i]] = std::string(std::string_view(source_row[i]));
                }
            }
            merged.data.push_back(std::move(row));
        }
    }
    merged.created = std::move(created);
    merged.hash = "";
    return merged;
}

}  // namespace

Dataset merge_datasets(const DatasetMap& datasets, const std::vector<std::string>& names,
                       std::string created) {
    return merge_kept(datasets, names, std::move(created), nullptr);
}

Dataset merge_datasets(const DatasetMap& datasets, const std::vector<std::string>& names,
                       std::string created, const std::vector<std::vector<std::uint8_t>>& keep) {
    return merge_kept(datasets, names, std::move(created), &keep);
}

bool store_merged_view(DatasetMap& datasets, const std::vector<std::string>& names,
                       std::string created) {
    if (names.empty()) {
        return false;
    }
    Dataset merged = merge_datasets(datasets, names, std::move(created));
    datasets.set(std::string(MERGED_VIEW_NAME), std::move(merged));
    return true;
}

std::string merged_view_status(std::size_t name_count, std::size_t held_back) {
    return "「" + std::string(MERGED_VIEW_NAME) + "」を表示中 (" + std::to_string(name_count) +
           "個のデータを統合、重複" + std::to_string(held_back) + "行を除外)";
}

std::string merged_view_status(std::size_t name_count) {
    return "「" + std::string(MERGED_VIEW_NAME) + "」を表示中 (" + std::to_string(name_count) +
           "個のデータを統合)";
}

}  // namespace torvane
