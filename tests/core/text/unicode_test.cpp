#include "core/text/unicode.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace torvane {
namespace {

// A random text of up to `most` pieces, each picked from `pieces`.
std::string random_text(std::mt19937& rng, const std::vector<std::string>& pieces, int most) {
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::string text;
    for (int k = std::uniform_int_distribution<int>(0, most)(rng); k > 0; --k) {
        text += pieces[pick(rng)];
    }
    return text;
}

// Well-formed UTF-8 read off the table of well-formed byte sequences, one sequence at a time.
bool well_formed_by_table(std::string_view text) {
    struct Form {
        unsigned char first_low, first_high, second_low, second_high;
        int length;
    };
    static constexpr Form FORMS[] = {
        {0x00, 0x7F, 0, 0, 1},       {0xC2, 0xDF, 0x80, 0xBF, 2}, {0xE0, 0xE0, 0xA0, 0xBF, 3},
        {0xE1, 0xEC, 0x80, 0xBF, 3}, {0xED, 0xED, 0x80, 0x9F, 3}, {0xEE, 0xEF, 0x80, 0xBF, 3},
        {0xF0, 0xF0, 0x90, 0xBF, 4}, {0xF1, 0xF3, 0x80, 0xBF, 4}, {0xF4, 0xF4, 0x80, 0x8F, 4},
    };
    std::size_t at = 0;
    while (at < text.size()) {
        const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
        const Form* form = nullptr;
        for (const Form& f : FORMS) {
            if (byte(0) >= f.first_low && byte(0) <= f.first_high) {
                form = &f;
            }
        }
        if (form == nullptr || text.size() - at < static_cast<std::size_t>(form->length)) {
            return false;
        }
        if (form->length > 1 && (byte(1) < form->second_low || byte(1) > form->second_high)) {
            return false;
        }
        for (int k = 2; k < form->length; ++k) {
            if ((byte(static_cast<std::size_t>(k)) & 0xC0) != 0x80) {
                return false;
            }
        }
        at += static_cast<std::size_t>(form->length);
    }
    return true;
}

TEST(IsValidUtf8, AcceptsWellFormedTextOnly) {
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"ascii only, longer than eight bytes", true},
        {"喫茶ルナ　本郷😀", true},
        {"\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80", true},  // U+0800, U+D7FF, U+E000
        {"\xE0\x9F\xBF", false},                         // overlong
        {"\xED\xA0\x80", false},                         // a surrogate
        {"カフェ\xE3\x82", false},                       // cut short after kana
        {"カフェ\xE3\x82\x41", false},                   // no continuation
        {"\x80", false},
        {"\xC0\xAF", false},
        {"\xF4\x90\x80\x80", false},  // past U+10FFFF
        {"\xF5\x80\x80\x80", false},
    };
    for (const auto& [text, valid] : cases) {
        EXPECT_EQ(is_valid_utf8(text), valid) << ::testing::PrintToString(text);
    }
    // Random byte strings agree with the table.
    std::mt19937 rng(11);
    // Whole kana make up about a third of the pieces, so that runs of three-byte characters occur.
    const std::vector<std::string> pieces = {
        "a",    "\x80", "\x82", "\x9F", "\xA0", "\xBF", "\xC2", "\xE0", "\xE3", "\xED", "\xEF",
        "\xF0", "\xF4", "\x90", "\xFF", "カ",   "カ",   "カ",   "カ",   "カ",   "カ",   "カ"};
    for (int n = 0; n < 50000; ++n) {
        const std::string text = random_text(rng, pieces, 16);
        ASSERT_EQ(is_valid_utf8(text), well_formed_by_table(text))
            << ::testing::PrintToString(text);
    }
}

// Trimming one code point at a time from either end, as next_code_point reads them.
std::string_view trim_by_code_points(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t pos = begin;
        if (!is_unicode_space(next_code_point(text, pos))) {
            break;
        }
        begin = pos;
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
            --start;
        }
        std::size_t pos = start;
        if (!is_unicode_space(next_code_point(text, pos))) {
            break;
        }
        end = start;
    }
    return text.substr(begin, end - begin);
}

TEST(TrimView, RemovesUnicodeSpaceAtBothEnds) {
    EXPECT_EQ(trim_view("\u3000 喫茶\u3000ルナ\t\r\n"), "喫茶\u3000ルナ");
    EXPECT_EQ(trim_view("\u2003漢\u00a0"), "漢");
    EXPECT_EQ(trim_view("、。"), "、。");  // U+3001 and U+3002 are punctuation, not space
    EXPECT_EQ(trim_view("\u3000"), "");
    // Random texts of spaces, kana, kanji, punctuation and stray bytes agree with trimming one
    // code point at a time.
    std::mt19937 rng(5);
    const std::vector<std::string> pieces = {" ",    "\t",   "\u3000", "\u00a0", "\u2003",
                                             "a",    "カ",   "漢",     "、",     "\u3040",
                                             "\xE3", "\x80", "\xE4",   "\x81"};
    for (int n = 0; n < 50000; ++n) {
        const std::string text = random_text(rng, pieces, 6);
        ASSERT_EQ(trim_view(text), trim_by_code_points(text)) << ::testing::PrintToString(text);
    }
}

// Lines cut by reading the text a byte at a time.
std::vector<std::string> lines_by_bytes(std::string_view text) {
    std::vector<std::string> lines;
    std::string line;
    bool open = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || text[i] == '\r') {
            lines.push_back(line);
            line.clear();
            open = false;
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            line += text[i];
            open = true;
        }
    }
    if (open) {
        lines.push_back(line);
    }
    return lines;
}

TEST(SplitLines, EndsLinesAtLfCrLfAndLoneCr) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(split_lines(""), Lines{});
    EXPECT_EQ(split_lines("a\nb\r\nc\rd"), (Lines{"a", "b", "c", "d"}));
    EXPECT_EQ(split_lines("a\n\nb\n"), (Lines{"a", "", "b"}));
    EXPECT_EQ(split_lines("\r\r\n\n\r"), (Lines{"", "", "", ""}));
    std::mt19937 rng(3);
    const std::vector<std::string> pieces = {"\n", "\r", "a", "\xE3"};
    for (int n = 0; n < 20000; ++n) {
        const std::string text = random_text(rng, pieces, 10);
        ASSERT_EQ(split_lines(text), lines_by_bytes(text)) << ::testing::PrintToString(text);
    }
}

}  // namespace
}  // namespace torvane
