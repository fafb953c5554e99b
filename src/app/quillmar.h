// The application object: owns all state of a running Torvane and implements every command of the
// main window. It reaches the person only through the status line and the UserDialogs interface.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ai/classification.h"
#include "core/ai/clients.h"
#include "core/ai/http.h"
#include "core/ai/key_file.h"
#include "core/clock.h"
#include "core/datasets/dataset.h"
#include "core/definition_files.h"
#include "core/report.h"
#include "core/rules/types.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QMainWindow;
class QWidget;

namespace torvane {

class DatasetTableModel;
class DropTableView;
class ReviewDialog;
class UserDialogs;

class Quillmar : public QObject {
    Q_OBJECT
  public:
    // Builds the window on `root` and loads the definition files of `base_dir`, the folder of the
    // executable in the program.
    Quillmar(QMainWindow* root, UserDialogs& dialogs, std::filesystem::path base_dir,
             QObject* parent = nullptr);
    ~Quillmar() override;

    // --- state ---
    QMainWindow* root;
    std::filesystem::path app_base_dir;
    DatasetMap datasets;
    std::optional<std::string> current_dataset;
    ApiKeys api_keys;
    int selected_column = -1;
    std::optional<std::filesystem::path> project_file;
    long sort_column_index = -1;
    std::string sort_order = "asc";
    // kamoku_data, KAMOKU_SYMBOLS, KAMOKU_TYPES and the three keyword lists.
    Rules rules;

    // Where the AI requests go, and how; tests point them at a loopback server.
    AiEndpoints ai_endpoints;
    std::unique_ptr<HttpTransport> transport;

    // --- widgets ---
    QComboBox* dataset_combo = nullptr;
    QComboBox* ai_model = nullptr;
    QLabel* status_label = nullptr;
    QWidget* checkbox_frame = nullptr;
    QWidget* checkbox_container = nullptr;
    DropTableView* tree = nullptr;
    DatasetTableModel* model = nullptr;
    std::vector<QCheckBox*> column_checkboxes;  // display index -> its check box
    QPointer<ReviewDialog> review_dialog;       // the open AI review dialog, if any

    // --- status line ---
    void set_status(const std::string& text);             // tone left as it was
    void set_status(const std::string& text, Tone tone);  // text and tone
    void set_status(const StatusUpdate& update);
    QString status_text() const;
    Tone status_tone() const { return tone_; }

    // The display indices whose check boxes are ticked, ascending.
    std::vector<std::size_t> ticked_columns() const;

  public slots:
    // Datasets and import.
    void import_csv();
    void load_csv_file(const QString& path);
    void on_drop(const QList<QUrl>& urls);
    void on_dataset_change();
    void update_dataset_combo();

    // The table.
    void render_table();
    void clear_table();
    void sort_column(int display_index);

    // Definition files.
    void reload_definition_files();
    void cleanup_kamoku_file();

    // AI classification.
    void classify_unclassified_with_ai();
    void show_classification_confirmation(const Classifications& classifications);

    // Exports.
    void export_kamoku_summary_csv();
    void export_current_csv();
    void export_selected_columns_csv();

    // Project file and dataset commands.
    void open_project();
    void save_project();
    void rename_dataset();
    void delete_dataset();
    void sort_datasets();
    void show_all_datasets();

  private:
    void setup_ui();
    void setup_drag_drop();
    void create_column_checkboxes(const std::vector<std::string>& columns);
    void show_notice(const DefinitionNotice& notice);
    void approve_classifications(ReviewDialog* dialog, const Classifications& approved);
    void run_export(const std::string& title, const std::string& initial_name,
                    const std::function<std::string(const std::filesystem::path&)>& write);
    const Dataset* current() const;

    UserDialogs& dialogs_;
    Clock clock_ = system_clock();
    Tone tone_ = Tone::Notice;
};

}  // namespace torvane
