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
#include "core/export/sheet_export.h"
#include "core/export/summary.h"
#include "core/table/display.h"

namespace torvane {

namespace {

const QList<FileFilter> CSV_FILTERS = {{QStringLiteral("CSV files"), QStringLiteral("*.csv")},
                                       {QStringLiteral("All files"), QStringLiteral("*.*")}};

}  // namespace

// The part every export shares: the save dialog, then the writing on a worker, whose success
// text or failure ends in a box. A cancelled dialog ends the command silently. The writer reads
// the datasets and the drawing, which no command changes while it runs.
void Quillmar::run_export(const std::string& title, const std::string& initial_name,
                          const std::function<std::string(const std::filesystem::path&)>& write) {
    QString path = dialogs_.save_file(root_, qs(title), qs(base_dir_.string()), qs(initial_name),
                                      CSV_FILTERS, QStringLiteral(".csv"));
    if (path.isEmpty()) {
        return;
    }
    const std::filesystem::path file = utf8(path);
    start_work(
        EXPORT_FAILED_PREFIX, QStringLiteral("保存中..."), [write, file] { return write(file); },
        [this](auto take) {
            std::string message;
            try {
                message = take();
            } catch (const std::exception& e) {
                dialogs_.error(root_, QStringLiteral("エラー"),
                               qs(EXPORT_FAILED_PREFIX + e.what()));
                return;
            }
            dialogs_.information(root_, QStringLiteral("成功"), qs(message));
        });
}

void Quillmar::export_kamoku_summary_csv() {
    const Dataset* dataset = workspace_.current();
    if (dataset == nullptr) {
        dialogs_.warning(root_, QStringLiteral("警告"), qs(NO_DATASET_SELECTED));
        return;
    }
    start_work(
        EXPORT_FAILED_PREFIX, QStringLiteral("集計中..."),
        [dataset, &rules = rules_] { return summarize(*dataset, rules); },
        [this, name = *workspace_.current_dataset](auto take) {
            auto summary = std::make_shared<decltype(take())>(take());
            if (const auto* warning = std::get_if<SummaryWarning>(summary.get())) {
                dialogs_.warning(root_, QStringLiteral("警告"), qs(warning->text));
                return;
            }
            run_export(std::string(SUMMARY_DIALOG_TITLE), summary_file_name(name),
                       [summary, &rules = rules_](const auto& path) {
                           return torvane::export_kamoku_summary_csv(std::get<Summary>(*summary),
                                                                     rules, path);
                       });
        });
}

void Quillmar::export_current_csv() {
    if (!workspace_.current_dataset || workspace_.current_dataset->empty()) {
        dialogs_.warning(root_, QStringLiteral("警告"), qs(NO_DATASET_SELECTED));
        return;
    }
    run_export(std::string(SHEET_DIALOG_TITLE), sheet_file_name(*workspace_.current_dataset),
               [&datasets = workspace_.datasets, name = *workspace_.current_dataset](
                   const auto& path) { return torvane::export_current_csv(datasets, name, path); });
}

void Quillmar::export_selected_columns_csv() {
    if (!workspace_.current_dataset || workspace_.current_dataset->empty()) {
        dialogs_.warning(root_, QStringLiteral("警告"), qs(NO_DATASET_SELECTED));
        return;
    }
    std::vector<std::size_t> ticked = ticked_columns();
    if (ticked.empty()) {
        dialogs_.warning(root_, QStringLiteral("警告"), qs(NO_COLUMN_TICKED));
        return;
    }
    const std::string name = *workspace_.current_dataset;
    const Dataset* dataset = workspace_.current();
    run_export(std::string(SELECTED_DIALOG_TITLE), selected_file_name(name),
               [this, dataset, name, ticked](const auto& path) {
                   if (dataset == nullptr) {
                       throw CommandError(quoted_text(name));
                   }
                   return torvane::export_selected_columns_csv(model_->snapshot(), dataset->data,
                                                               ticked, path);
               });
}

}  // namespace torvane
