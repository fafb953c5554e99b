// Importing statements (menu and dropped files), the dataset selector and its buttons.
#include <QComboBox>
#include <QFile>
#include <QMainWindow>

#include "app/dialogs/user_dialogs.h"
#include "app/qt_text.h"
#include "app/quillmar.h"
#include "app/widget_style.h"
#include "core/datasets/import_statement.h"
#include "core/text/files.h"
#include "core/text/unicode.h"

namespace torvane {

void Quillmar::import_csv() {
    QString path =
        dialogs_.open_file(root_, QStringLiteral("CSVファイルを選択"), qs(base_dir_.string()),
                           {{QStringLiteral("CSV files"), QStringLiteral("*.csv")},
                            {QStringLiteral("All files"), QStringLiteral("*.*")}});
    if (path.isEmpty()) {
        return;
    }
    load_csv_file(path);
}

void Quillmar::on_drop(const QList<QUrl>& urls) {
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
        load_csv_file(path);
    }
}

void Quillmar::load_csv_file(const QString& path) {
    load_csv_file(std::filesystem::path(QFile::encodeName(path).toStdString()));
}

void Quillmar::load_csv_file(const std::filesystem::path& path) {
    ImportedTable table;
    try {
        // Large statements take a moment to decode and parse: show that the window is busy.
        BusyCursor busy;
        table = read_statement(path);
    } catch (const CommandError& e) {
        dialogs_.error(root_, QStringLiteral("エラー"), qs(e.message()));
        return;
    }
    if (auto duplicate = find_duplicate(workspace_, table)) {
        if (!dialogs_.question(root_, QStringLiteral("重複検出"),
                               qs(duplicate_question(*duplicate)))) {
            set_status(duplicate_skipped_status(path));
            return;
        }
    }
    StoredStatement stored = store_statement(workspace_, path, std::move(table), clock_);
    update_dataset_combo();
    dataset_combo_->setCurrentText(qs(stored.name));
    try {
        render_table();
    } catch (const std::exception& e) {
        dialogs_.error(root_, QStringLiteral("エラー"),
                       qs(std::string(IMPORT_FAILED_PREFIX) + e.what()));
        return;
    }
    set_status(imported_status(stored));
}

void Quillmar::update_dataset_combo() {
    QString shown = dataset_combo_->currentText();
    QSignalBlocker block(dataset_combo_);
    dataset_combo_->clear();
    for (const auto& [name, dataset] : workspace_.datasets) {
        dataset_combo_->addItem(qs(name));
    }
    dataset_combo_->setCurrentIndex(dataset_combo_->findText(shown));
}

void Quillmar::on_dataset_change() {
    std::string name = utf8(dataset_combo_->currentText());
    if (name.empty() || !workspace_.datasets.contains(name)) {
        return;
    }
    workspace_.current_dataset = name;
    workspace_.sort_column_index = -1;
    render_table();
    set_status("「" + name + "」を表示中");
}

// Not built yet: these buttons are present and do nothing.
void Quillmar::rename_dataset() {}
void Quillmar::delete_dataset() {}
void Quillmar::sort_datasets() {}
void Quillmar::show_all_datasets() {}

}  // namespace torvane
