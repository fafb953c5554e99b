#include "core/rules/tidy.h"

#include <algorithm>
#include <ctime>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "core/rules/console.h"
#include "core/rules/kamoku_file.h"
#include "core/rules/kamoku_lock.h"
#include "core/text/files.h"
#include "core/text/quoting.h"
#include "core/text/safe_write.h"
#include "core/text/unicode.h"

namespace torvane {

namespace {

constexpr std::string_view FULL_WIDTH_COLON = "：";

// Replaces every occurrence, left to right, without looking at the text already replaced.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(from, start)) != std::string_view::npos;) {
        out.append(text.substr(start, at - start));
        out.append(to);
        start = at + from.size();
    }
    out.append(text.substr(start));
    return out;
}

// The 1-based number of the first line that is not well-formed UTF-8, or 0 when all are. Line
// ends are ASCII bytes, which never stand inside a multi-byte sequence, so checking line by line
// is the same as checking the whole text.
std::size_t first_invalid_utf8_line(std::string_view bytes) {
    if (is_valid_utf8(bytes)) {
        return 0;
    }
    std::size_t number = 0;
    std::size_t found = 0;
    for_each_line(bytes, [&](std::string_view line) {
        ++number;
        if (found == 0 && !is_valid_utf8(line)) {
            found = number;
        }
    });
    return found;
}

// The order of japanese_sort_key without building the keys.
int script_group(std::string_view s) {
    return japanese_sort_key(s.substr(0, std::min<std::size_t>(s.size(), 4))).first;
}

// The patterns that tidied_patterns keeps, in its order, as positions in the list.
std::vector<std::size_t> tidied_order(const std::vector<std::string>& patterns) {
    std::vector<std::pair<int, std::size_t>> kept;
    kept.reserve(patterns.size());
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        std::string_view trimmed = trim_view(patterns[i]);
        if (!trimmed.empty() && trimmed != "]") {
            kept.emplace_back(script_group(patterns[i]), i);
        }
    }
    auto less = [&](const std::pair<int, std::size_t>& a, const std::pair<int, std::size_t>& b) {
        return a.first != b.first ? a.first < b.first : patterns[a.second] < patterns[b.second];
    };
    std::sort(kept.begin(), kept.end(), less);
    std::vector<std::size_t> order;
    order.reserve(kept.size());
    for (std::size_t k = 0; k < kept.size(); ++k) {
        if (k == 0 || patterns[kept[k].second] != patterns[kept[k - 1].second]) {
            order.push_back(kept[k].second);
        }
    }
    return order;
}

// The account names in code-point order.
std::vector<const std::string*> sorted_names(const KamokuData& kamoku_data) {
    std::vector<const std::string*> names;
    names.reserve(kamoku_data.size());
    for (const auto& entry : kamoku_data) {
        names.push_back(&entry.first);
    }
    std::sort(names.begin(), names.end(),
              [](const std::string* a, const std::string* b) { return *a < *b; });
    return names;
}

// One account's block as the renderer writes it.
void append_block(std::string& out, const std::string& account,
                  const std::vector<std::string>& patterns) {
    if (patterns.size() == 1) {
        out += "[" + account + "=" + patterns.front() + "]\n\n";
        return;
    }
    out += "[" + account + "=\n";
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        out += patterns[i];
        out += i + 1 < patterns.size() ? ":\n" : "\n";
    }
    out += "]\n\n";
}

std::string tidy_header(std::string_view time_text) {
    std::string out = "# Torvane 科目定義ファイル\n# (整理日時: ";
    out += time_text;
    out += ")\n\n";
    return out;
}

}  // namespace

bool kamoku_file_exists(const std::filesystem::path& base) {
    return definition_file_exists(base / KAMOKU_FILE_NAME);
}

JapaneseSortKey japanese_sort_key(std::string_view s) {
    if (s.empty()) {
        return {4, {}};
    }
    std::size_t pos = 0;
    char32_t first = next_code_point(s, pos);
    int group = 3;
    if (first >= 0x4E00 && first <= 0x9FFF) {
        group = 0;
    } else if (first >= 0x3040 && first <= 0x309F) {
        group = 1;
    } else if (first >= 0x30A0 && first <= 0x30FF) {
        group = 2;
    }
    return {group, std::string(s)};
}

std::vector<std::string> tidied_patterns(const std::vector<std::string>& patterns) {
    std::vector<std::string> out;
    for (std::size_t i : tidied_order(patterns)) {
        out.push_back(patterns[i]);
    }
    return out;
}

KamokuData tidied_kamoku(const KamokuData& kamoku_data) {
    KamokuData out;
    for (const std::string* name : sorted_names(kamoku_data)) {
        std::vector<std::string> patterns = tidied_patterns(kamoku_data.at(*name));
        if (!patterns.empty()) {
            out.set(*name, std::move(patterns));
        }
    }
    return out;
}

std::string format_tidy_time(std::chrono::system_clock::time_point time) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    localtime_r(&seconds, &local);
    char buffer[64];
    std::size_t n = std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(buffer, n);
}

std::string render_tidied_kamoku(const KamokuData& kamoku_data, std::string_view time_text) {
    std::string out = tidy_header(time_text);
    for (const auto& [account, patterns] : tidied_kamoku(kamoku_data)) {
        append_block(out, account, patterns);
    }
    return out;
}

std::string apply_final_replacements(std::string_view text) {
    std::string out = replace_all(text, "：:", FULL_WIDTH_COLON);
    return replace_all(out, "：\n]", "\n]");
}

std::optional<std::string> tidy_round_trip_problem(const KamokuData& tidied,
                                                   std::string_view text) {
    const KamokuData read_back = parse_kamoku_text(text);
    const std::string tail =
        "は整理後の書式では同じ形で読み戻せないため、整理を中止しました"
        "（kamoku.txt は変更していません）。手で直してから整理してください";
    // A pattern that reads back as another kind of line also disturbs later accounts; looking
    // for the first pattern missing from its place names the pattern that caused it.
    for (const auto& [account, patterns] : tidied) {
        const std::vector<std::string>* got = read_back.find(account);
        if (got == nullptr) {
            continue;
        }
        for (std::size_t i = 0; i < patterns.size(); ++i) {
            if (i >= got->size() || (*got)[i] != patterns[i]) {
                return "科目" + bracketed(echoed_text(account)) + "のパターン" +
                       bracketed(echoed_text(patterns[i])) + tail;
            }
        }
    }
    for (const auto& [account, patterns] : tidied) {
        if (!read_back.contains(account)) {
            return "科目名" + bracketed(echoed_text(account)) + tail;
        }
    }
    std::size_t i = 0;
    for (const auto& [account, patterns] : read_back) {
        if (i >= tidied.size() || tidied.entry(i).first != account ||
            tidied.entry(i).second != patterns) {
            return "科目" + bracketed(echoed_text(account)) + tail;
        }
        ++i;
    }
    return std::nullopt;
}

namespace {

// The first line of a file that begins with a byte-order mark, when that line (the mark aside)
// would open a block: the reader passes over it, and with it the block's rules.
std::optional<std::string> rule_hidden_by_byte_order_mark(std::string_view bytes) {
    constexpr std::string_view BOM = "\xEF\xBB\xBF";
    if (!starts_with(bytes, BOM)) {
        return std::nullopt;
    }
    std::string_view rest = bytes.substr(BOM.size());
    std::string_view first = rest.substr(0, rest.find_first_of("\r\n"));
    if (!starts_with(trim_view(first), "[")) {
        return std::nullopt;
    }
    return echoed_text(first);
}

// tidied_kamoku of the rules, their patterns moved out of `rules` rather than copied.
KamokuData take_tidied(KamokuData& rules) {
    KamokuData out;
    for (const std::string* name : sorted_names(rules)) {
        std::vector<std::string>& patterns = *rules.find(*name);
        const std::vector<std::size_t> order = tidied_order(patterns);
        std::vector<std::string> kept;
        kept.reserve(order.size());
        for (std::size_t i : order) {
            kept.push_back(std::move(patterns[i]));
        }
        patterns = std::vector<std::string>();
        if (!kept.empty()) {
            out.set(*name, std::move(kept));
        }
    }
    return out;
}

// The tidied file, final replacement pass included, as render_tidied_kamoku and
// apply_final_replacements give it for the rules that `tidied` is the tidied form of; sets
// `reads_back` when every block reads back alone as its account and patterns. A block starts
// and ends outside any block, and no replacement reaches across blocks, so the file then reads
// back exactly as `tidied`. Block by block, the check never holds a second copy of the rules.
std::string render_checked(const KamokuData& tidied, std::string_view time_text, bool& reads_back) {
    std::string out = apply_final_replacements(tidy_header(time_text));
    reads_back = true;
    std::string block;
    for (const auto& [account, patterns] : tidied) {
        block.clear();
        append_block(block, account, patterns);
        block = apply_final_replacements(block);
        if (reads_back) {
            const KamokuData read = parse_kamoku_text(block);
            reads_back = read.size() == 1 && read.entry(0).first == account &&
                         read.entry(0).second == patterns;
        }
        out += block;
    }
    return out;
}

// The tidy-up proper. `written` receives the tidied rules once they are in the file.
TidyResult tidy_kamoku_file(const std::filesystem::path& base,
                            std::chrono::system_clock::time_point now, std::ostream& out,
                            std::ostream& err, std::optional<KamokuData>& written,
                            RuleFileChange* change) {
    const std::filesystem::path path = base / KAMOKU_FILE_NAME;
    const std::filesystem::path backup = base / KAMOKU_BACKUP_FILE_NAME;
    auto failure = [&](const std::exception& cause, std::optional<KamokuData> rules_read) {
        write_trace(err, cause, "cleanup_kamoku_file", path);
        return TidyError(std::string(TIDY_FAILED_PREFIX) + cause.what(), std::move(rules_read));
    };

    // A second program appending or tidying at the same moment waits until this rewrite is done.
    KamokuFileLock lock(base);
    std::string bytes;
    try {
        bytes = read_file_bytes(path, DEFINITION_FILE_SIZE_LIMIT);
    } catch (const std::exception& e) {
        throw failure(e, std::nullopt);
    }
    // Rules that could not be read must not become the new file; a refused file keeps its bytes
    // and no backup is made.
    if (std::size_t line = first_invalid_utf8_line(bytes); line != 0) {
        throw failure(std::runtime_error("kamoku.txt の " + std::to_string(line) +
                                         " 行目が UTF-8 として読めません。UTF-8 "
                                         "でないファイルは書き換えません（kamoku.txt "
                                         "は変更していません）"),
                      std::nullopt);
    }
    // Behind a byte-order mark the first line is never read as a rule, so a rewrite from the
    // rules read would drop a block written there.
    if (auto line = rule_hidden_by_byte_order_mark(bytes)) {
        throw failure(std::runtime_error(
                          "kamoku.txt の先頭にバイト順マーク (BOM) があるため、1 行目「" + *line +
                          "」は規則として読まれていません。整理するとこの行が失われるため、"
                          "整理を中止しました（kamoku.txt は変更していません）"),
                      std::nullopt);
    }
    // The rules read are given up for their tidied form; a failure after this point reads them
    // again from the bytes. Only their count line is needed before then.
    KamokuData tidied;
    std::ostringstream loaded_line;
    {
        KamokuData rules = parse_kamoku_text(bytes);
        write_kamoku_loaded_line(loaded_line, rules);
        tidied = take_tidied(rules);
    }
    // The final pass only edits what the renderer wrote, so it is applied before the one write;
    // the bytes are those a write followed by a rewrite of the replaced text would leave.
    bool reads_back = false;
    std::string text = render_checked(tidied, format_tidy_time(now), reads_back);
    if (!reads_back) {
        if (auto problem = tidy_round_trip_problem(tidied, text)) {
            throw failure(std::runtime_error(*problem), std::nullopt);
        }
    }

    try {
        write_file_safely(backup, bytes, out, path);
    } catch (const std::exception& e) {
        out << "警告: バックアップファイルの作成に失敗: " << e.what() << "\n";
    }
    out << loaded_line.str();
    try {
        write_file_safely(path, text, out);
    } catch (const std::exception& e) {
        throw failure(e, parse_kamoku_text(bytes));
    }
    if (change != nullptr) {
        change->before = std::move(bytes);
        change->after = std::move(text);
    }
    std::string().swap(text);
    std::string().swap(bytes);
    written = std::move(tidied);
    TidyResult result;
    result.status = {"kamoku.txt を整理・上書きしました", Tone::Success};
    result.info_box = "kamoku.txt を整理・上書きしました。";
    // The file holds text that was checked to read back exactly as the tidied rules, and the
    // lock keeps other writers out: they are the rules now, announced with the reader's line
    // without reading a second copy of them.
    write_kamoku_loaded_line(out, *written);
    out << std::flush;
    result.kamoku_data = std::move(*written);
    return result;
}

}  // namespace

TidyResult cleanup_kamoku_file(const std::filesystem::path& base,
                               std::chrono::system_clock::time_point now, std::ostream& out,
                               std::ostream& err, RuleFileChange* change) {
    std::optional<KamokuData> written;
    try {
        return tidy_kamoku_file(base, now, out, err, written, change);
    } catch (const TidyError&) {
        throw;
    } catch (const std::exception& e) {
        // Any other failure (a console that cannot be written, memory) ends as the error box too;
        // once the file was rewritten, its rules are the tidied ones.
        write_trace(err, e, "cleanup_kamoku_file", base / KAMOKU_FILE_NAME);
        throw TidyError(std::string(TIDY_FAILED_PREFIX) + e.what(), std::move(written));
    }
}

}  // namespace torvane
