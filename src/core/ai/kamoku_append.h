// Appending approved AI answers to kamoku.txt as dated rule lines.
#pragma once

#include <ctime>
#include <filesystem>
#include <iosfwd>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/ai/classification.h"
#include "core/clock.h"
#include "core/rules/kamoku_lock.h"
#include "core/rules/types.h"

namespace torvane {

// Why a shop -> account pair cannot be written as the rule it shows, or nullopt when it can: an
// account that is not a JSON string, a line break or another control character (but the tab) in
// either text, a shop that holds ":", is blank or ends with "]", an account that holds "=", "[",
// "]" or ":" or is blank. Such a pair is never split, cut or written.
std::optional<std::string> pair_refusal_reason(std::string_view shop,
                                               const nlohmann::ordered_json& value);

// "YYYY-MM-DD HH:MM" of a local time, and of a moment in local time.
std::string format_ai_timestamp(const std::tm& local);
std::string format_ai_timestamp(TimePoint when);

// Appends the approved pairs to base/kamoku.txt: copies the file to kamoku.txt.backup first (a
// failed backup is only reported), creates the file with its header line when missing, drops
// shops that a pattern of the same account in `kamoku_data` already covers, and writes one rule
// line per account under "# --- AIによる自動追加 ({timestamp}) ---", {timestamp} being the
// clock's time of writing. Refused pairs are never written. The whole read-modify-write holds the
// kamoku.txt lock; the files are replaced by write_file_safely (the backup takes the rule file's
// permission bits). Console lines go to `out`. Throws CommandError when the rule file cannot be
// read or written. `change`, when given, receives the file's bytes before and after.
void add_shops_to_kamoku_file(const std::filesystem::path& base, const Classifications& approved,
                              const KamokuData& kamoku_data, const Clock& clock, std::ostream& out,
                              RuleFileChange* change = nullptr);

}  // namespace torvane
