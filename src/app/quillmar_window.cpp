// Building the main window: the menu bar, the dataset and AI toolbars, the status line, the
// column-selection bar and the table, each wired to its command.
#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "app/dialogs/months_dialog.h"
#include "app/models/dataset_table_model.h"
#include "app/qt_text.h"
#include "app/quillmar.h"
#include "app/widget_style.h"
#include "app/widgets/cell_delegate.h"
#include "app/widgets/column_selection_bar.h"
#include "app/widgets/drop_table_view.h"
#include "app/widgets/name_combo_box.h"
#include "app/widgets/status_line.h"
#include "app/window_texts.h"
#include "core/ai/classification.h"
#include "core/datasets/import_statement.h"
#include "core/datasets/project_file.h"
#include "core/export/export.h"
#include "core/rules/tidy.h"

namespace torvane {

namespace {

// What the guard puts before an unexpected failure's message, per kind of command.
constexpr std::string_view NO_PREFIX;

}  // namespace

// Stacks the dataset toolbar, the AI toolbar, the status line, the column-selection bar and the
// table area from top to bottom, with no margins or gaps between them. Only the table area gets a
// stretch of 1, so it takes all the spare height. The menus go onto the window's own menu bar, not
// into this column.
void Quillmar::setup_ui() {
    auto* central = new QWidget(root_);
    central->setObjectName(QStringLiteral("central"));
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    build_menus();
    column->addWidget(build_dataset_toolbar(central));
    column->addWidget(build_ai_toolbar(central));
    status_line_ = new StatusLine(central);
    column->addWidget(status_line_);
    // The opening hint is set only after status_line_ has been made on the line above.
    set_status("CSVをドラッグ&ドロップするか、メニューからインポートしてください", Tone::Notice);
    column_bar_ = new ColumnSelectionBar(central);
    column->addWidget(column_bar_);
    column->addWidget(build_table_area(central), 1);

    root_->setCentralWidget(central);
}

// Three cascades and two plain commands on the bar itself.
void Quillmar::build_menus() {
    // The bar is cleared first, so calling this again replaces the menus instead of adding a
    // second set.
    QMenuBar* bar = root_->menuBar();
    bar->clear();
    auto add_menu = [&](const QString& title) {
        QMenu* menu = bar->addMenu(title);
        menu->setTearOffEnabled(false);
        return menu;
    };
    // Gives an action the object name that update_command_states finds it by. It also connects the
    // action to its command through guarded, with the prefix for that kind of command's unexpected
    // failures.
    auto wire = [this](QAction* action, const QString& name, std::string_view failure_prefix,
                       void (Quillmar::*command)()) {
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, guarded(failure_prefix, command));
    };
    QMenu* file_menu = add_menu(QStringLiteral("ファイル"));
    wire(file_menu->addAction(QStringLiteral("プロジェクトを開く")),
         QStringLiteral("openProjectAction"), PROJECT_OPEN_ERROR_PREFIX, &Quillmar::open_project);
    QAction* save = file_menu->addAction(QStringLiteral("プロジェクトを保存"));
    save->setShortcut(QKeySequence::Save);
    wire(save, QStringLiteral("saveProjectAction"), PROJECT_SAVE_ERROR_PREFIX,
         &Quillmar::save_project);
    file_menu->addSeparator();
    // Closes the window as its close button does, asking first about unsaved work.
    QAction* quit = file_menu->addAction(qs(QUIT_ACTION));
    // The quit action is named but not wired through wire. quitAction is in neither of
    // update_command_states' lists, so it stays enabled whatever the session is doing.
    quit->setObjectName(QStringLiteral("quitAction"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // The shortcut works while this window is the active one.
    quit->setShortcutContext(Qt::WindowShortcut);
    // Connected straight to the window's close, with no guard and no failure prefix.
    connect(quit, &QAction::triggered, root_, &QWidget::close);
    // Built between the file and import menus, so the edit menu comes second on the bar.
    build_edit_menu();
    QMenu* import_menu = add_menu(QStringLiteral("インポート"));
    QAction* import = import_menu->addAction(QStringLiteral("CSVファイルをインポート"));
    import->setShortcut(QKeySequence::Open);
    wire(import, QStringLiteral("importCsvAction"), IMPORT_FAILED_PREFIX, &Quillmar::import_csv);
    QMenu* export_menu = add_menu(QStringLiteral("エクスポート"));
    wire(export_menu->addAction(QStringLiteral("選択列のCSVエクスポート")),
         QStringLiteral("exportSelectedAction"), EXPORT_FAILED_PREFIX,
         &Quillmar::export_selected_columns_csv);
    wire(export_menu->addAction(QStringLiteral("現在のシートをエクスポート")),
         QStringLiteral("exportSheetAction"), EXPORT_FAILED_PREFIX, &Quillmar::export_current_csv);
    wire(export_menu->addAction(QStringLiteral("科目別集計のエクスポート")),
         QStringLiteral("exportSummaryAction"), EXPORT_FAILED_PREFIX,
         &Quillmar::export_kamoku_summary_csv);
    // Wired by hand because its command takes arguments. monthsAction is in the READING list, so
    // it needs only can_read.
    QAction* months = export_menu->addAction(qs(MONTHS_TITLE));
    months->setObjectName(QStringLiteral("monthsAction"));
    connect(months, &QAction::triggered, this, [this] {
        // An empty prefix, like NO_PREFIX: the dialog gets the datasets, the rules, the session's
        // base folder and the dialogs helper.
        run_command({}, [this] {
            open_months_dialog(root_, workspace_.datasets, rules_, session_.base_dir(), dialogs_);
        });
    });
    // Added to the bar itself, not to a cascade, so it is a plain command. It is guarded with no
    // prefix.
    wire(bar->addAction(QStringLiteral("読み込み")), QStringLiteral("reloadAction"), NO_PREFIX,
         &Quillmar::reload_definition_files);
    // The tidy-up, also a plain bar command, is named cleanupAction so that it is disabled with
    // the other changing commands.
    wire(bar->addAction(QStringLiteral("科目整頓")), QStringLiteral("cleanupAction"),
         TIDY_FAILED_PREFIX, &Quillmar::cleanup_kamoku_file);
}

// A dark bar holding a label, the dataset combo, four coloured buttons and the hidden preamble
// button. A final stretch keeps them all on the left.
QWidget* Quillmar::build_dataset_toolbar(QWidget* parent) {
    auto* bar = new QWidget(parent);
    QHBoxLayout* row = style_bar(bar, QStringLiteral("datasetToolbar"), "#2c3e50", 10);
    auto* label = new QLabel(QStringLiteral("データセット:"), bar);
    label->setStyleSheet(QStringLiteral("color: white;"));
    row->addWidget(label);
    dataset_combo_ = make_combo<NameComboBox>(bar, QStringLiteral("datasetCombo"), 30);
    // activated is sent only for a choice the user makes, so filling or reindexing the combo from
    // code does not switch datasets. The guarded wrapper is built once and captured, and the index
    // it is given is ignored.
    connect(dataset_combo_, &QComboBox::activated, this,
            [run = guarded(NO_PREFIX, &Quillmar::on_dataset_change)](int) { run(); });
    row->addWidget(dataset_combo_);
    // One entry per plain button. The name must match update_command_states' lists, because that
    // is how the button is enabled and disabled.
    struct ButtonSpec {
        const char* name;
        const char* text;
        const char* colour;
        void (Quillmar::*command)();
    };
    const ButtonSpec buttons[] = {
        {"renameButton", "名前変更", "#3498db", &Quillmar::rename_dataset},
        {"deleteButton", "削除", "#e74c3c", &Quillmar::delete_dataset},
        {"sortDatasetsButton", "整頓", "#f39c12", &Quillmar::sort_datasets},
        {"showAllButton", "全て表示", "#16a085", &Quillmar::show_all_datasets},
    };
    for (const auto& spec : buttons) {
        // The names are ASCII, so Latin-1 is enough for them. The labels are Japanese, so they are
        // read as UTF-8.
        QPushButton* button = make_colour_button(bar, QString::fromLatin1(spec.name),
                                                 QString::fromUtf8(spec.text), spec.colour, 4, 10);
        connect(button, &QPushButton::clicked, this, guarded(NO_PREFIX, spec.command));
        row->addWidget(button);
    }
    // A statement read by a layout of layouts.txt may have lines above its header.
    preamble_button_ = make_colour_button(bar, QStringLiteral("preambleButton"),
                                          QStringLiteral("前書き"), "#7f8c8d", 4, 10);
    connect(preamble_button_, &QPushButton::clicked, this,
            guarded(NO_PREFIX, &Quillmar::show_preamble));
    // Stays hidden until update_preamble_button finds a current dataset that has a preamble.
    preamble_button_->setVisible(false);
    row->addWidget(preamble_button_);
    row->addStretch(1);
    return bar;
}

void Quillmar::update_preamble_button() {
    const Dataset* dataset = workspace_.current();
    // With no current dataset, or an empty preamble, the button is hidden.
    preamble_button_->setVisible(dataset != nullptr && !dataset_preamble(*dataset).empty());
}

QWidget* Quillmar::build_ai_toolbar(QWidget* parent) {
    auto* bar = new QWidget(parent);
    QHBoxLayout* row = style_bar(bar, QStringLiteral("aiToolbar"), "#ecf0f1", 10);
    row->addWidget(new QLabel(QStringLiteral("AIモデル:"), bar));
    // Only the plain QComboBox is used here, not the NameComboBox of the dataset list.
    ai_model_ = make_combo(bar, QStringLiteral("aiModelCombo"), 20);
    ai_model_->addItems({QStringLiteral("gemini-2.5-flash"), QStringLiteral("gemini-2.5-pro"),
                         QStringLiteral("gpt-5-nano")});
    ai_model_->setCurrentIndex(-1);  // nothing chosen until the user picks a model
    row->addWidget(ai_model_);
    QPushButton* button = make_colour_button(bar, QStringLiteral("aiClassifyButton"),
                                             QStringLiteral("未分類をAI分類"), "#e67e22", 4, 10);
    // Unlike the dataset buttons, failures of the AI command get AI_FAILED_PREFIX.
    connect(button, &QPushButton::clicked, this,
            guarded(AI_FAILED_PREFIX, &Quillmar::classify_unclassified_with_ai));
    row->addWidget(button);
    // Shown only while a request runs; ends it at once.
    ai_cancel_button_ = make_colour_button(bar, QStringLiteral("aiCancelButton"),
                                           QStringLiteral("中止"), "#c0392b", 4, 10);
    connect(ai_cancel_button_, &QPushButton::clicked, this,
            guarded(NO_PREFIX, &Quillmar::cancel_ai_request));
    // Hidden at first. update_command_states shows it exactly while ai_running() is true.
    ai_cancel_button_->setVisible(false);
    row->addWidget(ai_cancel_button_);
    row->addStretch(1);
    return bar;
}

// Each named command follows one of the session's two permissions: CHANGING names follow
// can_change and READING names follow can_read. After that, the table's own ways of changing data
// follow can_change, and the cancel button follows the AI run.
void Quillmar::update_command_states() {
    const bool changing = session_.can_change();
    const bool reading = session_.can_read();
    // By object name, so that a command added to the window needs only its name here.
    static const char* const CHANGING[] = {
        "openProjectAction", "importCsvAction", "reloadAction",
        "cleanupAction",     "renameButton",    "sortDatasetsButton",
        "deleteButton",      "showAllButton",   "aiClassifyButton",
    };
    static const char* const READING[] = {
        "saveProjectAction", "exportSelectedAction", "exportSheetAction", "exportSummaryAction",
        "datasetCombo",      "monthsAction",         "preambleButton",
    };
    // Searches for both actions and widgets under the name, because menu items are QActions while
    // the buttons and the combo are widgets. A name that matches nothing changes nothing.
    auto enable = [this](const char* name, bool enabled) {
        const QString object_name = QString::fromLatin1(name);
        // findChildren searches all descendants of the window, so an action inside a menu is found
        // as well.
        for (QAction* action : root_->findChildren<QAction*>(object_name)) {
            action->setEnabled(enabled);
        }
        for (QWidget* widget : root_->findChildren<QWidget*>(object_name)) {
            widget->setEnabled(enabled);
        }
    };
    for (const char* name : CHANGING) {
        enable(name, changing);
    }
    for (const char* name : READING) {
        enable(name, reading);
    }
    update_history_actions();
    // Drops, heading clicks and cell edits change the datasets too.
    tree_->setAcceptDrops(changing);
    // The viewport is set as well as the view, because drag events reach the viewport of a
    // scrolling view.
    tree_->viewport()->setAcceptDrops(changing);
    tree_->horizontalHeader()->setSectionsClickable(changing);
    // With edits off, a double click no longer opens an editor, and the model also refuses edits
    // through set_editable.
    tree_->setEditTriggers(changing ? QAbstractItemView::DoubleClicked
                                    : QAbstractItemView::NoEditTriggers);
    model_->set_editable(changing);
    ai_cancel_button_->setVisible(ai_running());
    // Once no run is going, the cancel button is enabled again, so a button disabled during one
    // run works for the next.
    if (!ai_running()) {
        ai_cancel_button_->setEnabled(true);
    }
}

// The model is parented to the view, so it is deleted with it. Column 0 of the table is the
// row-number column, which has its own width floor, is never sorted, and shifts every sort index
// by one.
QWidget* Quillmar::build_table_area(QWidget* parent) {
    auto* area = new QWidget(parent);
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(10, 10, 10, 10);
    tree_ = new DropTableView(area);
    tree_->setObjectName(QStringLiteral("tree"));
    model_ = new DatasetTableModel(tree_);
    tree_->setModel(model_);
    tree_->setFont(arial(11));
    QHeaderView* header = tree_->horizontalHeader();
    header->setFont(arial(10, true));
    header->setDefaultSectionSize(120);
    header->setMinimumSectionSize(50);
    header->setDefaultAlignment(Qt::AlignCenter);
    header->setHighlightSections(false);
    // The row numbers come from column 0, so the built-in vertical header is hidden, and rows have
    // a fixed height of 30.
    tree_->verticalHeader()->setVisible(false);
    tree_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    tree_->verticalHeader()->setDefaultSectionSize(30);
    tree_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree_->setItemDelegate(new CellDelegate(tree_));
    tree_->setEditTriggers(QAbstractItemView::DoubleClicked);
    // The model passes each finished edit here. run_command reports any failure, and stored stays
    // false unless store_cell_edit returned true, so a failed command tells the model the edit was
    // not kept.
    model_->set_cell_edit([this](std::size_t row, std::size_t display_index, const QString& text) {
        bool stored = false;
        run_command(NO_PREFIX, [&] { stored = store_cell_edit(row, display_index, text); });
        return stored;
    });
    tree_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    tree_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    tree_->setWordWrap(false);
    // The row-number column is at least 50 pixels wide and wide enough for its largest number;
    // the data columns are no narrower than 80.
    auto row_number_width = [this] {
        // max(…, 1) makes an empty table measure "1". A table of 1234 rows measures the text
        // "1234".
        const QString largest = QString::number(std::max(model_->rowCount(), 1));
        const int margin = tree_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1;
        // For example, if "1234" is 28 pixels wide and the margin is 2, the width is 28 + 4 + 8 =
        // 40, so the floor of 50 wins.
        return std::max(50, tree_->fontMetrics().horizontalAdvance(largest) + 2 * margin + 8);
    };
    // Pushes a section back up to its floor whenever a resize makes it narrower. resizeSection
    // signals again, but the new size meets the floor, so it goes no further.
    connect(header, &QHeaderView::sectionResized, this,
            [header, row_number_width](int section, int, int size) {
                if (section == 0 && size < row_number_width()) {
                    header->resizeSection(0, row_number_width());
                } else if (section > 0 && size < 80) {
                    header->resizeSection(section, 80);
                }
            });
    // A reset may bring more rows, and so wider numbers, so the first column is widened if they no
    // longer fit. count() > 0 skips a model with no columns.
    connect(model_, &QAbstractItemModel::modelReset, this, [header, row_number_width] {
        if (header->count() > 0 && header->sectionSize(0) < row_number_width()) {
            header->resizeSection(0, row_number_width());
        }
    });
    // A release over a heading selects its column before the heading's click action sorts by
    // it (the view reports the release before the heading handles it), so the status line ends
    // on the drawing's report.
    connect(tree_, &DropTableView::heading_released, this, [this](int section) {
        run_command(NO_PREFIX, [this, section] { on_column_click(section); });
    });
    connect(header, &QHeaderView::sectionClicked, this, [this](int section) {
        // The row-number heading does not sort. Heading n sorts data column n − 1, so section 2
        // sorts column 1.
        if (section > 0) {
            run_command(NO_PREFIX, [this, section] { sort_column(section - 1); });
        }
    });
    connect(tree_, &DropTableView::files_dropped, this, [this](const QList<QUrl>& urls) {
        // Dropped files are reported with the same failure prefix as the import menu command.
        run_command(IMPORT_FAILED_PREFIX, [this, &urls] { on_drop(urls); });
    });
    layout->addWidget(tree_);
    return area;
}

}  // namespace torvane
