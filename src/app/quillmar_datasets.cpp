// Importing statements (menu and dropped files), the dataset selector and its buttons.
#include <QComboBox>
#include <QFile>
#include <QMainWindow>
#include <QScopedValueRollback>

#include "app/dialogs/overview_dialog.h"
#include "app/dialogs/sort_datasets_dialog.h"
#include "app/dialogs/user_dialogs.h"
#include "app/history_steps.h"
#include "app/qt_text.h"
#include "app/quillmar.h"
#include "app/widget_style.h"
#include "app/window_texts.h"
#include "core/datasets/commands.h"
#include "core/datasets/import_statement.h"
#include "core/datasets/merged_view.h"
#include "core/dates/date_keywords.h"
#include "core/export/statement_reading.h"
#include "core/text/files.h"
#include "core/text/unicode.h"

namespace torvane {

// The file chooser opens in the session's base folder and offers CSV files first, with an
// all-files filter as the second choice.
void Quillmar::import_csv() {
    QString path = dialogs_.open_file(root_, QStringLiteral("CSVファイルを選択"),
                                      qs(session_.base_dir().string()),
                                      {{QStringLiteral("CSV files"), QStringLiteral("*.csv")},
                                       {qs(ALL_FILES_FILTER), QStringLiteral("*.*")}});
    // An empty path means no file was chosen, so nothing is imported.
    if (path.isEmpty()) {
        return;
    }
    load_csv_file(path);
}

// Warns when no dataset is current and informs when the current one has no preamble; otherwise it
// shows the preamble's lines in a message box.
void Quillmar::show_preamble() {
    const Dataset* dataset = workspace_.current();
    if (dataset == nullptr) {
        dialogs_.warning(root_, QStringLiteral("警告"), qs(NO_DATASET_SELECTED));
        return;
    }
    const std::vector<Row> preamble = dataset_preamble(*dataset);
    if (preamble.empty()) {
        dialogs_.information(root_, QStringLiteral("情報"),
                             qs("「" + *workspace_.current_dataset + "」には前書きがありません"));
        return;
    }
    std::string text;
    // Each line's cells are joined with commas and each line ends in a newline, so the lines
    // [["a","b"],["c"]] give "a,b\nc\n".
    for (const Row& line : preamble) {
        std::string joined;
        for (std::size_t k = 0; k < line.size(); ++k) {
            joined += (k > 0 ? "," : "") + line[k];
        }
        text += joined + "\n";
    }
    // The preamble is known to be non-empty here, so the text ends in a newline; dropping it turns
    // "a,b\nc\n" into "a,b\nc".
    text.pop_back();
    dialogs_.information(root_, title_safe(qs("前書き: " + *workspace_.current_dataset)), qs(text));
}

// Keeps only local files whose displayed name ends in ".csv" in any case, so "DATA.CSV" is
// imported and "notes.txt" or a web link is skipped.
void Quillmar::on_drop(const QList<QUrl>& urls) {
    std::vector<std::filesystem::path> paths;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile()) {
            continue;
        }
        // The file's name as bytes from the URL's percent-encoding: a name that is not UTF-8 (a
        // Shift_JIS name unpacked from a Windows archive) would not survive a QString.
        std::filesystem::path path(
            QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString());
        if (!ends_with(to_lower(display_file_name(path)), ".csv")) {
            continue;
        }
        paths.push_back(std::move(path));
    }
    // An empty list, for example a drop with no CSV file, returns at once in load_csv_files.
    load_csv_files(std::move(paths));
}

void Quillmar::load_csv_file(const QString& path) {
    // QFile::encodeName turns the chosen name into the bytes the file system uses, which a path
    // from a drop already is.
    load_csv_files({std::filesystem::path(QFile::encodeName(path).toStdString())});
}

// Imports the first path on a worker and carries the rest into its completion, so that the next
// file starts only once this one's completion ends.
void Quillmar::load_csv_files(std::vector<std::filesystem::path> paths) {
    if (paths.empty()) {
        return;
    }
    std::filesystem::path path = std::move(paths.front());
    paths.erase(paths.begin());
    // Read, decoded, parsed and drawn on the worker; a large statement takes a moment. The
    // drawing reads the rules, which no command changes while the work runs.
    struct Read {
        ImportedTable table;
        TableSnapshot drawing;
        std::optional<std::string> draw_failure;
        std::string reading;  // with a layout table: how the statement is read
    };
    // The worker reads rules_ by reference; that is sound only because no command changes the
    // rules while the work runs.
    start_work(
        IMPORT_FAILED_PREFIX, QStringLiteral("読み込み中..."),
        [path, &rules = rules_] {
            Read read;
            read.table = read_statement(path, Fingerprint::Compute, &rules.layouts);
            // The headers and data are moved into a Dataset so that build_table and
            // describe_reading can read them without a copy, and they are moved back below.
            Dataset shown{std::move(read.table.headers), std::move(read.table.data), {}, {}};
            // A drawing that fails is only recorded: the statement is still stored, and the
            // failure is shown afterwards; a failure to read the file itself passes out of the
            // work and is rethrown by take().
            try {
                read.drawing = build_table(shown, rules);
                if (!rules.layouts.empty()) {
                    read.reading = reading_text(describe_reading(shown, rules));
                }
            } catch (const std::exception& e) {
                read.draw_failure = e.what();
            }
            read.table.headers = std::move(shown.headers);
            read.table.data = std::move(shown.data);
            return read;
        },
        [this, path, rest = std::move(paths)](auto take) mutable {
            // The next file follows whatever becomes of this one.
            struct Next {
                Quillmar* app;
                std::vector<std::filesystem::path>* rest;
                ~Next() {
                    if (!rest->empty()) {
                        app->load_csv_files(std::move(*rest));
                    }
                }
            } next{this, &rest};
            Read read;
            try {
                // A CommandError becomes its own error box; any other exception is left to the
                // guard, which shows it with IMPORT_FAILED_PREFIX.
                read = take();
            } catch (const CommandError& e) {
                dialogs_.error(root_, QStringLiteral("エラー"), qs(e.message()));
                return;
            }
            // When the workspace already holds this statement the person decides; declining skips
            // the file with a status, and the next file still follows.
            if (auto duplicate = find_duplicate(workspace_, read.table)) {
                if (!dialogs_.question(root_, QStringLiteral("重複検出"),
                                       qs(duplicate_question(*duplicate)))) {
                    set_status(duplicate_skipped_status(path));
                    return;
                }
            }
            // Shown with the worker's drawing; a statement it could not draw is not drawn.
            StoredStatement stored;
            {
                // For the length of this block, the session's change report draws the table with
                // the worker's drawing, or not at all after a draw failure; afterwards the
                // previous mode returns and the drawing is dropped so that no later change can
                // reuse it.
                const QScopedValueRollback draw(
                    table_draw_, read.draw_failure ? TableDraw::Skip : TableDraw::Prepared);
                prepared_drawing_ = std::move(read.drawing);
                stored = session_.import_statement(path, std::move(read.table));
                prepared_drawing_.reset();
            }
            // The statement is stored by now but not drawn; the box says why.
            if (read.draw_failure) {
                dialogs_.error(root_, QStringLiteral("エラー"),
                               qs(std::string(IMPORT_FAILED_PREFIX) + *read.draw_failure));
                return;
            }
            StatusUpdate status = imported_status(stored);
            if (!read.reading.empty()) {
                // With a layout table, the person sees how the statement was read.
                status.text += " " + read.reading;
            }
            set_status(status);
            // The next file follows the look for rows that other statements already hold.
            offer_present_rows(stored.name, path, std::move(rest));
        });
}

// Refills the selector from the workspace and shows the name it showed before, with its signals
// blocked; a name that is gone gives findText's -1, so no entry is shown.
void Quillmar::update_dataset_combo() {
    QString shown = dataset_combo_->currentText();
    QSignalBlocker block(dataset_combo_);
    dataset_combo_->clear();
    for (const auto& [name, dataset] : workspace_.datasets) {
        dataset_combo_->addItem(qs(name));
    }
    dataset_combo_->setCurrentIndex(dataset_combo_->findText(shown));
}

void Quillmar::show_dataset_selector() {
    update_dataset_combo();
    if (workspace_.current() != nullptr) {
        dataset_combo_->setCurrentText(qs(*workspace_.current_dataset));
    } else {
        dataset_combo_->setCurrentIndex(-1);
    }
}

void Quillmar::on_dataset_change() {
    show_outcome(session_.show_dataset(utf8(dataset_combo_->currentText())));
}

// The input box starts with the current name; a cancelled box passes an empty optional, and the
// session decides what that means.
void Quillmar::rename_dataset() {
    if (auto warning = current_dataset_warning(workspace_.datasets, workspace_.current_dataset)) {
        dialogs_.warning(root_, QStringLiteral("警告"), qs(*warning));
        return;
    }
    std::optional<QString> answer = dialogs_.text_input(root_, qs(RENAME_TITLE), qs(RENAME_PROMPT),
                                                        qs(*workspace_.current_dataset));
    std::optional<std::string> typed;
    if (answer) {
        typed = utf8(*answer);
    }
    show_outcome(session_.rename_current_dataset(typed));
}

// Nothing is deleted unless the person confirms the question.
void Quillmar::delete_dataset() {
    if (auto warning = current_dataset_warning(workspace_.datasets, workspace_.current_dataset)) {
        dialogs_.warning(root_, QStringLiteral("警告"), qs(*warning));
        return;
    }
    if (!dialogs_.question(root_, qs(DELETE_TITLE),
                           qs(delete_question(*workspace_.current_dataset)))) {
        return;
    }
    show_outcome(session_.delete_current_dataset());
}

void Quillmar::sort_datasets() {
    if (workspace_.datasets.empty()) {
        dialogs_.information(root_, qs(NO_DATASETS_TITLE), qs(NO_DATASETS));
        return;
    }
    auto* dialog = new SortDatasetsDialog(root_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Each apply runs under the guard with an empty failure prefix; WA_DeleteOnClose frees the
    // dialog once it is closed.
    dialog->set_on_apply([this](std::string_view key) {
        run_command({}, [this, key] { apply_dataset_sort(key); });
    });
    // Modal: the command returns now and the dialog's buttons do the work.
    dialog->show();
}

void Quillmar::apply_dataset_sort(std::string_view key) {
    show_outcome(session_.sort_datasets(key));
}

void Quillmar::show_all_datasets() {
    if (workspace_.datasets.empty()) {
        dialogs_.information(root_, qs(OVERVIEW_EMPTY_TITLE), qs(OVERVIEW_EMPTY));
        return;
    }
    auto* dialog = new OverviewDialog(overview_rows(workspace_.datasets), root_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The test uses the date keywords as they were when the overview opened; any exception it
    // meets counts as no dropped rows.
    dialog->set_duplicate_test(
        [this, date_keywords = session_.date_keywords()](const std::vector<std::string>& names) {
            try {
                return session_.merge_drops_rows(names, date_keywords);
            } catch (const std::exception&) {
                return false;  // the box stays as it is; the merge itself reports a failure
            }
        });
    dialog->set_on_merge([this, dialog](const std::vector<std::string>& names) {
        run_command({}, [this, dialog, &names] { merge_selected_datasets(dialog, names); });
    });
    // Modal: the command returns now and the dialog's buttons do the work.
    dialog->show();
}

// The merge closes the overview only when its outcome carries no box; a refusal or failure is
// shown over the overview, which stays open so the person can change the selection.
void Quillmar::merge_selected_datasets(OverviewDialog* dialog,
                                       const std::vector<std::string>& names) {
    const Outcome merged = session_.merge(names, dialog->dedupe());
    show_outcome(merged, dialog);
    if (!merged.box) {
        dialog->accept();
    }
}

}  // namespace torvane
