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
#include "core/text/files.h"

namespace torvane {

void Quillmar::offer_present_rows(const std::string& name, const std::filesystem::path& file,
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
        [this, name, file, rest = std::move(rest)](auto take) mutable {
            // The next file follows once this one is done with, its review included.
            struct Next {
                Quillmar* app;
                std::vector<std::filesystem::path>* rest;
                ~Next() {
                    if (rest != nullptr) {
                        app->load_csv_files(std::move(*rest));
                    }
                }
            } next{this, &rest};
            const std::vector<PresentRow> rows = take();
            const Dataset* imported = workspace_.datasets.find(name);
            if (rows.empty() || imported == nullptr) {
                return;
            }
            const std::string file_name = display_file_name(file);
            if (!dialogs_.question(
                    root_, title_safe(qs(with_file_name(PRESENT_ROWS_QUESTION_TITLE, file_name))),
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
            dialog->setWindowTitle(title_safe(qs(with_file_name(PRESENT_ROWS_TITLE, file_name))));
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->set_on_delete(
                [this, name, positions = std::move(positions), cells = std::move(cells)] {
                    // After any long work under way has ended.
                    defer(true, [this, name, positions, cells] {
                        run_command({}, [&] { remove_present_rows(name, positions, cells); });
                    });
                });
            // The next dropped file waits for this review: its question and review would
            // otherwise come over this one. Queued after the removal, which then comes first.
            connect(dialog, &QDialog::finished, this, [this, rest = std::move(rest)]() mutable {
                defer(true, [this, rest = std::move(rest)]() mutable {
                    run_command({}, [&] { load_csv_files(std::move(rest)); });
                });
            });
            next.rest = nullptr;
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
