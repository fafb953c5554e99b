// The decimal-number syntax shared by the summary export and table sorting, and the amount
// format of the summary file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace torvane {

// Reads a decimal number. Unicode white space at both ends is ignored; the rest is an optional
// sign followed by either inf, infinity or nan (any letter case) or a number: digits with an
// optional point and fraction, or a point and digits, then an optional exponent. Digits may be
// of any script (full-width included) and a single underscore may stand between two digits.
// The result is correctly rounded; magnitudes beyond the double range give infinity, those
// below it zero. Anything else gives nullopt.
std::optional<double> parse_decimal(std::string_view text);

// The value of a money cell: every ASCII comma removed, then parse_decimal; empty text and text
// that is not a number give 0.
double get_numeric_value(std::string_view cell);

// The text of an amount in the summary file: a whole value as its exact integer ("1200"),
// anything else rounded to two places (ties to even, from the exact binary value) with
// thousands separators ("1,234.50"). Throws std::domain_error for infinity and NaN.
std::string format_amount(double value);

}  // namespace torvane
