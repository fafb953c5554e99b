// Opening and saving project files (the "ファイル" menu).
#include "app/quillmar.h"

namespace torvane {

// Not built yet: the menu entries are present and do nothing.
void Quillmar::open_project() {}
void Quillmar::save_project() {}

}  // namespace torvane
