#include "core/rules/kamoku_lock.h"

#include "core/rules/kamoku_file.h"

namespace torvane {

KamokuFileLock::KamokuFileLock(const std::filesystem::path& base, std::ostream& console)
    : lock_(base / KAMOKU_LOCK_FILE_NAME, console) {
    // Without the lock another writer may be running, and its temporary file must stay.
    if (!lock_.held()) {
        return;
    }
    for (std::string_view name : {KAMOKU_FILE_NAME, KAMOKU_BACKUP_FILE_NAME}) {
        try {
            remove_leftover_temporaries(base / name);
        } catch (const std::exception&) {
            // A link that cannot be followed: the write itself reports it.
        }
    }
}

}  // namespace torvane
