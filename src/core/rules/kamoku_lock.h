// The lock that every writer of kamoku.txt holds across its read-modify-write.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/text/safe_write.h"

namespace torvane {

// Waits for the lock of base/kamoku.txt (ReplaceLock: the hidden lock file ".kamoku.txt.lock"
// beside the file that kamoku.txt names once links are followed, and that file itself). Take it
// before reading kamoku.txt and keep it until the rewritten file is in place, so that a second
// program (another AI approval, a tidy-up), through this folder or another whose kamoku.txt links
// to the same file, reads only after the first has written and no approved rule is lost. Throws
// std::runtime_error when no lock can be held.
class KamokuFileLock {
  public:
    explicit KamokuFileLock(const std::filesystem::path& base);

  private:
    ReplaceLock lock_;
};

// What a locked rewrite did to kamoku.txt: its bytes just before and just after, both taken within
// the one hold of the lock, so that undoing it writes back exactly what the file held (before is
// empty when there was no file). Equal when the rewrite left the file as it was.
struct RuleFileChange {
    std::optional<std::string> before;
    std::optional<std::string> after;
};

}  // namespace torvane
