/*
 * Reads the account rule file into a KamokuData map from account names to pattern lists.
 * parse_kamoku_text walks the text line by line and remembers the account whose bracketed block is
 * still open, so that the following lines add patterns to it. load_kamoku_file checks that the
 * file exists, reads and parses it, and reports the outcome on the output stream, on the error
 * stream and in the optional read_error.
 */
#include "core/rules/kamoku_file.h"

#include <algorithm>
#include <optional>
#include <ostream>

#include "core/rules/console.h"
#include "core/text/files.h"
#include "core/text/unicode.h"

namespace torvane {

namespace {

// Both ends lose every character found in chars, and a text made only of them gives an empty view:
// "[[食費" with "[" gives "食費".
std::string_view strip_chars(std::string_view text, std::string_view chars) {
    std::size_t begin = text.find_first_not_of(chars);
    if (begin == std::string_view::npos) {
        return {};
    }
    return text.substr(begin, text.find_last_not_of(chars) - begin + 1);
}

std::string_view strip_trailing(std::string_view text, char c) {
    while (!text.empty() && text.back() == c) {
        text.remove_suffix(1);
    }
    return text;
}

// Appends the non-blank pieces of a colon-separated list, trimmed.
void append_patterns(std::vector<std::string>& list, std::string_view text) {
    // Room for the pieces, growing by at least half so that many one-line blocks of one account
    // do not copy its list again for each line.
    const std::size_t needed =
        list.size() + static_cast<std::size_t>(std::count(text.begin(), text.end(), ':')) + 1;
    if (needed > list.capacity()) {
        list.reserve(std::max(needed, list.capacity() + list.capacity() / 2));
    }
    std::size_t start = 0;
    for (;;) {
        // When no colon is left, colon is npos and colon - start wraps round, so substr takes the
        // rest of the text. For example, "a: :b" gives "a" and "b", because the blank middle piece
        // is dropped.
        std::size_t colon = text.find(':', start);
        std::string_view piece = trim_view(text.substr(start, colon - start));
        if (!piece.empty()) {
            list.emplace_back(piece);
        }
        if (colon == std::string_view::npos) {
            return;
        }
        start = colon + 1;
    }
}

}  // namespace

std::vector<std::string> split_pattern_list(std::string_view text) {
    std::vector<std::string> patterns;
    append_patterns(patterns, text);
    return patterns;
}

KamokuData parse_kamoku_text(std::string_view text) {
    KamokuData data;
    // The name rather than a pointer: appending to the map may move its entries.
    std::optional<std::string> open_account;
    for_each_line(text, [&](std::string_view raw) {
        std::string_view line = trim_view(raw);
        if (line.empty()) {
            return;
        }
        bool opens_with_bracket = starts_with(line, "[");
        bool closes_with_bracket = ends_with(line, "]");
        std::size_t eq = line.find('=');
        // A line such as "[食費 = a:b]" names an account and its patterns at once; without the
        // closing bracket the block stays open and the next lines add to it until a lone "]".
        if (opens_with_bracket && eq != std::string_view::npos) {
            std::string name = trim(strip_chars(line.substr(0, eq), "["));
            std::string_view tail = line.substr(eq + 1);
            if (closes_with_bracket) {
                tail = trim_view(strip_trailing(tail, ']'));
            }
            // This creates the account even when it has no patterns; an account seen again keeps
            // its place and its list grows.
            auto& list = data[name];
            if (!tail.empty()) {
                append_patterns(list, tail);
            }
            if (closes_with_bracket) {
                open_account.reset();
            } else {
                open_account = std::move(name);
            }
        } else if (opens_with_bracket && closes_with_bracket) {
            // A line such as "[食費]" opens an empty block for that account.
            std::string name = trim(strip_chars(line, "[]"));
            data[name];
            open_account = std::move(name);
        } else if (line == "]") {
            open_account.reset();
        } else if (open_account) {
            append_patterns(data[*open_account], line);
        }
    });
    return data;
}

void write_kamoku_loaded_line(std::ostream& out, const KamokuData& data) {
    std::size_t patterns = 0;
    for (const auto& entry : data) {
        patterns += entry.second.size();
    }
    out << "科目データを読み込みました: " << data.size() << "科目, " << patterns << "店舗\n";
}

// When read_error is given, it is cleared first and receives the exception message on a failed
// read. A missing file leaves it empty and gives an empty map with only a warning.
KamokuData load_kamoku_file(const std::filesystem::path& base, std::ostream& out, std::ostream& err,
                            std::optional<std::string>* read_error) {
    std::filesystem::path path = base / KAMOKU_FILE_NAME;
    if (read_error != nullptr) {
        read_error->reset();
    }
    if (!definition_file_exists(path)) {
        out << "警告: " << path_text(path) << " が見つかりません\n";
        return {};
    }
    KamokuData data;
    try {
        // The whole file is read and checked before any line is interpreted, so a failure never
        // leaves part of a file in the map.
        data = parse_kamoku_text(read_utf8_file(path));
    } catch (const std::exception& e) {
        // The output stream is flushed before the trace goes to the error stream, so the two
        // appear in that order when both reach one console.
        out << "kamoku.txtの読み込みエラー: " << e.what() << "\n" << std::flush;
        write_trace(err, e, "load_kamoku_file", path);
        if (read_error != nullptr) {
            *read_error = e.what();
        }
        return {};
    }
    write_kamoku_loaded_line(out, data);
    return data;
}

}  // namespace torvane
