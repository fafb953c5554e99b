// The rule-file tidy-up: kamoku.txt rewritten with one block per account, each account's
// patterns without duplicates and sorted by script (kanji, hiragana, katakana, the rest).
//
// The window asks first and calls cleanup_kamoku_file; the batch tool calls it
// without asking. The tidy-up never rewrites a file it could not read as UTF-8, and never
// writes a file whose rules would read back differently from the tidied rules.
#pragma once

#include <chrono>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/report.h"
#include "core/rules/kamoku_file.h"
#include "core/rules/kamoku_lock.h"
#include "core/rules/types.h"

namespace torvane {

// The warning when kamoku.txt does not exist; nothing else happens then.
inline constexpr std::string_view TIDY_MISSING_TEXT = "kamoku.txt が見つかりません。";

// What every failure of the tidy-up shows before its own message.
inline constexpr std::string_view TIDY_FAILED_PREFIX = "kamoku.txt の整理に失敗: ";

// True when base/kamoku.txt exists (the window warns and stops otherwise).
bool kamoku_file_exists(const std::filesystem::path& base);

// Sort key of a pattern: group 0 kanji (U+4E00-U+9FFF), 1 hiragana (U+3040-U+309F), 2 katakana
// (U+30A0-U+30FF), 3 any other first character, 4 the empty text; then the whole pattern.
// std::string compares bytes as unsigned, which for UTF-8 is code-point order.
using JapaneseSortKey = std::pair<int, std::string>;
JapaneseSortKey japanese_sort_key(std::string_view s);

// An account's patterns as the tidy-up writes them: without those that are empty or "]" after
// trimming, without duplicates, sorted by japanese_sort_key.
std::vector<std::string> tidied_patterns(const std::vector<std::string>& patterns);

// The rules as the tidied file should read back: accounts in code-point order of their names,
// each with its tidied list; accounts whose tidied list is empty are left out.
KamokuData tidied_kamoku(const KamokuData& kamoku_data);

// "YYYY-MM-DD HH:MM:SS" in local time.
std::string format_tidy_time(std::chrono::system_clock::time_point time);

// The tidied file before the final replacement pass: the two header lines (with `time_text`),
// an empty line, then one block per account of tidied_kamoku(kamoku_data), each followed by an
// empty line. Lines end with LF.
std::string render_tidied_kamoku(const KamokuData& kamoku_data, std::string_view time_text);

// The final replacement pass: every "：:" becomes "："; then every "：" directly before a line
// break that is followed by "]" is removed (the line break and the "]" stay).
std::string apply_final_replacements(std::string_view text);

// Why `text` must not be written as the tidied form of `tidied` (the result of tidied_kamoku):
// names the first account and pattern that the reader would not give back as written, or
// nullopt when the text reads back exactly as `tidied`.
std::optional<std::string> tidy_round_trip_problem(const KamokuData& tidied, std::string_view text);

// What the window does after a successful tidy-up: replace its rules with kamoku_data, redraw
// the table when a dataset is current, set the status line, and show the information box.
struct TidyResult {
    KamokuData kamoku_data;
    StatusUpdate status;
    std::string info_box;
};

// A failed tidy-up. message() is the error box's whole text, "kamoku.txt の整理に失敗: ...".
// rules_read holds the rules that were read from the file when the failure came after reading
// them (the window then keeps those as its rules); it is empty when nothing was read, and for
// refusals, which leave everything as it was.
class TidyError : public CommandError {
  public:
    TidyError(std::string message, std::optional<KamokuData> rules_read)
        : CommandError(std::move(message)), rules_read_(std::move(rules_read)) {}
    const std::optional<KamokuData>& rules_read() const { return rules_read_; }

  private:
    std::optional<KamokuData> rules_read_;
};

// The whole tidy-up of base/kamoku.txt, the question aside: checks the file (valid UTF-8, every
// pattern writable), copies it to kamoku.txt.backup (a failure there is only reported), writes
// the tidied text (final replacement pass included) in one replacement of the file; the text was
// checked to read back exactly as the tidied rules, which are the result, announced with the rule
// reader's count line. Console lines go to `out` as the rule reader writes them; a failure also
// writes a trace to `err`. `now` gives the time of the header line. Throws TidyError, and only
// that: any other failure (the console, memory) comes wrapped in one. `change`, when given,
// receives the file's bytes before and after the rewrite.
TidyResult cleanup_kamoku_file(const std::filesystem::path& base,
                               std::chrono::system_clock::time_point now, std::ostream& out,
                               std::ostream& err, RuleFileChange* change = nullptr);

}  // namespace torvane
