#include "core/dates/row_dates.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <tuple>

#include "core/text/substring_set.h"
#include "core/text/unicode.h"

namespace torvane {

namespace {

constexpr std::string_view KANJI_YEAR = "年";
constexpr std::string_view KANJI_MONTH = "月";
constexpr std::string_view KANJI_DAY = "日";
constexpr std::string_view KANJI_FIRST_YEAR = "元";

struct Era {
    std::string_view name;
    char letter;
    int offset;  // the Western year of the era's year 0
};

constexpr std::array<Era, 5> ERAS = {{{"令和", 'R', 2018},
                                      {"平成", 'H', 1988},
                                      {"昭和", 'S', 1925},
                                      {"大正", 'T', 1911},
                                      {"明治", 'M', 1867}}};

bool is_leap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int year, int month) {
    static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap(year) ? 29 : DAYS[month - 1];
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_separator(char c) {
    return c == '/' || c == '-' || c == '.';
}

// The text with full-width ASCII forms (digits, slash, hyphen, full stop, apostrophe, letters)
// as ASCII, the ideographic space as a space and the right single quotation mark as an
// apostrophe. ASCII text is returned as it is; otherwise the result is built in `buffer`.
std::string_view normalized(std::string_view text, std::string& buffer) {
    if (std::all_of(text.begin(), text.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return text;
    }
    buffer.clear();
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const char32_t cp = next_code_point(text, pos);
        if (cp >= 0xFF01 && cp <= 0xFF5E) {
            buffer += static_cast<char>(cp - 0xFEE0);
        } else if (cp == 0x3000) {
            buffer += ' ';
        } else if (cp == 0x2019) {
            buffer += '\'';
        } else {
            buffer.append(text.substr(start, pos - start));
        }
    }
    return buffer;
}

std::string_view trim_ascii(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// A reading position over normalized text.
class Cursor {
  public:
    explicit Cursor(std::string_view text) : text_(text) {}

    bool at_end() const { return pos_ >= text_.size(); }
    char peek() const { return at_end() ? '\0' : text_[pos_]; }
    std::size_t pos() const { return pos_; }
    void reset(std::size_t pos) { pos_ = pos; }

    bool take(char c) {
        if (peek() != c) {
            return false;
        }
        ++pos_;
        return true;
    }
    bool take(std::string_view word) {
        if (text_.substr(pos_).substr(0, word.size()) != word) {
            return false;
        }
        pos_ += word.size();
        return true;
    }
    // A run of at most `most` ASCII digits: its value and length (length 0 when none).
    int number(int& length, int most = 9) {
        int value = 0;
        length = 0;
        while (length < most && is_digit(peek())) {
            value = value * 10 + (text_[pos_] - '0');
            ++pos_;
            ++length;
        }
        return value;
    }
    // A date ends at the end of the text or at a character that cannot continue it.
    bool date_ends() const {
        const char c = peek();
        return at_end() || (!is_digit(c) && !is_separator(c));
    }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

bool valid(const CellDate& date) {
    if (date.month < 1 || date.month > 12) {
        return false;
    }
    if (date.day == 0) {
        return date.year != 0;  // a month alone needs its year
    }
    const int days = date.year == 0 ? (date.month == 2 ? 29 : days_in_month(2001, date.month))
                                    : days_in_month(date.year, date.month);
    return date.day >= 1 && date.day <= days;
}

std::optional<CellDate> checked(const CellDate& date, const Cursor& cursor) {
    if (!cursor.date_ends() || !valid(date)) {
        return std::nullopt;
    }
    return date;
}

// Month and day after a year written with kanji: 1月5日, or 1月 alone.
std::optional<CellDate> kanji_month_day(Cursor& in, int year) {
    int length = 0;
    const int month = in.number(length, 2);
    if (length == 0 || !in.take(KANJI_MONTH)) {
        return std::nullopt;
    }
    const std::size_t after_month = in.pos();
    const int day = in.number(length, 2);
    if (length > 0 && in.take(KANJI_DAY)) {
        return checked({year, month, day}, in);
    }
    in.reset(after_month);
    return checked({year, month, 0}, in);
}

// Month and optional day after a year and a separator: 01/05, 1/5, 01.
std::optional<CellDate> separated_month_day(Cursor& in, int year, char separator) {
    int length = 0;
    const int month = in.number(length, 2);
    if (length == 0) {
        return std::nullopt;
    }
    if (in.take(separator)) {
        const int day = in.number(length, 2);
        if (length == 0) {
            return std::nullopt;
        }
        return checked({year, month, day}, in);
    }
    return checked({year, month, 0}, in);
}

// The rest of a date once its year is read: 年 followed by month and day, or a separator.
std::optional<CellDate> after_year(Cursor& in, int year) {
    if (in.take(KANJI_YEAR)) {
        return kanji_month_day(in, year);
    }
    const char separator = in.peek();
    if (!is_separator(separator)) {
        return std::nullopt;
    }
    in.take(separator);
    return separated_month_day(in, year, separator);
}

std::optional<CellDate> era_date(Cursor& in) {
    for (const Era& era : ERAS) {
        const std::size_t start = in.pos();
        const bool named = in.take(era.name);
        if (!named && !in.take(era.letter) && !in.take(static_cast<char>(era.letter - 'A' + 'a'))) {
            continue;
        }
        int year = 0;
        int length = 0;
        if (named && in.take(KANJI_FIRST_YEAR)) {
            year = 1;
        } else {
            year = in.number(length, 2);
            if (length == 0 || year == 0) {
                in.reset(start);
                return std::nullopt;
            }
        }
        return after_year(in, era.offset + year);
    }
    return std::nullopt;
}

std::optional<CellDate> parse_normalized(std::string_view text) {
    Cursor in(trim_ascii(text));
    if (in.at_end()) {
        return std::nullopt;
    }
    if (!is_digit(in.peek())) {
        if (in.take('\'')) {  // '25/10, '25/10/01
            int length = 0;
            const int year = in.number(length, 3);
            if (length != 2) {
                return std::nullopt;
            }
            return after_year(in, 2000 + year);
        }
        return era_date(in);
    }
    int length = 0;
    const int first = in.number(length);
    const int first_length = length;
    if (length == 8) {
        if (first / 10000 == 0) {
            return std::nullopt;  // year 0000
        }
        return checked({first / 10000, first / 100 % 100, first % 100}, in);
    }
    if (length == 4) {
        if (first == 0) {
            return std::nullopt;  // year 0000
        }
        return after_year(in, first);
    }
    if (length > 2) {
        return std::nullopt;
    }
    if (in.take(KANJI_MONTH)) {  // 4月1日
        const int day = in.number(length, 2);
        if (length == 0 || !in.take(KANJI_DAY)) {
            return std::nullopt;
        }
        return checked({0, first, day}, in);
    }
    const char separator = in.peek();
    if (!is_separator(separator)) {
        return std::nullopt;
    }
    in.take(separator);
    const int second = in.number(length, 2);
    if (length == 0) {
        return std::nullopt;
    }
    if (in.take(separator)) {  // 25/10/01: a two-digit year first
        const int third = in.number(length, 2);
        if (length == 0 || first_length != 2) {
            return std::nullopt;
        }
        return checked({2000 + first, second, third}, in);
    }
    return checked({0, first, second}, in);  // 05/01: month and day
}

// A number of a split date column: digits, optionally followed by its unit (年, 月 or 日).
std::optional<int> part_number(std::string_view cell, std::string_view unit, std::string& buffer) {
    std::string_view text = trim_ascii(normalized(trim_view(cell), buffer));
    if (ends_with(text, unit)) {
        text.remove_suffix(unit.size());
    }
    if (text.empty() || text.size() > 4 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return is_digit(c); })) {
        return std::nullopt;
    }
    int value = 0;
    for (char c : text) {
        value = value * 10 + (c - '0');
    }
    return value;
}

// The year cell of a split date: 2026, 26, 2026年, R8 or 令和8; 0 when the cell is empty.
std::optional<int> year_part(std::string_view cell, std::string& buffer) {
    std::string_view text = trim_ascii(normalized(trim_view(cell), buffer));
    if (text.empty()) {
        return 0;
    }
    if (!is_digit(text.front())) {
        // An era year: read it as the year of a date.
        std::optional<CellDate> date = parse_normalized(std::string(text) + ".1.1");
        if (!date) {
            return std::nullopt;
        }
        return date->year;
    }
    if (ends_with(text, KANJI_YEAR)) {
        text.remove_suffix(KANJI_YEAR.size());
    }
    if ((text.size() != 2 && text.size() != 4) ||
        !std::all_of(text.begin(), text.end(), [](char c) { return is_digit(c); })) {
        return std::nullopt;
    }
    int value = 0;
    for (char c : text) {
        value = value * 10 + (c - '0');
    }
    if (text.size() == 2) {
        return 2000 + value;
    }
    // 0 stands for an empty year cell: a written 0000 is no year at all.
    return value == 0 ? std::nullopt : std::optional<int>(value);
}

// The header of one part of a split date: the text before "(年)", "(月)" or "(日)" (ASCII or
// full-width brackets) and which part.
struct PartHeader {
    std::string_view stem;
    char part;  // 'y', 'm' or 'd'
};

std::optional<PartHeader> part_header(std::string_view header) {
    static constexpr std::array<std::pair<std::string_view, char>, 3> UNITS = {
        {{"年", 'y'}, {"月", 'm'}, {"日", 'd'}}};
    for (const auto& [open, close] : {std::pair<std::string_view, std::string_view>{"(", ")"},
                                      std::pair<std::string_view, std::string_view>{"（", "）"}}) {
        for (const auto& [unit, part] : UNITS) {
            std::string suffix = std::string(open) + std::string(unit) + std::string(close);
            if (ends_with(header, suffix) && header.size() > suffix.size()) {
                return PartHeader{header.substr(0, header.size() - suffix.size()), part};
            }
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> find_part(const Row& headers, std::string_view stem, char part) {
    for (std::size_t i = 0; i < headers.size(); ++i) {
        std::optional<PartHeader> p = part_header(headers[i]);
        if (p && p->stem == stem && p->part == part) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<CellDate> created_date(std::string_view created) {
    // YYYY-MM-DDTHH:MM:SS...
    if (created.size() < 10) {
        return std::nullopt;
    }
    std::optional<CellDate> date = parse_normalized(created.substr(0, 10));
    if (!date || date->day == 0) {
        return std::nullopt;
    }
    return date;
}

}  // namespace

std::optional<CellDate> parse_date_cell(std::string_view cell) {
    std::string buffer;
    return parse_normalized(normalized(trim_view(cell), buffer));
}

DateColumns find_date_columns(const Row& headers, const std::vector<std::string>& keywords) {
    DateColumns columns;
    // One pass over each header whatever the number of keywords: a wide header row against a
    // long keyword file costs their lengths added, not multiplied.
    const SubstringSet matcher(keywords);
    for (std::size_t i = 0; i < headers.size(); ++i) {
        const std::string& header = headers[i];
        if (!matcher.found_in(header)) {
            continue;
        }
        if (std::optional<PartHeader> part = part_header(header)) {
            std::optional<std::size_t> year = find_part(headers, part->stem, 'y');
            std::optional<std::size_t> month = find_part(headers, part->stem, 'm');
            if (year && month) {
                columns.kind = DateColumns::Kind::Split;
                columns.year = *year;
                columns.month = *month;
                columns.day = find_part(headers, part->stem, 'd');
                return columns;
            }
        }
        columns.kind = DateColumns::Kind::Single;
        columns.date = i;
        return columns;
    }
    return columns;
}

YearHints year_hints(std::string_view name, std::string_view created) {
    YearHints hints;
    hints.created = created_date(created);
    std::string buffer;
    const std::string_view text = normalized(name, buffer);
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (!is_digit(text[pos])) {
            ++pos;
            continue;
        }
        std::size_t end = pos;
        while (end < text.size() && is_digit(text[end])) {
            ++end;
        }
        const std::string_view run = text.substr(pos, end - pos);
        pos = end;
        if (run.size() != 4 && run.size() != 6 && run.size() != 8) {
            continue;
        }
        const int year = std::stoi(std::string(run.substr(0, 4)));
        if (year < 1990 || year > 2099) {
            continue;
        }
        std::optional<int> month;
        if (run.size() >= 6) {
            const int m = std::stoi(std::string(run.substr(4, 2)));
            if (m < 1 || m > 12) {
                continue;
            }
            month = m;
        } else {
            // 2026年5月, 2026-05, 2026_5
            std::size_t at = end;
            if (text.substr(at).starts_with(KANJI_YEAR)) {
                at += KANJI_YEAR.size();
            } else if (at < text.size() && (is_separator(text[at]) || text[at] == '_')) {
                ++at;
            }
            std::size_t digits = at;
            while (digits < text.size() && digits - at < 3 && is_digit(text[digits])) {
                ++digits;
            }
            if (at != end && (digits - at == 1 || digits - at == 2)) {
                const int m = std::stoi(std::string(text.substr(at, digits - at)));
                if (m >= 1 && m <= 12) {
                    month = m;
                }
            }
        }
        hints.name_year = year;
        hints.name_month = month;
        break;
    }
    return hints;
}

std::optional<int> year_for(int month, int day, const std::vector<int>& dated_years,
                            PackedDate latest_dated, const YearHints& hints) {
    std::optional<int> year;
    if (!dated_years.empty()) {
        for (auto it = dated_years.rbegin(); it != dated_years.rend(); ++it) {
            if (pack_date(*it, month, day) <= latest_dated) {
                year = *it;
                break;
            }
        }
        if (!year) {
            year = dated_years.front();
        }
    } else if (hints.name_year) {
        year = *hints.name_year;
        if (hints.name_month && month > *hints.name_month) {
            year = *year - 1;
        }
    } else if (hints.created) {
        const CellDate& c = *hints.created;
        year = pack_date(c.year, month, day) <= pack_date(c.year, c.month, c.day) ? c.year
                                                                                  : c.year - 1;
    }
    if (year && day > days_in_month(*year, month)) {
        return std::nullopt;  // 2/29 of a year that has none
    }
    return year;
}

std::vector<PackedDate> row_dates(const Dataset& dataset, std::string_view name,
                                  const std::vector<std::string>& keywords,
                                  std::vector<std::uint32_t>* implausible) {
    const std::size_t rows = dataset.data.size();
    std::vector<PackedDate> dates(rows, UNKNOWN_DATE);
    const DateColumns columns = find_date_columns(dataset.headers, keywords);
    if (columns.kind == DateColumns::Kind::None) {
        return dates;
    }
    // Rows without a year are marked by a negative month-and-day (-MMDD) until the year is known.
    std::vector<bool> seen_year(10000, false);
    PackedDate latest = UNKNOWN_DATE;
    bool yearless = false;
    std::string buffer;
    // Rows whose date lies outside the plausible years, in the order they are found.
    std::vector<std::uint32_t> set_aside;
    // A date as one number: the packed date, -MMDD without a year, UNKNOWN_DATE when unread,
    // IMPLAUSIBLE outside the plausible years.
    constexpr PackedDate IMPLAUSIBLE = -1'000'000;
    auto packed = [](const std::optional<CellDate>& date) -> PackedDate {
        if (!date) {
            return UNKNOWN_DATE;
        }
        if (date->year == 0) {
            return -(date->month * 100 + date->day);
        }
        if (!plausible_year(date->year)) {
            return IMPLAUSIBLE;
        }
        return pack_date(date->year, date->month, date->day);
    };
    auto record = [&](std::size_t r, PackedDate date) {
        if (date == IMPLAUSIBLE) {
            set_aside.push_back(static_cast<std::uint32_t>(r));
            return;
        }
        dates[r] = date;
        if (date < 0) {
            yearless = true;
        } else if (date != UNKNOWN_DATE) {
            seen_year[static_cast<std::size_t>(date / 10000)] = true;
            latest = std::max(latest, date);
        }
    };
    // Statements repeat their date texts: each short text is read once and remembered in a small
    // table indexed by its hash.
    struct Remembered {
        std::uint8_t size = 0xFF;
        std::array<char, 23> text{};
        PackedDate date = UNKNOWN_DATE;
    };
    constexpr std::size_t REMEMBERED = 1024;
    std::vector<Remembered> remembered(REMEMBERED);
    auto read_cell = [&](std::string_view cell) {
        if (cell.size() > std::tuple_size_v<decltype(Remembered::text)>) {
            return packed(parse_normalized(normalized(trim_view(cell), buffer)));
        }
        std::uint32_t hash = 2166136261u;
        for (char c : cell) {
            hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
        }
        Remembered& slot = remembered[hash % REMEMBERED];
        if (slot.size == cell.size() && std::string_view(slot.text.data(), slot.size) == cell) {
            return slot.date;
        }
        slot.size = static_cast<std::uint8_t>(cell.size());
        std::copy(cell.begin(), cell.end(), slot.text.begin());
        slot.date = packed(parse_normalized(normalized(trim_view(cell), buffer)));
        return slot.date;
    };
    for (std::size_t r = 0; r < rows; ++r) {
        const RowView row = dataset.data[r];
        if (columns.kind == DateColumns::Kind::Single) {
            if (columns.date < row.size()) {
                record(r, read_cell(row[columns.date]));
            }
            continue;
        }
        if (columns.month >= row.size()) {
            continue;
        }
        std::optional<int> year = columns.year < row.size() ? year_part(row[columns.year], buffer)
                                                            : std::optional<int>(0);
        std::optional<int> month = part_number(row[columns.month], KANJI_MONTH, buffer);
        std::optional<int> day = 0;
        if (columns.day) {
            day = *columns.day < row.size() ? part_number(row[*columns.day], KANJI_DAY, buffer)
                                            : std::nullopt;
        }
        if (!year || !month || !day) {
            continue;
        }
        const CellDate date{*year, *month, *day};
        if (valid(date)) {
            record(r, packed(date));
        }
    }
    auto hand_over = [&] {
        if (implausible != nullptr && !set_aside.empty()) {
            std::sort(set_aside.begin(), set_aside.end());
            implausible->insert(implausible->end(), set_aside.begin(), set_aside.end());
        }
        return dates;
    };
    if (!yearless) {
        return hand_over();
    }
    std::vector<int> years;
    for (int y = 0; y < 10000; ++y) {
        if (seen_year[static_cast<std::size_t>(y)]) {
            years.push_back(y);
        }
    }
    const YearHints hints = year_hints(name, dataset.created);
    // Statements repeat their dates: each month and day is resolved once.
    std::array<PackedDate, 1232> resolved{};
    std::array<bool, 1232> done{};
    for (std::size_t r = 0; r < rows; ++r) {
        PackedDate& date = dates[r];
        if (date >= 0) {
            continue;
        }
        const int month_day = -date;
        if (!done[static_cast<std::size_t>(month_day)]) {
            done[static_cast<std::size_t>(month_day)] = true;
            std::optional<int> year =
                year_for(month_day / 100, month_day % 100, years, latest, hints);
            resolved[static_cast<std::size_t>(month_day)] =
                !year                   ? UNKNOWN_DATE
                : plausible_year(*year) ? pack_date(*year, month_day / 100, month_day % 100)
                                        : IMPLAUSIBLE;
        }
        date = resolved[static_cast<std::size_t>(month_day)];
        if (date == IMPLAUSIBLE) {
            date = UNKNOWN_DATE;
            set_aside.push_back(static_cast<std::uint32_t>(r));
        }
    }
    return hand_over();
}

}  // namespace torvane
