#include "core/text/number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>

namespace torvane {
namespace {

constexpr double INF = std::numeric_limits<double>::infinity();

struct ParseCase {
    const char* text;
    std::optional<double> expected;  // nullopt: not a number
};

TEST(ParseDecimal, Syntax) {
    const ParseCase cases[] = {
        {"0", 0.0},
        {"1200", 1200.0},
        {"-500", -500.0},
        {"+7", 7.0},
        {"1.", 1.0},
        {".5", 0.5},
        {"1.5", 1.5},
        {"1e3", 1000.0},
        {"1E+3", 1000.0},
        {"2.5e-3", 0.0025},
        {"1.e2", 100.0},
        {"  42\t", 42.0},
        {"\u3000１２\u3000", 12.0},  // ideographic spaces, full-width digits
        {"１２００", 1200.0},        // full-width digits
        {"\u0661\u0662", 12.0},      // Arabic-Indic digits
        {"1２3", 123.0},             // scripts may mix
        {"1_000", 1000.0},
        {"1_000.000_5", 1000.0005},
        {"1e1_0", 1e10},
        {"20240131", 20240131.0},  // a date written as digits only
        {"0.1", 0.1},
        {"2.675", 2.675},
        {"9007199254740993", 9007199254740992.0},  // halfway: ties to even
        {"1e308", 1e308},
        {"4.9e-324", 4.9e-324},  // the smallest subnormal
        {"2e-324", 0.0},         // below half of it
        {"0e999999999999999999999", 0.0},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {".", std::nullopt},
        {"+", std::nullopt},
        {"e5", std::nullopt},
        {"1e", std::nullopt},
        {"1e+", std::nullopt},
        {".e1", std::nullopt},
        {"1__0", std::nullopt},
        {"_1", std::nullopt},
        {"1_", std::nullopt},
        {"1_.5", std::nullopt},
        {"1._5", std::nullopt},
        {"1e_5", std::nullopt},
        {"1,200", std::nullopt},
        {"¥1200", std::nullopt},
        {"1200円", std::nullopt},
        {"△500", std::nullopt},
        {"(500)", std::nullopt},
        {"- 5", std::nullopt},
        {"0x10", std::nullopt},
        {"1.2.3", std::nullopt},
        {"＋5", std::nullopt},   // full-width sign is no sign
        {"1．5", std::nullopt},  // nor a full-width point
        {"ｉｎｆ", std::nullopt},
        {"infinit", std::nullopt},
        {"\xEF\xBB\xBF"
         "5",
         std::nullopt},  // a byte-order mark is not white space
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::optional<double> got = parse_decimal(c.text);
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_EQ(*got, *c.expected);
        }
    }
}

TEST(ParseDecimal, SpecialValues) {
    const struct {
        const char* text;
        double expected;  // NaN compared by isnan
    } cases[] = {
        {"inf", INF},
        {"-Infinity", -INF},
        {"+INF", INF},
        {"iNfInItY", INF},
        {"1e999", INF},
        {"-1e400", -INF},
        {"123456789e99999999999999999999", INF},
        {"1e-400", 0.0},
        {"0.000000000000000000001e-99999999999999", 0.0},
        {"nan", std::numeric_limits<double>::quiet_NaN()},
        {"-NaN", std::numeric_limits<double>::quiet_NaN()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::optional<double> got = parse_decimal(c.text);
        ASSERT_TRUE(got.has_value());
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(*got));
        } else {
            EXPECT_EQ(*got, c.expected);
        }
    }
    EXPECT_TRUE(std::signbit(*parse_decimal("-1e-400")));
    EXPECT_TRUE(std::signbit(*parse_decimal("-0")));
}

TEST(ParseDecimal, LongDigitStringsRoundCorrectly) {
    // 2^53 + 1 lies halfway between two doubles; a 1 far behind the point tips it upwards,
    // which only an exact conversion of every digit notices.
    std::string halfway = "9007199254740993";
    EXPECT_EQ(*parse_decimal(halfway), 9007199254740992.0);
    EXPECT_EQ(*parse_decimal(halfway + "." + std::string(600, '0') + "1"), 9007199254740994.0);
    EXPECT_EQ(*parse_decimal("0." + std::string(400, '0') + "1"), 0.0);
    std::string big = "1" + std::string(308, '0');
    EXPECT_EQ(*parse_decimal(big), 1e308);
    EXPECT_EQ(*parse_decimal(big + "0"), INF);
    EXPECT_EQ(*parse_decimal("0." + std::string(330, '0') + "1e331"), 1.0);
}

TEST(GetNumericValue, Cells) {
    const struct {
        const char* cell;
        double expected;
    } cases[] = {
        {"1,200", 1200.0},     {"-500", -500.0}, {"1e3", 1000.0}, {"１２００", 1200.0},
        {",1,,2,3,", 123.0},  // every ASCII comma goes, wherever it stands
        {" 1,234.5 ", 1234.5}, {"", 0.0},        {"   ", 0.0},    {"\u3000", 0.0},
        {"¥1,200", 0.0},       {"1,200円", 0.0}, {"△500", 0.0},   {"(500)", 0.0},
        {"1，200", 0.0},  // full-width comma stays and spoils the number
        {"abc", 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell);
        EXPECT_EQ(get_numeric_value(c.cell), c.expected);
    }
    EXPECT_EQ(get_numeric_value("inf"), INF);
}

// Money cells of digits, commas, points and signs (the quick path) read exactly as the general
// rule reads them: commas dropped, then parse_decimal; compared bit for bit, signed zeros too.
TEST(GetNumericValue, PlainCellsMatchTheGeneralRule) {
    std::mt19937 rng(7);
    const std::string alphabet = "0123456789999,,..-+ ";
    std::uniform_int_distribution<std::size_t> length(0, 22);
    std::uniform_int_distribution<std::size_t> letter(0, alphabet.size() - 1);
    for (int n = 0; n < 200000; ++n) {
        std::string cell;
        for (std::size_t k = length(rng); k > 0; --k) {
            cell += alphabet[letter(rng)];
        }
        std::string without_commas;
        for (char c : cell) {
            if (c != ',') {
                without_commas += c;
            }
        }
        double expected = parse_decimal(without_commas).value_or(0.0);
        double value = get_numeric_value(cell);
        ASSERT_EQ(std::signbit(value), std::signbit(expected)) << cell;
        ASSERT_EQ(value, expected) << cell;
    }
}

TEST(FormatAmount, WholeAndFractionalValues) {
    const struct {
        double value;
        const char* expected;
    } cases[] = {
        {0.0, "0"},
        {1200.0, "1200"},
        {1234.0, "1234"},
        {1e20, "100000000000000000000"},
        {9007199254740993.0, "9007199254740992"},
        {1234.5, "1,234.50"},
        {0.5, "0.50"},
        {999.999, "1,000.00"},
        {0.125, "0.12"},  // exact tie goes to the even digit
        {0.375, "0.38"},
        {2.675, "2.67"},  // the double lies below 2.675
        {0.1 + 0.2, "0.30"},
        {0.004, "0.00"},
        {1550.5, "1,550.50"},
        {10050.5, "10,050.50"},
        {1234567.891, "1,234,567.89"},
        {123456.5, "123,456.50"},
        {12.25, "12.25"},
        {-1234.5, "-1,234.50"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(format_amount(c.value), c.expected);
    }
}

TEST(FormatAmount, InfiniteAndNanFail) {
    EXPECT_THROW(format_amount(INF), std::domain_error);
    EXPECT_THROW(format_amount(-INF), std::domain_error);
    EXPECT_THROW(format_amount(std::numeric_limits<double>::quiet_NaN()), std::domain_error);
}

}  // namespace
}  // namespace torvane
