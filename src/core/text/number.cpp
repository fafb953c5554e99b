#include "core/text/number.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

#include "core/text/unicode.h"

namespace torvane {

namespace {

// Beyond these decimal exponents every non-zero value overflows or underflows, so the text
// handed to from_chars keeps a small exponent whatever the input says.
constexpr std::int64_t MAX_DECIMAL_EXPONENT = 400;
constexpr std::int64_t EXPONENT_CAP = 1'000'000'000'000;

bool equals_ascii_nocase(std::string_view text, std::string_view word) {
    if (text.size() != word.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != word[i]) {
            return false;
        }
    }
    return true;
}

// The ASCII value of the decimal digit at `pos`, advancing past it; -1 (pos unchanged) when
// there is no digit there.
int digit_at(std::string_view text, std::size_t& pos) {
    if (pos >= text.size()) {
        return -1;
    }
    std::size_t next = pos;
    int value = decimal_digit_value(next_code_point(text, next));
    if (value >= 0) {
        pos = next;
    }
    return value;
}

// Reads a run of digits in which single underscores may separate two digits, appending them as
// ASCII. Returns false when an underscore is not followed by a digit.
bool read_digits(std::string_view text, std::size_t& pos, std::string& out) {
    for (;;) {
        int d = digit_at(text, pos);
        if (d < 0) {
            return true;
        }
        out += static_cast<char>('0' + d);
        if (pos < text.size() && text[pos] == '_') {
            std::size_t after = pos + 1;
            if (digit_at(text, after) < 0) {
                return false;
            }
            ++pos;
        }
    }
}

std::int64_t saturated_exponent(std::string_view digits) {
    std::int64_t value = 0;
    for (char c : digits) {
        value = value * 10 + (c - '0');
        if (value > EXPONENT_CAP) {
            return EXPONENT_CAP;
        }
    }
    return value;
}

// The value 0.<digits> x 10^exponent, correctly rounded; `digits` starts with a non-zero digit.
double scaled_value(const std::string& digits, std::int64_t exponent) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    if (exponent > MAX_DECIMAL_EXPONENT) {
        return inf;
    }
    if (exponent < -MAX_DECIMAL_EXPONENT) {
        return 0.0;
    }
    std::string ascii = "0." + digits + "e" + std::to_string(exponent);
    double value = 0.0;
    auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // from_chars leaves the value alone here; the exponent tells which way it went.
        return exponent > 0 ? inf : 0.0;
    }
    if (ec != std::errc() || end != ascii.data() + ascii.size()) {
        throw std::logic_error("normalised number text not accepted: " + ascii);
    }
    return value;
}

}  // namespace

std::optional<double> parse_decimal(std::string_view text) {
    // Text that is not UTF-8 is no number; the code-point walk below needs well-formed input.
    if (!is_valid_utf8(text)) {
        return std::nullopt;
    }
    std::string_view s = trim_view(text);
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    auto sign = [negative](double v) { return negative ? -v : v; };
    if (equals_ascii_nocase(s, "inf") || equals_ascii_nocase(s, "infinity")) {
        return sign(std::numeric_limits<double>::infinity());
    }
    if (equals_ascii_nocase(s, "nan")) {
        return sign(std::numeric_limits<double>::quiet_NaN());
    }

    std::string int_digits;
    std::string frac_digits;
    std::string exp_digits;
    bool exp_negative = false;
    std::size_t pos = 0;
    if (!read_digits(s, pos, int_digits)) {
        return std::nullopt;
    }
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        if (!read_digits(s, pos, frac_digits)) {
            return std::nullopt;
        }
    }
    if (int_digits.empty() && frac_digits.empty()) {
        return std::nullopt;
    }
    if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E')) {
        ++pos;
        if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
            exp_negative = s[pos] == '-';
            ++pos;
        }
        if (!read_digits(s, pos, exp_digits) || exp_digits.empty()) {
            return std::nullopt;
        }
    }
    if (pos != s.size()) {
        return std::nullopt;
    }

    // Normalise to 0.<significant digits> x 10^exponent so that from_chars never sees a huge
    // exponent and overflow and underflow can be told apart.
    std::string digits = int_digits + frac_digits;
    std::size_t leading = digits.find_first_not_of('0');
    if (leading == std::string::npos) {
        return sign(0.0);
    }
    std::size_t trailing = digits.find_last_not_of('0');
    std::string significant = digits.substr(leading, trailing + 1 - leading);
    std::int64_t exponent = saturated_exponent(exp_digits);
    if (exp_negative) {
        exponent = -exponent;
    }
    exponent += static_cast<std::int64_t>(int_digits.size()) - static_cast<std::int64_t>(leading);
    return sign(scaled_value(significant, exponent));
}

namespace {

// The common money cell (ASCII digits with commas, an optional sign and point) read without
// building any text. Up to 15 digits the digits are an exact double and so is 10^k for the
// fraction's k digits, so one division gives the correctly rounded value as parse_decimal does.
// nullopt: take the general path.
std::optional<double> plain_money_value(std::string_view cell) {
    static constexpr double POWERS[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    std::size_t i = 0;
    bool negative = false;
    if (i < cell.size() && (cell[i] == '+' || cell[i] == '-')) {
        negative = cell[i] == '-';
        ++i;
    }
    std::uint64_t digits = 0;
    int count = 0;
    int fraction = -1;  // digits after the point; -1 before any point
    for (; i < cell.size(); ++i) {
        char c = cell[i];
        if (c >= '0' && c <= '9') {
            if (++count > 15) {
                return std::nullopt;
            }
            digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
            fraction += fraction >= 0;
        } else if (c == '.' && fraction < 0) {
            fraction = 0;
        } else if (c != ',') {
            return std::nullopt;
        }
    }
    if (count == 0) {
        return std::nullopt;
    }
    double value = static_cast<double>(digits);
    if (fraction > 0) {
        value /= POWERS[fraction];
    }
    return negative ? -value : value;
}

}  // namespace

double get_numeric_value(std::string_view cell) {
    if (std::optional<double> value = plain_money_value(cell)) {
        return *value;
    }
    std::string text;
    text.reserve(cell.size());
    for (char c : cell) {
        if (c != ',') {
            text += c;
        }
    }
    return parse_decimal(text).value_or(0.0);
}

std::string format_amount(double value) {
    if (std::isnan(value)) {
        throw std::domain_error("cannot convert float NaN to integer");
    }
    if (std::isinf(value)) {
        throw std::domain_error("cannot convert float infinity to integer");
    }
    // to_chars is exact and, unlike printf, independent of the process locale (which the window
    // toolkit sets from the environment).
    char buffer[400];
    if (value == std::trunc(value)) {
        if (value == 0.0) {
            return "0";
        }
        auto [end, ec] =
            std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 0);
        return std::string(buffer, end);
    }
    auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    std::string_view plain(buffer, static_cast<std::size_t>(end - buffer));
    std::string out;
    if (plain.front() == '-') {
        out += '-';
        plain.remove_prefix(1);
    }
    std::size_t point = plain.find('.');
    std::string_view whole = plain.substr(0, point);
    for (std::size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0) {
            out += ',';
        }
        out += whole[i];
    }
    out += plain.substr(point);
    return out;
}

}  // namespace torvane
