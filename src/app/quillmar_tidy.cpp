// The rule-file tidy-up (the "科目整頓" command).
#include "app/quillmar.h"

namespace torvane {

void Quillmar::cleanup_kamoku_file() {
    // Not built yet: the menu entry is present and does nothing.
}

}  // namespace torvane
