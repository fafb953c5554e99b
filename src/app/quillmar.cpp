#include "app/quillmar.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <iostream>

#include "app/dataset_table_model.h"
#include "app/drop_table_view.h"
#include "app/qt_text.h"
#include "app/user_dialogs.h"
#include "app/widget_style.h"
#include "core/datasets/csv_import.h"
#include "core/rules/kamoku_file.h"
#include "core/rules/kamoku_symbols.h"
#include "core/rules/keyword_files.h"
#include "core/table/display.h"
#include "core/text/unicode.h"

namespace torvane {

namespace {

const char* tone_colour(Tone tone) {
    switch (tone) {
        case Tone::Success:
            return "#d4edda";
        case Tone::Notice:
            return "#fff3cd";
        case Tone::Error:
            return "#f8d7da";
        case Tone::Unchanged:
            break;
    }
    return "#fff3cd";
}

// A full-width bar with a background colour and its items laid out left to right.
QWidget* make_bar(QWidget* parent, const QString& name, const char* background, int vertical_space,
                  QHBoxLayout** layout) {
    auto* bar = new QWidget(parent);
    bar->setObjectName(name);
    bar->setAutoFillBackground(true);
    bar->setStyleSheet(QStringLiteral("QWidget#%1 { background: %2; }")
                           .arg(name, QString::fromLatin1(background)));
    *layout = new QHBoxLayout(bar);
    (*layout)->setContentsMargins(5, vertical_space, 5, vertical_space);
    (*layout)->setSpacing(5);
    return bar;
}

// A read-only combo box about `characters` characters wide.
QComboBox* make_combo(QWidget* parent, const QString& name, int characters) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setEditable(false);
    combo->setMinimumWidth(combo->fontMetrics().averageCharWidth() * characters + 24);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return combo;
}

}  // namespace

Quillmar::Quillmar(QMainWindow* root_window, UserDialogs& dialogs, std::filesystem::path base_dir,
                   QObject* parent)
    : QObject(parent), root(root_window), dialogs_(dialogs) {
    root->setWindowTitle(QStringLiteral("Torvane"));
    root->resize(1200, 800);

    app_base_dir = std::move(base_dir);
    std::cout << "アプリケーションベースDIR: " << app_base_dir.string() << std::endl;

    transport = std::make_unique<CurlTransport>();

    setup_ui();
    setup_drag_drop();
    load_kamoku_symbols();
    rules.kamoku_data.clear();
    rules.shop_keywords = SHOP_KEYWORDS_DEFAULT;
    rules.payment_keywords = PAYMENT_KEYWORDS_DEFAULT;
    rules.income_keywords = INCOME_KEYWORDS_DEFAULT;
    load_kamoku_file();
    load_key_file();
    apply_shop_keywords();
    apply_totalling_keywords();
}

Quillmar::~Quillmar() = default;

// ---------------------------------------------------------------------------------------------
// Window

void Quillmar::setup_ui() {
    auto* central = new QWidget(root);
    central->setObjectName(QStringLiteral("central"));
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Menu bar: three cascades and two plain commands on the bar itself.
    QMenuBar* bar = root->menuBar();
    bar->clear();
    auto add_menu = [&](const QString& title) {
        QMenu* menu = bar->addMenu(title);
        menu->setTearOffEnabled(false);
        return menu;
    };
    auto add_action = [this](QMenu* menu, const QString& name, const QString& text, auto slot) {
        QAction* action = menu->addAction(text);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, slot);
    };
    QMenu* file_menu = add_menu(QStringLiteral("ファイル"));
    add_action(file_menu, QStringLiteral("openProjectAction"), QStringLiteral("プロジェクトを開く"),
               &Quillmar::open_project);
    add_action(file_menu, QStringLiteral("saveProjectAction"), QStringLiteral("プロジェクトを保存"),
               &Quillmar::save_project);
    QMenu* import_menu = add_menu(QStringLiteral("インポート"));
    add_action(import_menu, QStringLiteral("importCsvAction"),
               QStringLiteral("CSVファイルをインポート"), &Quillmar::import_csv);
    QMenu* export_menu = add_menu(QStringLiteral("エクスポート"));
    add_action(export_menu, QStringLiteral("exportSelectedAction"),
               QStringLiteral("選択列のCSVエクスポート"), &Quillmar::export_selected_columns_csv);
    add_action(export_menu, QStringLiteral("exportSheetAction"),
               QStringLiteral("現在のシートをエクスポート"), &Quillmar::export_current_csv);
    add_action(export_menu, QStringLiteral("exportSummaryAction"),
               QStringLiteral("科目別集計のエクスポート"), &Quillmar::export_kamoku_summary_csv);
    QAction* reload = bar->addAction(QStringLiteral("読み込み"));
    reload->setObjectName(QStringLiteral("reloadAction"));
    connect(reload, &QAction::triggered, this, &Quillmar::reload_definition_files);
    QAction* cleanup = bar->addAction(QStringLiteral("科目整頓"));
    cleanup->setObjectName(QStringLiteral("cleanupAction"));
    connect(cleanup, &QAction::triggered, this, &Quillmar::cleanup_kamoku_file);

    // Dataset toolbar.
    QHBoxLayout* row = nullptr;
    QWidget* dataset_bar = make_bar(central, QStringLiteral("datasetToolbar"), "#2c3e50", 10, &row);
    auto* dataset_label = new QLabel(QStringLiteral("データセット:"), dataset_bar);
    dataset_label->setStyleSheet(QStringLiteral("color: white;"));
    row->addWidget(dataset_label);
    dataset_combo = make_combo(dataset_bar, QStringLiteral("datasetCombo"), 30);
    connect(dataset_combo, &QComboBox::activated, this, [this](int) { on_dataset_change(); });
    row->addWidget(dataset_combo);
    struct ButtonSpec {
        const char* name;
        const char* text;
        const char* colour;
        void (Quillmar::*slot)();
    };
    const ButtonSpec dataset_buttons[] = {
        {"renameButton", "名前変更", "#3498db", &Quillmar::rename_dataset},
        {"deleteButton", "削除", "#e74c3c", &Quillmar::delete_dataset},
        {"sortDatasetsButton", "整頓", "#f39c12", &Quillmar::sort_datasets},
        {"showAllButton", "全て表示", "#16a085", &Quillmar::show_all_datasets},
    };
    for (const auto& spec : dataset_buttons) {
        QPushButton* button = make_colour_button(dataset_bar, QString::fromLatin1(spec.name),
                                                 QString::fromUtf8(spec.text), spec.colour, 4, 10);
        connect(button, &QPushButton::clicked, this, spec.slot);
        row->addWidget(button);
    }
    row->addStretch(1);
    column->addWidget(dataset_bar);

    // AI toolbar.
    QWidget* ai_bar = make_bar(central, QStringLiteral("aiToolbar"), "#ecf0f1", 10, &row);
    row->addWidget(new QLabel(QStringLiteral("AIモデル:"), ai_bar));
    ai_model = make_combo(ai_bar, QStringLiteral("aiModelCombo"), 20);
    ai_model->addItems({QStringLiteral("gemini-2.5-flash"), QStringLiteral("gemini-2.5-pro"),
                        QStringLiteral("gpt-5-nano")});
    ai_model->setCurrentIndex(-1);  // nothing chosen until the user picks a model
    row->addWidget(ai_model);
    QPushButton* ai_button = make_colour_button(ai_bar, QStringLiteral("aiClassifyButton"),
                                                QStringLiteral("未分類をAI分類"), "#e67e22", 4, 10);
    connect(ai_button, &QPushButton::clicked, this, &Quillmar::classify_unclassified_with_ai);
    row->addWidget(ai_button);
    row->addStretch(1);
    column->addWidget(ai_bar);

    // Status line.
    status_label = new QLabel(central);
    status_label->setObjectName(QStringLiteral("statusLabel"));
    status_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    status_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(status_label);
    set_status("CSVをドラッグ&ドロップするか、メニューからインポートしてください", Tone::Notice);

    // Column-selection bar; its check boxes scroll sideways when there are many columns.
    checkbox_frame = make_bar(central, QStringLiteral("checkboxFrame"), "#f0f0f0", 5, &row);
    auto* select_label = new QLabel(QStringLiteral("列選択:"), checkbox_frame);
    select_label->setFont(arial(9, true));
    row->addWidget(select_label);
    auto* scroller = new QScrollArea(checkbox_frame);
    scroller->setObjectName(QStringLiteral("checkboxScroller"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setStyleSheet(QStringLiteral("QScrollArea { background: #f0f0f0; }"));
    checkbox_container = new QWidget(scroller);
    checkbox_container->setObjectName(QStringLiteral("checkboxContainer"));
    checkbox_container->setStyleSheet(
        QStringLiteral("QWidget#checkboxContainer { background: #f0f0f0; }"));
    auto* boxes = new QHBoxLayout(checkbox_container);
    boxes->setContentsMargins(0, 0, 0, 0);
    boxes->setSpacing(0);
    boxes->addStretch(1);
    scroller->setWidget(checkbox_container);
    scroller->setFixedHeight(QFontMetrics(arial(8)).height() + 14);
    row->addWidget(scroller, 1);
    column->addWidget(checkbox_frame);

    // Table area.
    auto* table_area = new QWidget(central);
    auto* table_layout = new QVBoxLayout(table_area);
    table_layout->setContentsMargins(10, 10, 10, 10);
    tree = new DropTableView(table_area);
    tree->setObjectName(QStringLiteral("tree"));
    model = new DatasetTableModel(tree);
    tree->setModel(model);
    tree->setFont(arial(11));
    tree->horizontalHeader()->setFont(arial(10, true));
    tree->horizontalHeader()->setDefaultSectionSize(120);
    tree->horizontalHeader()->setMinimumSectionSize(50);
    tree->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    tree->horizontalHeader()->setHighlightSections(false);
    tree->verticalHeader()->setVisible(false);
    tree->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    tree->verticalHeader()->setDefaultSectionSize(30);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    tree->setWordWrap(false);
    // The row-number column may be as narrow as 50 pixels, the data columns no narrower than 80.
    connect(tree->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int section, int, int size) {
                if (section > 0 && size < 80) {
                    tree->horizontalHeader()->resizeSection(section, 80);
                }
            });
    connect(tree->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (section > 0) {
            sort_column(section - 1);
        }
    });
    table_layout->addWidget(tree);
    column->addWidget(table_area, 1);

    root->setCentralWidget(central);
}

void Quillmar::setup_drag_drop() {
    connect(tree, &DropTableView::files_dropped, this, &Quillmar::on_drop);
}

void Quillmar::set_status(const std::string& text) {
    set_status(text, Tone::Unchanged);
}

void Quillmar::set_status(const std::string& text, Tone tone) {
    if (tone != Tone::Unchanged) {
        tone_ = tone;
    }
    status_label->setText(qs(text));
    status_label->setStyleSheet(QStringLiteral("QLabel { background: %1; padding: 5px 10px; }")
                                    .arg(QString::fromLatin1(tone_colour(tone_))));
}

void Quillmar::set_status(const StatusUpdate& update) {
    set_status(update.text, update.tone);
}

QString Quillmar::status_text() const {
    return status_label->text();
}

// ---------------------------------------------------------------------------------------------
// Definition files

void Quillmar::load_kamoku_symbols() {
    KamokuSymbols loaded = torvane::load_kamoku_symbols(app_base_dir, std::cout, std::cerr);
    rules.symbols = std::move(loaded.symbols);
    rules.types = std::move(loaded.types);
}

void Quillmar::load_kamoku_file() {
    rules.kamoku_data = torvane::load_kamoku_file(app_base_dir, std::cout, std::cerr);
}

void Quillmar::load_key_file() {
    KeyFileResult result = torvane::load_key_file(app_base_dir, api_keys);
    api_keys = result.keys;
    if (result.error_box) {
        dialogs_.error(root, QStringLiteral("エラー"), qs(*result.error_box));
    }
    set_status(result.status);
}

void Quillmar::apply_shop_keywords() {
    ShopKeywordsResult result = load_shop_keywords(app_base_dir, std::cout);
    rules.shop_keywords = std::move(result.shop_keywords);
    if (result.error_box) {
        dialogs_.error(root, QStringLiteral("エラー"), qs(*result.error_box));
    }
    if (result.status) {
        set_status(*result.status);
    }
}

void Quillmar::apply_totalling_keywords() {
    TotallingKeywordsResult result = load_totalling_keywords(app_base_dir, std::cout);
    rules.payment_keywords = std::move(result.payment_keywords);
    rules.income_keywords = std::move(result.income_keywords);
    if (result.error_box) {
        dialogs_.error(root, QStringLiteral("エラー"), qs(*result.error_box));
    }
    if (result.status) {
        set_status(*result.status);
    }
}

void Quillmar::reload_definition_files() {
    std::cout << "定義ファイルを再読み込みします..." << std::endl;
    apply_shop_keywords();
    apply_totalling_keywords();
    load_kamoku_symbols();
    load_kamoku_file();
    set_status("定義ファイル (keywords, totalling, kamoku) を再読み込みしました", Tone::Success);
    if (current_dataset && !current_dataset->empty()) {
        render_table();
    }
}

void Quillmar::cleanup_kamoku_file() {
    // The rule-file tidy-up is not part of this version yet; the menu entry does nothing.
}

// ---------------------------------------------------------------------------------------------
// Datasets and import

const Dataset* Quillmar::current() const {
    if (!current_dataset || current_dataset->empty()) {
        return nullptr;
    }
    return datasets.find(*current_dataset);
}

void Quillmar::import_csv() {
    QString path =
        dialogs_.open_file(root, QStringLiteral("CSVファイルを選択"), qs(app_base_dir.string()),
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
        QString path = url.toLocalFile();
        if (!ends_with(to_lower(utf8(path)), ".csv")) {
            continue;
        }
        load_csv_file(path);
    }
}

void Quillmar::load_csv_file(const QString& path_text) {
    std::filesystem::path path(utf8(path_text));
    std::optional<ImportedTable> table;
    try {
        // Large statements take a moment to decode and parse: show that the window is busy.
        BusyCursor busy;
        table = import_csv_file(path);
    } catch (const std::exception& e) {
        dialogs_.error(root, QStringLiteral("エラー"),
                       QStringLiteral("CSVの読み込みに失敗: ") + qs(e.what()));
        return;
    }
    if (!table) {
        dialogs_.error(root, QStringLiteral("エラー"),
                       QStringLiteral("CSVファイルのエンコーディングを判定できませんでした"));
        return;
    }
    if (auto duplicate = find_duplicate_dataset(datasets, table->hash)) {
        bool add = dialogs_.question(
            root, QStringLiteral("重複検出"),
            QStringLiteral("このCSVは既に「%1」として読み込まれています。\nそれでも追加しますか？")
                .arg(qs(*duplicate)));
        if (!add) {
            set_status("重複のため読み込みをスキップしました: " + path.filename().string(),
                       Tone::Notice);
            return;
        }
    }
    std::string name = unique_dataset_name(datasets, file_stem(path));
    std::size_t rows = table->data.size();
    // The model reads the shown dataset's cells in place, and adding a dataset may move them.
    model->clear();
    datasets.set(name, Dataset{std::move(table->headers), std::move(table->data),
                               local_iso_timestamp(), std::move(table->hash)});
    update_dataset_combo();
    dataset_combo->setCurrentText(qs(name));
    current_dataset = name;
    try {
        render_table();
    } catch (const std::exception& e) {
        dialogs_.error(root, QStringLiteral("エラー"),
                       QStringLiteral("CSVの読み込みに失敗: ") + qs(e.what()));
        return;
    }
    set_status("「" + name + "」を読み込みました (" + std::to_string(rows) +
                   "行, encoding: " + table->encoding + ")",
               Tone::Success);
}

void Quillmar::update_dataset_combo() {
    QString shown = dataset_combo->currentText();
    QSignalBlocker block(dataset_combo);
    dataset_combo->clear();
    for (const auto& [name, dataset] : datasets) {
        dataset_combo->addItem(qs(name));
    }
    dataset_combo->setCurrentIndex(dataset_combo->findText(shown));
}

void Quillmar::on_dataset_change() {
    std::string name = utf8(dataset_combo->currentText());
    if (name.empty() || !datasets.contains(name)) {
        return;
    }
    current_dataset = name;
    sort_column_index = -1;
    render_table();
    set_status("「" + name + "」を表示中");
}

// ---------------------------------------------------------------------------------------------
// The table

void Quillmar::render_table() {
    const Dataset* dataset = current();
    if (dataset == nullptr) {
        return;
    }
    TableSnapshot snapshot = build_table(*dataset, rules);
    std::size_t rows = snapshot.rows();
    std::size_t classified = snapshot.classified;
    std::vector<std::string> columns = snapshot.columns;
    create_column_checkboxes(columns);
    model->set_snapshot(*dataset, std::move(snapshot), sort_column_index, sort_order);
    QHeaderView* header = tree->horizontalHeader();
    header->resizeSection(0, 50);
    for (int i = 1; i <= static_cast<int>(columns.size()); ++i) {
        header->resizeSection(i, 120);
    }
    set_status(render_status_text(*current_dataset, rows, classified));
}

void Quillmar::clear_table() {
    model->clear();
    create_column_checkboxes({});
}

void Quillmar::create_column_checkboxes(const std::vector<std::string>& columns) {
    for (QCheckBox* box : column_checkboxes) {
        delete box;
    }
    column_checkboxes.clear();
    auto* layout = static_cast<QHBoxLayout*>(checkbox_container->layout());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        auto* box = new QCheckBox(qs(columns[i]), checkbox_container);
        box->setObjectName(QStringLiteral("columnCheckbox%1").arg(i));
        box->setChecked(true);
        box->setFont(arial(8));
        box->setStyleSheet(QStringLiteral("QCheckBox { background: #f0f0f0; margin: 0 3px; }"));
        layout->insertWidget(static_cast<int>(i), box);
        column_checkboxes.push_back(box);
    }
}

std::vector<std::size_t> Quillmar::ticked_columns() const {
    std::vector<std::size_t> ticked;
    for (std::size_t i = 0; i < column_checkboxes.size(); ++i) {
        if (column_checkboxes[i]->isChecked()) {
            ticked.push_back(i);
        }
    }
    return ticked;
}

void Quillmar::sort_column(int /*display_index*/) {
    // Sorting by a heading click is not part of this version yet.
}

// ---------------------------------------------------------------------------------------------
// Not built yet: these menu entries and buttons are present and do nothing.

void Quillmar::open_project() {}
void Quillmar::save_project() {}
void Quillmar::rename_dataset() {}
void Quillmar::delete_dataset() {}
void Quillmar::sort_datasets() {}
void Quillmar::show_all_datasets() {}

}  // namespace torvane
