// Loading every definition file of the base folder, in the order the program starts with, into
// the rules and the API keys. The window and the batch tool both load them through here; it sits
// above rules/ and ai/ because it reads the files of both.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ai/key_file.h"
#include "core/report.h"
#include "core/rules/types.h"

namespace torvane {

// One thing a loader asks the window to show: a status line or an error box "エラー".
struct DefinitionNotice {
    std::string_view file;                 // the definition file it reports on, e.g. "key.txt"
    std::optional<StatusUpdate> status;    // set the status line to this, when present
    std::optional<std::string> error_box;  // show this error box, when present
};

// Called with each notice as it arises, between the loaders, so that what it shows or writes
// stands in order with the loaders' console lines.
using NoticeSink = std::function<void(const DefinitionNotice&)>;

struct DefinitionLoad {
    Rules rules;
    ApiKeys keys;
    std::vector<DefinitionNotice> notices;  // in the order they are to be shown
    // Why kamoku.txt could not be read, when it exists but could not be (its rules are then
    // empty): a command that classifies must not take every row for 未分類 then.
    std::optional<std::string> kamoku_error = std::nullopt;
};

// Start-up: the account set file kamokuset.txt, the rule file kamoku.txt, the key file key.txt
// (read on top of `keys`), shop_keywords.txt, totalling.txt and the layout table layouts.txt
// (which, absent, says nothing). Console lines go to `out`,
// failure traces to `err`; `sink`, when given, sees each notice at once. Never throws.
DefinitionLoad load_definition_files(const std::filesystem::path& base, const ApiKeys& keys,
                                     std::ostream& out, std::ostream& err,
                                     const NoticeSink& sink = {});

// The reload command: the same files but the key file, in its own order (shop keywords,
// totalling, account set, rule file), ending with the reload's success status. `keys` are
// carried over unchanged.
DefinitionLoad reload_definition_files(const std::filesystem::path& base, const ApiKeys& keys,
                                       std::ostream& out, std::ostream& err,
                                       const NoticeSink& sink = {});

}  // namespace torvane
