// Reloading the definition files from the base folder (the "読み込み" command).
#include "app/quillmar.h"
#include "core/definition_files.h"

namespace torvane {

void Quillmar::reload_definition_files() {
    DefinitionLoad load = torvane::reload_definition_files(
        base_dir_, api_keys_, console_, errors_,
        [this](const DefinitionNotice& notice) { show_notice(notice); });
    rules_ = std::move(load.rules);
    if (workspace_.current_dataset && !workspace_.current_dataset->empty()) {
        render_table();
    }
}

}  // namespace torvane
