// Overlapping statements of one company in the window: after an import, the rows that other
// statements already hold, offered for review and removal. (The overview's merge with 重複を除く
// is the session's merge.)
#include <QComboBox>
#include <QMainWindow>
#include <QScopedValueRollback>

#include "app/dialogs/present_rows_dialog.h"
#include "app/dialogs/user_dialogs.h"
#include "app/qt_text.h"
#include "app/quillmar.h"
#include "app/window_texts.h"
#include "core/export/dedupe.h"

namespace torvane {

void Quillmar::offer_present_rows(const std::string& name,
                                  std::vector<std::filesystem::path> rest) {
    if (same_company_datasets(workspace_.datasets, name).empty()) {
        load_csv_files(std::move(rest));
        return;
    }
    // The worker reads the datasets and the rules, which no command changes while it runs.
    start_work(
        std::string_view{}, qs(PRESENT_ROWS_LOOKING),
        [name, &session = std::as_const(session_), date_keywords = session_.date_keywords()] {
            return session.rows_held_elsewhere(name, date_keywords);
        },
        [this, name, rest = std::move(rest)](auto take) mutable {
            struct Next {
                Quillmar* app;
                std::vector<std::filesystem::path>* rest;
                ~Next() { app->load_csv_files(std::move(*rest)); }
            } next{this, &rest};
            const std::vector<PresentRow> rows = take();
            const Dataset* imported = workspace_.datasets.find(name);
            if (rows.empty() || imported == nullptr) {
                return;
            }
            if (!dialogs_.question(root_, qs(PRESENT_ROWS_QUESTION_TITLE),
                                   qs(rows_already_present_note(rows.size()) +
                                      std::string(PRESENT_ROWS_QUESTION)))) {
                return;
            }
            // The rows as listed, cells included: the button takes out only rows that still
            // read so.
            std::vector<std::size_t> positions;
            std::vector<Row> cells;
            for (const PresentRow& row : rows) {
                positions.push_back(row.row);
                cells.push_back(imported->data[row.row].to_row());
            }
            auto* dialog = new PresentRowsDialog(name, rows, root_);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->set_on_delete(
                [this, name, positions = std::move(positions), cells = std::move(cells)] {
                    // After any long work under way (a further dropped file being read) has ended.
                    defer(true, [this, name, positions, cells] {
                        run_command({}, [&] { remove_present_rows(name, positions, cells); });
                    });
                });
            // Modal: the command ends now and the dialog's button does the work.
            dialog->show();
        });
}

void Quillmar::remove_present_rows(const std::string& name, const std::vector<std::size_t>& rows,
                                   const std::vector<Row>& cells) {
    // Shown where the table was scrolled to.
    const QScopedValueRollback keep(table_draw_, TableDraw::InPlace);
    show_outcome(session_.remove_present_rows(name, rows, cells));
}

}  // namespace torvane
