// Large CP932 card statements and rule files for the import and summary benchmarks, made the way
// bench/make_statement.py makes them for the batch tool: about half of the shop names carry one
// of the rule patterns inside a longer name, the rest match nothing; some amounts are quoted
// with thousands separators, some are empty; a note with a circled digit makes CP932 (not
// Shift_JIS) the encoding found. The iconv floor reads the same bytes.
#pragma once

#include <iconv.h>
#include <sys/resource.h>

#include <cstddef>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/rules/types.h"
#include "core/text/unicode.h"

namespace bench_fixture {

inline std::string katakana_word(std::mt19937& rng, int length) {
    std::uniform_int_distribution<int> letter(0x30A1, 0x30F6);
    std::string out;
    for (int i = 0; i < length; ++i) {
        torvane::append_utf8(out, static_cast<char32_t>(letter(rng)));
    }
    return out;
}

inline std::string kanji_word(std::mt19937& rng, int length) {
    static const char* const kanji[] = {"山", "川", "田", "中", "村", "本", "北", "南", "東", "西",
                                        "町", "店", "駅", "前", "商", "会", "堂", "屋", "舎", "館"};
    std::uniform_int_distribution<int> pick(0, 19);
    std::string out;
    for (int i = 0; i < length; ++i) {
        out += kanji[pick(rng)];
    }
    return out;
}

// The patterns of a rule file: `count` katakana words of four letters.
inline std::vector<std::string> make_patterns(int count) {
    std::mt19937 rng(1);
    std::vector<std::string> patterns;
    for (int p = 0; p < count; ++p) {
        patterns.push_back(katakana_word(rng, 4));
    }
    return patterns;
}

// Rules with `patterns` patterns spread over accounts of ten patterns each (none: no rules).
inline torvane::Rules make_statement_rules(int patterns) {
    torvane::Rules rules;
    std::vector<std::string> all = make_patterns(patterns);
    for (int a = 0; a * 10 < patterns; ++a) {
        std::vector<std::string> chunk(all.begin() + a * 10,
                                       all.begin() + std::min(patterns, a * 10 + 10));
        rules.kamoku_data.set("科目" + std::to_string(a), std::move(chunk));
    }
    return rules;
}

inline std::string to_cp932(std::string utf8) {
    iconv_t cd = iconv_open("CP932", "UTF-8");
    std::string out(utf8.size() * 2 + 16, '\0');
    char* src = utf8.data();
    std::size_t src_left = utf8.size();
    char* dst = out.data();
    std::size_t dst_left = out.size();
    std::size_t result = iconv(cd, &src, &src_left, &dst, &dst_left);
    iconv_close(cd);
    if (result == static_cast<std::size_t>(-1)) {
        throw std::runtime_error("cannot encode the statement");
    }
    out.resize(out.size() - dst_left);
    return out;
}

// A statement of `rows` rows and up to `shops` distinct shop names (half of them holding one of
// the first 2,000 patterns), in CP932. Made once per size.
inline const std::string& cp932_statement(int rows, int shops = 100'000) {
    static std::map<std::pair<int, int>, std::string> made;
    auto found = made.find({rows, shops});
    if (found != made.end()) {
        return found->second;
    }
    std::mt19937 rng(2);
    const std::vector<std::string> patterns = make_patterns(2000);
    std::uniform_int_distribution<std::size_t> pick_pattern(0, patterns.size() - 1);
    std::vector<std::string> names;
    for (int s = 0; s < shops; ++s) {
        names.push_back(s % 2 == 0 ? kanji_word(rng, 1) + patterns[pick_pattern(rng)] + " " +
                                         std::to_string(s % 997)
                                   : kanji_word(rng, 3) + std::to_string(s));
    }
    std::uniform_int_distribution<int> pick_shop(0, shops - 1);
    std::uniform_int_distribution<int> yen(1, 200'000);
    std::string utf8 = "利用日,利用店名,利用者,支払区分,利用金額,手数料,支払総額,備考\r\n";
    for (int r = 0; r < rows; ++r) {
        const std::string& shop = names[static_cast<std::size_t>(r < shops ? r : pick_shop(rng))];
        int amount = yen(rng);
        std::string text = std::to_string(amount);
        if (amount >= 1000 && r % 3 == 0) {
            text =
                "\"" + text.substr(0, text.size() - 3) + "," + text.substr(text.size() - 3) + "\"";
        }
        if (r % 97 == 0) {
            text.clear();
        }
        utf8 += "2026/01/" + std::to_string(10 + r % 18) + "," + shop + ",本人,1回," + text +
                ",0," + text + "," + (r % 1000 == 0 ? "ポイント①" : "") + "\r\n";
    }
    return made.emplace(std::make_pair(rows, shops), to_cp932(std::move(utf8))).first->second;
}

// Decodes CP932 with iconv in 64 KiB pieces into a sink that only counts line ends: the least
// any import of the file must do, measured in the same program.
inline std::size_t iconv_count_lines(const std::string& bytes) {
    iconv_t cd = iconv_open("UTF-8", "CP932");
    char out[1 << 16];
    char* src = const_cast<char*>(bytes.data());
    std::size_t src_left = bytes.size();
    std::size_t lines = 0;
    while (src_left > 0) {
        char* dst = out;
        std::size_t dst_left = sizeof out;
        std::size_t result = iconv(cd, &src, &src_left, &dst, &dst_left);
        if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
            iconv_close(cd);
            throw std::runtime_error("iconv refused the statement");
        }
        for (char* p = out; p < dst; ++p) {
            lines += *p == '\n';
        }
    }
    iconv_close(cd);
    return lines;
}

// Peak resident memory of the process so far, in MB.
inline double peak_rss_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace bench_fixture
