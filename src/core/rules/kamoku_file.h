// The account rule file kamoku.txt: its grammar and its reader.
//
// Blocks give an account its shop patterns:
//   [食費=喫茶店:そば処]            one line
//   [食費=喫茶店:  ...  ]          opened by a definition line, closed by a line "]"
//   [食費]  ...  ]                 opened by an account header line, closed by "]"
// Text outside blocks (comments beginning with "#" among it) is ignored; nothing in a readable
// file is an error.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "core/rules/types.h"

namespace torvane {

inline constexpr std::string_view KAMOKU_FILE_NAME = "kamoku.txt";
// The copy of kamoku.txt that the AI append and the tidy-up write before they change it.
inline constexpr std::string_view KAMOKU_BACKUP_FILE_NAME = "kamoku.txt.backup";

// Parses the text of a rule file (well-formed UTF-8; a byte-order mark is kept as text; LF,
// CR LF and CR end lines). Accounts stand in the order of first naming; several blocks of one
// account add to its list; duplicate patterns are kept.
KamokuData parse_kamoku_text(std::string_view text);

// Splits one line's pattern text at ASCII ":"; pieces are trimmed and empty ones dropped.
std::vector<std::string> split_pattern_list(std::string_view text);

// Writes the reader's count line, "科目データを読み込みました: {accounts}科目, {patterns}店舗".
void write_kamoku_loaded_line(std::ostream& out, const KamokuData& data);

// Reads base/kamoku.txt. Console lines go to `out`: the warning for a missing file, the read
// error, or the count of accounts and patterns; a failed read also writes a trace to `err`.
// A missing or unreadable file gives an empty map. Never throws.
// `read_error`, when given, receives the failure's message when the file exists but cannot be
// read (not UTF-8, not a regular file, unreadable), and is reset otherwise.
KamokuData load_kamoku_file(const std::filesystem::path& base, std::ostream& out, std::ostream& err,
                            std::optional<std::string>* read_error = nullptr);

}  // namespace torvane
