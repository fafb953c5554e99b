// The lock that every writer of kamoku.txt holds across its read-modify-write.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string_view>

#include "core/rules/kamoku_file.h"
#include "core/text/safe_write.h"

namespace torvane {

inline constexpr std::string_view KAMOKU_LOCK_FILE_NAME = "kamoku.txt.lock";

// Waits for the exclusive lock on base/kamoku.txt.lock, then removes the temporary files that an
// interrupted write of kamoku.txt or kamoku.txt.backup left behind. Take it before reading
// kamoku.txt and keep it until the rewritten file is in place, so that a second program (another
// AI approval, a tidy-up) reads only after the first has written and no approved rule is lost.
// A separate lock file, rather than kamoku.txt itself, because kamoku.txt is replaced by rename
// (a lock on the old file would not hold off a writer that opens the new one) and may not exist.
class KamokuFileLock {
  public:
    KamokuFileLock(const std::filesystem::path& base, std::ostream& console);
    bool held() const noexcept { return lock_.held(); }

  private:
    FileLock lock_;
};

}  // namespace torvane
