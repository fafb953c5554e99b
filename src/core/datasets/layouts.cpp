/*
 * Parses the layout file into Layout records and applies them to freshly read statements.
 * parse_layout_text opens a layout at each [name] line and closes it at the next one or at the
 * end, keeping it only if check_layout accepts it; every rejected line is recorded with its
 * number. recognise_layout matches a header row against each layout's header patterns and turns
 * the named columns into positions. apply_layout uses it to find a header lower down or to give a
 * header-less file its layout's header. read_amount_cell turns money cells into signed amounts.
 */
#include "core/datasets/layouts.h"

#include <cmath>
#include <ostream>

#include "core/text/csv_reader.h"
#include "core/text/files.h"
#include "core/text/number.h"
#include "core/text/unicode.h"

namespace torvane {

namespace {

// Decodes the text into code points so the wildcard matcher counts characters rather than bytes;
// the byte count reserved is an upper bound on the code points.
std::vector<char32_t> code_points(std::string_view text) {
    std::vector<char32_t> out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        out.push_back(next_code_point(text, pos));
    }
    return out;
}

// The cells of a CSV text's first record, each trimmed.
Row csv_cells(std::string_view text) {
    Row cells;
    std::vector<std::vector<std::string>> records;
    try {
        records = parse_csv_records(text);
    } catch (const CsvReadError&) {
        return cells;
    }
    if (!records.empty()) {
        for (const auto& cell : records.front()) {
            cells.push_back(trim(cell));
        }
    }
    return cells;
}

// Cells without the empty ones at the end.
std::size_t used_cells(const Row& cells) {
    // Example: {"日付", "金額", " ", ""} gives 2, because cells are trimmed before being tested for
    // emptiness.
    std::size_t n = cells.size();
    while (n > 0 && trim_view(cells[n - 1]).empty()) {
        --n;
    }
    return n;
}

// Every part is trimmed and empty parts are kept, so "a||b" gives "a", "", "b", and an empty text
// gives a single empty part, the pattern that matches an empty cell.
std::vector<std::string> split_on(std::string_view text, std::string_view separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t at = text.find(separator, start);
        parts.push_back(
            trim(text.substr(start, at == std::string_view::npos ? text.npos : at - start)));
        if (at == std::string_view::npos) {
            return parts;
        }
        start = at + separator.size();
    }
}

// Both sides are counted up to their last non-empty cell, so trailing empty cells are ignored on
// either side, but the counts must then agree. In headers "#" is literal, not a digit.
bool header_matches(const Row& pattern, const Row& headers) {
    const std::size_t n = used_cells(pattern);
    if (used_cells(headers) != n) {
        return false;
    }
    for (std::size_t k = 0; k < n; ++k) {
        if (!layout_pattern_matches(pattern[k], trim_view(headers[k]), false)) {
            return false;
        }
    }
    return true;
}

// Unlike header_matches, the record may have more cells than the pattern; only the pattern's used
// cells are checked from the left, with "#" as a digit. A pattern with no used cells matches
// nothing.
bool shape_matches(const Row& pattern, const Row& record) {
    const std::size_t n = used_cells(pattern);
    if (record.size() < n || n == 0) {
        return false;
    }
    for (std::size_t k = 0; k < n; ++k) {
        if (!layout_pattern_matches(pattern[k], trim_view(record[k]), true)) {
            return false;
        }
    }
    return true;
}

// Every position of the header whose cell is exactly `name`.
std::vector<std::size_t> columns_named(const Row& headers, const std::string& name) {
    std::vector<std::size_t> found;
    for (std::size_t k = 0; k < headers.size(); ++k) {
        if (trim_view(headers[k]) == name) {
            found.push_back(k);
        }
    }
    return found;
}

// Positions follow the order of `names`, and within a name they run from the left; a name no cell
// carries adds nothing. Example: names {"支払","入金"} on the header {"入金","支払","支払"} give {1,2,0}.
std::vector<std::size_t> resolve(const Row& headers, const std::vector<std::string>& names) {
    std::vector<std::size_t> columns;
    for (const auto& name : names) {
        for (std::size_t k : columns_named(headers, name)) {
            columns.push_back(k);
        }
    }
    return columns;
}

// Checks a finished layout; true when it can be used.
bool check_layout(const Layout& layout, std::vector<LayoutProblem>& problems) {
    // The lambda returns false so each check can return through it; as a result only the first
    // problem of a layout is reported.
    auto problem = [&](std::string text) {
        problems.push_back({layout.line, "[" + layout.name + "] " + std::move(text)});
        return false;
    };
    if (layout.header.empty()) {
        return problem("見出し がありません");
    }
    if (layout.headerless && layout.shapes.empty()) {
        return problem("見出しなし には 形 が必要です");
    }
    if (layout.out.empty() && layout.in.empty()) {
        return problem("支出 も 収入 もありません");
    }
    // Every column a list or condition names must be in the layout's own header, including the
    // header that 見出しなし gives.
    std::vector<const std::string*> names;
    for (const auto* list : {&layout.shop, &layout.date, &layout.out, &layout.in}) {
        for (const auto& name : *list) {
            names.push_back(&name);
        }
    }
    for (const auto* list : {&layout.only, &layout.skip}) {
        for (const auto& condition : *list) {
            names.push_back(&condition.column);
        }
    }
    for (const std::string* name : names) {
        if (columns_named(layout.header, *name).empty()) {
            return problem("見出しにない列: " + *name);
        }
    }
    return true;
}

// A layout that fails its check is dropped whole; open is reset either way so the next [name]
// starts empty.
void finish_layout(std::optional<Layout>& open, LayoutTable& table) {
    if (open && check_layout(*open, table.problems)) {
        table.layouts.push_back(std::move(*open));
    }
    open.reset();
}

// Splits at the first colon, so the column name cannot hold a colon but the patterns can. Example:
// "区分:A|B" gives column 区分 and patterns A and B; an empty column name is refused.
bool parse_condition(std::string_view value, std::vector<LayoutCondition>& into) {
    std::size_t colon = value.find(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    LayoutCondition condition;
    condition.column = trim(value.substr(0, colon));
    condition.patterns = split_on(value.substr(colon + 1), "|");
    if (condition.column.empty()) {
        return false;
    }
    into.push_back(std::move(condition));
    return true;
}

}  // namespace

bool layout_pattern_matches(std::string_view pattern, std::string_view text, bool digits) {
    const std::vector<char32_t> p = code_points(pattern);
    const std::vector<char32_t> t = code_points(text);
    // The usual wildcard walk: on a mismatch, go back to just after the last "*" and let it take
    // one character more. No recursion, at most |p|·|t| steps.
    std::size_t i = 0;
    std::size_t j = 0;
    // SIZE_MAX marks that no "*" has been seen yet; star_text is the text position where the last
    // "*" started taking characters.
    std::size_t star = SIZE_MAX;
    std::size_t star_text = 0;
    auto one = [&](char32_t pc, char32_t tc) {
        if (pc == U'?') {
            return true;
        }
        if (digits && pc == U'#') {
            return tc >= U'0' && tc <= U'9';
        }
        return pc == tc;
    };
    while (j < t.size()) {
        if (i < p.size() && p[i] == U'*') {
            star = i++;
            star_text = j;
        } else if (i < p.size() && one(p[i], t[j])) {
            ++i;
            ++j;
        } else if (star != SIZE_MAX) {
            i = star + 1;
            j = ++star_text;
        } else {
            return false;
        }
    }
    // Once the text is used up, trailing "*" may match nothing; any other pattern character left
    // means no match.
    while (i < p.size() && p[i] == U'*') {
        ++i;
    }
    return i == p.size();
}

// A line "[]" is too short to open a layout and is reported as not being KEY=VALUE. The problem
// lambda is made per line so it captures the current line number.
LayoutTable parse_layout_text(std::string_view text) {
    LayoutTable table;
    std::optional<Layout> open;
    std::size_t number = 0;
    for (const auto& raw : split_lines(text)) {
        ++number;
        std::string_view line = trim_view(raw);
        if (line.empty() || starts_with(line, "#")) {
            continue;
        }
        auto problem = [&](std::string what) {
            table.problems.push_back({number, std::move(what)});
        };
        if (starts_with(line, "[") && ends_with(line, "]") && line.size() > 2) {
            finish_layout(open, table);
            open.emplace();
            open->name = trim(line.substr(1, line.size() - 2));
            open->line = number;
            continue;
        }
        // The key ends at the first "=", so a value may hold further "=" signs.
        std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            problem("「キー=値」の形ではありません: " + std::string(line));
            continue;
        }
        if (!open) {
            problem("[名前] の行より前にあります: " + std::string(line));
            continue;
        }
        const std::string key = trim(line.substr(0, equals));
        const std::string_view value = trim_view(line.substr(equals + 1));
        Layout& layout = *open;
        // A second 見出し or 見出しなし is refused and the first one kept, with headerless set by
        // whichever key came first.
        if (key == "見出し" || key == "見出しなし") {
            if (!layout.header.empty()) {
                problem("見出し が二度あります");
                continue;
            }
            layout.header = csv_cells(value);
            layout.headerless = key == "見出しなし";
        } else if (key == "形") {
            layout.shapes.push_back(csv_cells(value));
        } else if (key == "店名") {
            // 店名, 日付, 支出 and 収入 may each appear on several lines; their columns are appended in
            // order.
            for (auto& cell : csv_cells(value)) {
                layout.shop.push_back(std::move(cell));
            }
        } else if (key == "日付") {
            for (auto& cell : csv_cells(value)) {
                layout.date.push_back(std::move(cell));
            }
        } else if (key == "支出") {
            for (auto& cell : csv_cells(value)) {
                layout.out.push_back(std::move(cell));
            }
        } else if (key == "収入") {
            for (auto& cell : csv_cells(value)) {
                layout.in.push_back(std::move(cell));
            }
        } else if (key == "符号") {
            // Only 絶対値 sets absolute; そのまま is accepted and changes nothing, and any other value is
            // reported.
            if (value == "絶対値") {
                layout.absolute = true;
            } else if (value != "そのまま") {
                problem("符号 は「そのまま」か「絶対値」です: " + std::string(value));
            }
        } else if (key == "対象" || key == "除外") {
            if (!parse_condition(value, key == "対象" ? layout.only : layout.skip)) {
                problem(key + " は「列名:値|値…」の形です: " + std::string(value));
            }
        } else {
            problem("知らないキー: " + key);
        }
    }
    // The last layout is checked here, since no later [name] line closes it.
    finish_layout(open, table);
    return table;
}

// Any exception from reading or parsing gives one error line and an empty table. Otherwise the
// count of layouts kept is written first, then every problem, including those of dropped layouts.
LayoutTable load_layout_table(const std::filesystem::path& base, std::ostream& out) {
    const std::filesystem::path path = base / LAYOUTS_FILE_NAME;
    if (file_is_absent(path)) {
        return {};
    }
    LayoutTable table;
    try {
        table = parse_layout_text(read_utf8_file(path));
    } catch (const std::exception& e) {
        out << "layouts.txtの読み込みエラー: " << e.what() << "\n";
        return {};
    }
    out << "layouts.txtから " << table.layouts.size() << " 個の明細形式を読み込みました\n";
    for (const auto& problem : table.problems) {
        out << "警告: layouts.txt " << problem.line << "行目: " << problem.text << "\n";
    }
    return table;
}

LayoutTable load_layout_table(const std::filesystem::path& base) {
    const std::filesystem::path path = base / LAYOUTS_FILE_NAME;
    if (file_is_absent(path)) {
        return {};
    }
    try {
        return parse_layout_text(read_utf8_file(path));
    } catch (const std::exception&) {
        return {};
    }
}

// The first matching layout wins, so file order decides between layouts whose headers both match.
// Columns are looked up in the statement's own header.
std::optional<LayoutColumns> recognise_layout(const Row& headers, const LayoutTable& table) {
    for (const Layout& layout : table.layouts) {
        if (!header_matches(layout.header, headers)) {
            continue;
        }
        LayoutColumns columns;
        // LayoutColumns holds pointers into the table's Layout and its patterns, so the table must
        // outlive it and keep its layouts vector unchanged.
        columns.layout = &layout;
        columns.shop = resolve(headers, layout.shop);
        columns.date = resolve(headers, layout.date);
        columns.out = resolve(headers, layout.out);
        columns.in = resolve(headers, layout.in);
        auto conditions = [&](const std::vector<LayoutCondition>& list,
                              std::vector<LayoutColumns::Condition>& into) {
            for (const auto& condition : list) {
                std::vector<std::size_t> found = columns_named(headers, condition.column);
                // A condition column the header lacks gets the header's size as its position;
                // is_transaction_row reads that as an empty cell, which only an empty pattern
                // matches.
                into.push_back(
                    {found.empty() ? headers.size() : found.front(), &condition.patterns});
            }
        };
        conditions(layout.only, columns.only);
        conditions(layout.skip, columns.skip);
        return columns;
    }
    return std::nullopt;
}

namespace layout_detail {

// The cell is trimmed and "#" is literal here; a missing cell arrives as empty text.
bool cell_matches_any(std::string_view cell, const std::vector<std::string>& patterns) {
    std::string_view text = trim_view(cell);
    for (const auto& pattern : patterns) {
        if (layout_pattern_matches(pattern, text, false)) {
            return true;
        }
    }
    return false;
}

}  // namespace layout_detail

// Marks are stripped in rounds until none applies, so they may come in any order and nest, and
// each negative mark flips the sign. Example: "(▲¥1,000)": the parentheses go (negative), then ▲
// (back to positive), then ¥, leaving "1,000", which gives +1000.
AmountCell read_amount_cell(std::string_view cell) {
    std::string_view text = trim_view(cell);
    // A lone minus sign in any of the three forms counts as no amount: Empty kind with value 0.
    if (text.empty() || text == "-" || text == "\u2212" || text == "\uFF0D") {
        return {};
    }
    bool negative = false;
    bool changed = true;
    auto strip_front = [&](std::string_view mark) {
        // The size test keeps a lone mark from being stripped to nothing; "円" alone stays as text
        // and goes on to parsing.
        if (starts_with(text, mark) && text.size() > mark.size()) {
            text = trim_view(text.substr(mark.size()));
            return true;
        }
        return false;
    };
    auto strip_back = [&](std::string_view mark) {
        if (ends_with(text, mark) && text.size() > mark.size()) {
            text = trim_view(text.substr(0, text.size() - mark.size()));
            return true;
        }
        return false;
    };
    while (changed) {
        changed = false;
        for (std::string_view yen : {"\\", "\u00A5", "\uFFE5", "+"}) {
            // The strip call comes before "|| changed" so that short-circuiting never skips trying
            // a mark.
            changed = strip_front(yen) || changed;
        }
        for (std::string_view minus : {"-", "\u2212", "\uFF0D", "\u25B2", "\u25B3"}) {
            if (strip_front(minus)) {
                negative = !negative;
                changed = true;
            }
        }
        for (std::string_view minus : {"-", "\u2212"}) {
            if (strip_back(minus)) {
                negative = !negative;
                changed = true;
            }
        }
        changed = strip_back("円") || changed;
        for (auto [open, close] :
             {std::pair<std::string_view, std::string_view>{"(", ")"}, {"\uFF08", "\uFF09"}}) {
            if (text.size() > open.size() + close.size() && starts_with(text, open) &&
                ends_with(text, close)) {
                text =
                    trim_view(text.substr(open.size(), text.size() - open.size() - close.size()));
                negative = !negative;
                changed = true;
            }
        }
    }
    std::string digits;
    digits.reserve(text.size());
    // Drops ASCII and full-width commas by code point and copies every other character's bytes
    // unchanged, full-width digits included, for parse_decimal.
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t start = pos;
        char32_t cp = next_code_point(text, pos);
        if (cp != U',' && cp != U'\uFF0C') {
            digits.append(text.substr(start, pos - start));
        }
    }
    std::optional<double> value = parse_decimal(digits);
    // Signs were already turned into `negative`, so a "+" or "-" left in the digits means the text
    // is not a plain amount. Example: "1-2" keeps its "-" and is Unreadable.
    if (!value || !std::isfinite(*value) || digits.find_first_of("+-") != std::string::npos) {
        return {AmountCell::Kind::Unreadable, 0.0};
    }
    return {AmountCell::Kind::Number, negative ? -*value : *value};
}

std::optional<LayoutFound> apply_layout(Row& headers, RowStore& data, const LayoutTable& table) {
    // A first record that is already a known header needs no change.
    if (table.empty() || recognise_layout(headers, table)) {
        return std::nullopt;
    }
    // The first record plus at most LAYOUT_HEADER_SEARCH_LINES-1 data rows are searched; data
    // holds only non-blank records, so blank lines do not count toward the limit.
    const std::size_t search = std::min(data.size(), LAYOUT_HEADER_SEARCH_LINES - 1);
    for (std::size_t k = 0; k < search; ++k) {
        Row candidate = data[k].to_row();
        std::optional<LayoutColumns> found = recognise_layout(candidate, table);
        if (!found) {
            continue;
        }
        LayoutFound result;
        result.name = found->layout->name;
        // The old first record becomes a preamble line unless all its cells are blank; the rows
        // between it and the found header follow it unchanged.
        bool first_blank = true;
        for (const auto& cell : headers) {
            first_blank = first_blank && is_blank(cell);
        }
        if (!first_blank) {
            result.preamble.push_back(std::move(headers));
        }
        for (std::size_t r = 0; r < k; ++r) {
            result.preamble.push_back(data[r].to_row());
        }
        std::vector<Row> rows;
        // k < search <= data.size(), so data.size() - k - 1 cannot wrap around.
        rows.reserve(data.size() - k - 1);
        for (std::size_t r = k + 1; r < data.size(); ++r) {
            rows.push_back(data[r].to_row());
        }
        headers = std::move(candidate);
        data = RowStore(rows);
        return result;
    }
    // Header-less layouts are tried only when no header line was found. The shape is checked
    // against the first record, which becomes the first data row, and the layout's header is
    // copied because the table keeps it.
    for (const Layout& layout : table.layouts) {
        if (!layout.headerless) {
            continue;
        }
        for (const Row& shape : layout.shapes) {
            if (!shape_matches(shape, headers)) {
                continue;
            }
            std::vector<Row> rows;
            rows.reserve(data.size() + 1);
            rows.push_back(std::move(headers));
            for (std::size_t r = 0; r < data.size(); ++r) {
                rows.push_back(data[r].to_row());
            }
            headers = layout.header;
            data = RowStore(rows);
            return LayoutFound{layout.name, {}};
        }
    }
    return std::nullopt;
}

}  // namespace torvane
