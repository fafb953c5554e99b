// The rule-file tidy-up (the "科目整頓" command).
#include <QMainWindow>

#include "app/dialogs/user_dialogs.h"
#include "app/qt_text.h"
#include "app/quillmar.h"
#include "app/window_texts.h"
#include "core/rules/tidy.h"

namespace torvane {

// Runs the tidy-up of the rule file only when that file exists and the user says yes to the
// question. A missing file gets a warning box and a declined question does nothing. Otherwise the
// session's outcome is shown.
void Quillmar::cleanup_kamoku_file() {
    if (!session_.has_rule_file()) {
        dialogs_.warning(root_, qs(TIDY_MISSING_TITLE), qs(TIDY_MISSING_TEXT));
        return;
    }
    if (!dialogs_.question(root_, qs(TIDY_QUESTION_TITLE), qs(TIDY_QUESTION))) {
        return;
    }
    show_outcome(session_.tidy_rule_file());
}

}  // namespace torvane
