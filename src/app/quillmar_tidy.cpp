// The rule-file tidy-up (the "科目整頓" command).
#include <QMainWindow>

#include "app/dialogs/user_dialogs.h"
#include "app/history_steps.h"
#include "app/qt_text.h"
#include "app/quillmar.h"
#include "app/window_texts.h"
#include "core/rules/tidy.h"

namespace torvane {

void Quillmar::cleanup_kamoku_file() {
    if (!kamoku_file_exists(base_dir_)) {
        dialogs_.warning(root_, qs(TIDY_MISSING_TITLE), qs(TIDY_MISSING_TEXT));
        return;
    }
    if (!dialogs_.question(root_, qs(TIDY_QUESTION_TITLE), qs(TIDY_QUESTION))) {
        return;
    }
    RuleFileChange change;
    TidyResult result;
    try {
        result = torvane::cleanup_kamoku_file(base_dir_, clock_(), console_, errors_, &change);
    } catch (const TidyError& e) {
        // The rules become those last read from the file, if it was read before the failure; the
        // status line stays as it was.
        if (e.rules_read()) {
            // Quietly: the table stays as it was drawn.
            session_.rules().kamoku_data = *e.rules_read();
        }
        dialogs_.error(root_, qs(TIDY_ERROR_TITLE), qs(e.message()));
        return;
    }
    // Redrawn first, so that the tidy-up's status replaces the drawing's.
    session_.set_kamoku_data(std::move(result.kamoku_data));
    record_rule_file_change(qs(STEP_TIDY), std::move(change));
    set_status(result.status);
    dialogs_.information(root_, qs(TIDY_SUCCESS_TITLE), qs(result.info_box));
}

}  // namespace torvane
