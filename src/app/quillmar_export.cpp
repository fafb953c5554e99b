// The three CSV exports of the "エクスポート" menu.
#include <QFileInfo>
#include <QMainWindow>
#include <variant>

#include "app/dialogs/user_dialogs.h"
#include "app/models/dataset_table_model.h"
#include "app/qt_text.h"
#include "app/quillmar.h"
#include "app/window_texts.h"
#include "core/export/export.h"
#include "core/export/summary.h"
#include "core/table/display.h"

namespace torvane {

namespace {

// The save dialog offers CSV files first and all files second.
const QList<FileFilter> CSV_FILTERS = {{QStringLiteral("CSV files"), QStringLiteral("*.csv")},
                                       {qs(ALL_FILES_FILTER), QStringLiteral("*.*")}};

}  // namespace

// The part every export shares: the save dialog, then the writing on a worker, whose success
// text or failure ends in a box. A cancelled dialog ends the command silently. The writer reads
// the session, which no command changes while it runs.
void Quillmar::run_export(const std::string& title, const std::string& initial_name,
                          const std::function<std::string(const std::filesystem::path&)>& write) {
    QString path = dialogs_.save_file(root_, qs(title), qs(session_.base_dir().string()),
                                      qs(initial_name), CSV_FILTERS, QStringLiteral(".csv"));
    // An empty path means the dialog was cancelled, so nothing is written and no worker starts.
    if (path.isEmpty()) {
        return;
    }
    const std::filesystem::path file = utf8(path);
    // The writer runs on a worker. Its failure comes back as an exception from take(), and its
    // returned text becomes the success box.
    start_work(
        EXPORT_FAILED_PREFIX, QStringLiteral("保存中..."), [write, file] { return write(file); },
        [this](auto take) {
            std::string written;
            try {
                written = take();
            } catch (const std::exception& e) {
                // The failure box replaces the success box, so the function returns here.
                show_outcome(Session::export_failed(e.what()));
                return;
            }
            show_outcome(Session::export_written(written));
        });
}

void Quillmar::export_kamoku_summary_csv() {
    // Only an outcome that carries a box stops the export; otherwise the session allows it.
    if (Outcome refused = session_.check_export(); refused.box) {
        show_outcome(refused);
        return;
    }
    // The summary is computed before the save dialog, so a warning shows up before any file is
    // asked for.
    start_work(
        EXPORT_FAILED_PREFIX, QStringLiteral("集計中..."),
        [&session = std::as_const(session_), name = *workspace_.current_dataset] {
            return session.summarize(name);
        },
        [this, name = *workspace_.current_dataset](auto take) {
            // The result is either a SummaryWarning or a Summary. A shared pointer lets the
            // copyable write function hold it without copying the summary itself.
            auto summary = std::make_shared<decltype(take())>(take());
            if (const auto* warning = std::get_if<SummaryWarning>(summary.get())) {
                dialogs_.warning(root_, QStringLiteral("警告"), qs(warning->text));
                return;
            }
            // The warning case has already returned, so std::get finds a Summary when the writer
            // runs.
            run_export(std::string(SUMMARY_DIALOG_TITLE), summary_file_name(name),
                       [summary, &session = std::as_const(session_)](const auto& path) {
                           return session.write_summary(std::get<Summary>(*summary), path);
                       });
        });
}

void Quillmar::export_current_csv() {
    if (Outcome refused = session_.check_export(); refused.box) {
        show_outcome(refused);
        return;
    }
    // The name is taken now and captured by value, so the writer uses the dataset that was current
    // when the command began.
    const std::string name = *workspace_.current_dataset;
    run_export(std::string(SHEET_DIALOG_TITLE), sheet_file_name(name),
               [&session = std::as_const(session_), name](const auto& path) {
                   return session.write_sheet(name, path);
               });
}

void Quillmar::export_selected_columns_csv() {
    std::vector<std::size_t> ticked = ticked_columns();
    if (Outcome refused = session_.check_selected_export(ticked); refused.box) {
        show_outcome(refused);
        return;
    }
    const std::string name = *workspace_.current_dataset;
    run_export(std::string(SELECTED_DIALOG_TITLE), selected_file_name(name),
               [this, name, ticked](const auto& path) {
                   // Unlike the other exports, this writer also reads the table model's current
                   // drawing, together with the ticked columns.
                   return session_.write_selected(name, model_->snapshot(), ticked, path);
               });
}

}  // namespace torvane
