// Reloading the definition files from the base folder (the "読み込み" command).
#include <QComboBox>
#include <QMainWindow>

#include "app/dialogs/user_dialogs.h"
#include "app/qt_text.h"
#include "app/quillmar.h"
#include "core/ai/local_ai.h"
#include "core/definition_files.h"

namespace torvane {

void Quillmar::reload_definition_files() {
    // ai.txt is read after the others, before the table shows the accounts of the new rules.
    session_.load_definitions(
        true, [this](const DefinitionNotice& notice) { show_notice(notice); },
        [this] { load_local_ai_settings(); });
}

void Quillmar::load_local_ai_settings() {
    LocalAiFileResult local = load_local_ai_file(session_.base_dir());
    ai_endpoints_.local = local.settings;
    // The local entry follows the three hosted models; it goes when ai.txt no longer names one.
    const bool was_chosen = ai_model_->currentIndex() == LOCAL_MODEL_INDEX;
    while (ai_model_->count() > LOCAL_MODEL_INDEX) {
        ai_model_->removeItem(LOCAL_MODEL_INDEX);
    }
    if (local.settings.configured()) {
        ai_model_->addItem(qs(local_model_entry(local.settings)), qs(LOCAL_MODEL));
    }
    // Removing the chosen entry would move the choice to a hosted model: nothing stays chosen.
    if (was_chosen) {
        ai_model_->setCurrentIndex(local.settings.configured() ? LOCAL_MODEL_INDEX : -1);
    }
    std::optional<std::string> problem = local.error;
    if (!problem && local.settings.configured()) {
        // The entry stays on offer; a run with it fails with the same text.
        if (std::optional<std::string> error = local_ai_settings_error(local.settings)) {
            problem = std::string(LOCAL_AI_FILE_NAME) + ": " + *error;
        }
    }
    if (problem) {
        set_status(*problem, Tone::Error);
        dialogs_.warning(root_, QStringLiteral("警告"), qs(*problem));
    }
}

}  // namespace torvane
