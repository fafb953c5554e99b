// The dataset commands, the overview with its merge, and project files, driven from the window's
// buttons and menu actions with scripted boxes.
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QTableView>
#include <chrono>
#include <cstdlib>
#include <tuple>

#include "app/dialogs/overview_dialog.h"
#include "app/dialogs/sort_datasets_dialog.h"
#include "app_fixture.h"
#include "core/clock.h"
#include "core/datasets/project_file.h"

namespace torvane::testing_support {
namespace {

std::vector<std::string> names(const Workspace& workspace) {
    return workspace.datasets.keys();
}

QStringList combo_items(QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) {
        items << box->itemText(i);
    }
    return items;
}

class DatasetsTest : public AppTest {
  protected:
    // Imports one statement per (name, data rows) in order.
    void import_all(const std::vector<std::pair<std::string, int>>& specs) {
        for (const auto& [name, rows] : specs) {
            std::string csv = "摘要,金額\n";
            for (int r = 0; r < rows; ++r) {
                csv += name + "店" + std::to_string(r) + "," + std::to_string(r) + "\n";
            }
            import_file(write(name + ".csv", csv));
        }
    }

    // Shows `name` as a person picks it in the selector.
    void pick(const char* name) {
        QComboBox* box = combo("datasetCombo");
        int index = box->findText(q(name));
        ASSERT_GE(index, 0) << name;
        box->setCurrentIndex(index);
        emit box->activated(index);
    }

    template <typename Dialog>
    Dialog* open_dialog(const char* button, const char* name) {
        click(button);
        auto* dialog = window->findChild<Dialog*>(QString::fromLatin1(name));
        EXPECT_NE(dialog, nullptr) << name;
        if (dialog != nullptr) {
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
            EXPECT_EQ(dialog->parentWidget(), window.get());
        }
        return dialog;
    }

    // Presses a dialog's button; a dialog that closes is gone once its deletion has run.
    static void press(QWidget* dialog, const char* button) {
        auto* widget = dialog->findChild<QPushButton*>(QString::fromLatin1(button));
        ASSERT_NE(widget, nullptr) << button;
        QTest::mouseClick(widget, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Clicks a row of the overview as a person would, with the given keys held.
    static void click_row(OverviewDialog* dialog, int row, Qt::KeyboardModifiers modifiers) {
        QRect cell = dialog->table()->visualRect(dialog->table()->model()->index(row, 0));
        QTest::mouseClick(dialog->table()->viewport(), Qt::LeftButton, modifiers, cell.center());
    }

    void sort_by(const char* key) {
        QPointer<SortDatasetsDialog> dialog =
            open_dialog<SortDatasetsDialog>("sortDatasetsButton", "sortDatasetsDialog");
        ASSERT_TRUE(dialog);
        dialog->findChild<QRadioButton*>(QStringLiteral("sortChoice_") + QString::fromLatin1(key))
            ->click();
        press(dialog, "applySortButton");
        EXPECT_TRUE(dialog.isNull());
    }
};

TEST_F(DatasetsTest, RenameMovesTheDatasetLastAndRefusesWhatItMust) {
    start();
    dialogs.expect("warning", "警告", "データセットが選択されていません");
    click("renameButton");

    import_all({{"A", 1}, {"B", 1}, {"C", 1}});
    pick("A");
    dialogs.answers.emplace_back(q("D"));
    click("renameButton");
    EXPECT_EQ(dialogs.last().title, q("名前変更"));
    EXPECT_EQ(dialogs.last().text, q("新しい名前を入力:"));
    EXPECT_EQ(names(app->workspace()), (std::vector<std::string>{"B", "C", "D"}));
    EXPECT_EQ(combo_items(combo("datasetCombo")), (QStringList{q("B"), q("C"), q("D")}));
    EXPECT_EQ(combo("datasetCombo")->currentText(), q("D"));
    EXPECT_EQ(app->workspace().current_dataset, "D");
    EXPECT_EQ(app->status_text(), q("名前を「D」に変更しました"));

    // Cancelled, empty or the same name: nothing, silently. A name in use: the error box.
    dialogs.answers.emplace_back(std::monostate{});
    dialogs.answers.emplace_back(QString());
    dialogs.answers.emplace_back(q("D"));
    dialogs.answers.emplace_back(q("B"));
    dialogs.expect("error", "エラー", "その名前は既に使用されています");
    for (int i = 0; i < 4; ++i) {
        click("renameButton");
    }
    EXPECT_EQ(names(app->workspace()), (std::vector<std::string>{"B", "C", "D"}));
    EXPECT_EQ(app->status_text(), q("名前を「D」に変更しました"));

    // Taken exactly as typed: spaces and a leading "_" are names too.
    dialogs.answers.emplace_back(q("  "));
    click("renameButton");
    EXPECT_EQ(app->workspace().current_dataset, "  ");
}

TEST_F(DatasetsTest, DeleteMakesTheFirstCurrentAndTheLastEmptiesTheTable) {
    start();
    dialogs.expect("warning", "警告", "データセットが選択されていません");
    click("deleteButton");

    import_all({{"A", 2}, {"B", 1}, {"C", 1}});
    pick("B");
    dialogs.answers.emplace_back(false);
    click("deleteButton");
    EXPECT_EQ(dialogs.last().kind, q("question"));
    EXPECT_EQ(dialogs.last().title, q("確認"));
    EXPECT_EQ(dialogs.last().text, q("「B」を削除しますか?"));
    EXPECT_EQ(names(app->workspace()).size(), 3u);

    dialogs.answers.emplace_back(true);
    click("deleteButton");
    EXPECT_EQ(names(app->workspace()), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(app->workspace().current_dataset, "A");
    EXPECT_EQ(combo("datasetCombo")->currentText(), q("A"));
    EXPECT_EQ(app->model().rowCount(), 2);
    EXPECT_EQ(app->status_text(), q("データセットを削除しました"));

    for (const char* name : {"A", "C"}) {
        (void)name;
        dialogs.answers.emplace_back(true);
        click("deleteButton");
    }
    EXPECT_TRUE(app->workspace().datasets.empty());
    EXPECT_FALSE(app->workspace().current_dataset);
    EXPECT_EQ(combo("datasetCombo")->currentText(), QString());
    EXPECT_EQ(combo("datasetCombo")->count(), 0);
    EXPECT_EQ(app->model().rowCount(), 0);
    EXPECT_TRUE(app->ticked_columns().empty());
    EXPECT_EQ(app->status_text(), q("データセットを削除しました"));
}

TEST_F(DatasetsTest, SortDialogLooksAsItShould) {
    start();
    dialogs.expect("information", "情報", "データセットがありません");
    click("sortDatasetsButton");
    EXPECT_EQ(window->findChild<SortDatasetsDialog*>(), nullptr);

    import_all({{"A", 1}});
    SortDatasetsDialog* dialog =
        open_dialog<SortDatasetsDialog>("sortDatasetsButton", "sortDatasetsDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), q("データセット整頓"));
    EXPECT_EQ(dialog->size(), QSize(400, 250));
    auto* label = dialog->findChild<QLabel*>(QStringLiteral("sortPromptLabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), q("整頓方法を選択してください:"));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->font().family(), q("Arial"));
    EXPECT_EQ(label->font().pointSize(), 10);
    EXPECT_TRUE(label->font().bold());
    QStringList radios;
    for (auto* radio : dialog->findChildren<QRadioButton*>()) {
        radios << radio->text() + (radio->isChecked() ? q("*") : QString());
    }
    EXPECT_EQ(radios, (QStringList{q("名前順（昇順 A→Z）*"), q("名前順（降順 Z→A）"),
                                   q("作成日時順（古い→新しい）"), q("作成日時順（新しい→古い）"),
                                   q("行数順（少ない→多い）"), q("行数順（多い→少ない）")}));
    for (auto [name, text, colour] : {std::tuple{"applySortButton", "適用", "#27ae60"},
                                      std::tuple{"cancelSortButton", "キャンセル", "#95a5a6"}}) {
        auto* button = dialog->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->text(), q(text));
        EXPECT_TRUE(button->styleSheet().contains(QString::fromLatin1(colour))) << name;
        EXPECT_TRUE(button->styleSheet().contains(q("color: white"))) << name;
    }
    // Cancel changes nothing.
    QPointer<SortDatasetsDialog> watched = dialog;
    const QString status = app->status_text();
    press(dialog, "cancelSortButton");
    EXPECT_TRUE(watched.isNull());
    EXPECT_EQ(app->status_text(), status);
}

TEST_F(DatasetsTest, SortsStablyInBothDirectionsAndKeepsTheCurrentDataset) {
    start();
    import_all({{"A", 5}, {"B", 3}, {"C", 5}});
    pick("B");
    const struct {
        const char* key;
        std::vector<std::string> order;
    } cases[] = {
        {"rows_desc", {"A", "C", "B"}},
        {"rows", {"B", "A", "C"}},
        {"name_desc", {"C", "B", "A"}},
        {"name", {"A", "B", "C"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        sort_by(c.key);
        EXPECT_EQ(names(app->workspace()), c.order);
        EXPECT_EQ(combo_items(combo("datasetCombo")).size(), 3);
        EXPECT_EQ(combo("datasetCombo")->itemText(0), q(c.order[0].c_str()));
        EXPECT_EQ(combo("datasetCombo")->currentText(), q("B"));
        EXPECT_EQ(app->workspace().current_dataset, "B");
        EXPECT_EQ(app->status_text(), q("データセットを整頓しました"));
        EXPECT_EQ(app->status_tone(), Tone::Success);
    }
}

TEST_F(DatasetsTest, NamesSortByCodePoints) {
    start();
    import_all({{"b", 1}, {"亜", 1}, {"ア", 1}, {"あ", 1}, {"B", 1}});
    sort_by("name");
    EXPECT_EQ(names(app->workspace()), (std::vector<std::string>{"B", "b", "あ", "ア", "亜"}));
}

const char* const ALPHA_1 = "利用日,10月 利用金額,利用店名\n1/5,1200,店A\n";
const char* const ALPHA_2 = "利用日,利用店名,11月 利用金額,備考\n2/3,店B,800,メモ,余り\n";

TEST_F(DatasetsTest, OverviewListsTheDatasetsAndMergesTheSelection) {
    start();
    dialogs.expect("information", "情報", "表示するデータセットがありません。");
    click("showAllButton");

    import_file(write("alpha_2.csv", ALPHA_2));
    import_file(write("alpha_1.csv", ALPHA_1));
    import_file(write("<b>x&y.csv", "a\n1\n2\n"));
    OverviewDialog* dialog = open_dialog<OverviewDialog>("showAllButton", "overviewDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), q("全データセットの概要"));
    EXPECT_EQ(dialog->size(), QSize(650, 450));
    auto* label = dialog->findChild<QLabel*>(QStringLiteral("overviewPromptLabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), q("統合したいデータセットを選択してください (Ctrl/Shiftで複数選択)"));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);

    QTableView* table = dialog->findChild<QTableView*>(QStringLiteral("overviewTable"));
    ASSERT_NE(table, nullptr);
    QAbstractItemModel* model = table->model();
    EXPECT_FALSE(table->verticalHeader()->isVisible());
    EXPECT_EQ(table->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(table->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(table->font().pointSize(), 11);
    EXPECT_EQ(table->verticalHeader()->defaultSectionSize(), 30);
    EXPECT_TRUE(table->horizontalHeader()->font().bold());
    const int widths[] = {200, 80, 80, 200};
    const char* headings[] = {"データセット名", "行数", "列数", "作成日時"};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(table->horizontalHeader()->sectionSize(c), widths[c]);
        EXPECT_EQ(model->headerData(c, Qt::Horizontal).toString(), q(headings[c]));
        auto alignment = model->index(0, c).data(Qt::TextAlignmentRole).value<Qt::Alignment>();
        EXPECT_EQ(alignment & Qt::AlignHorizontal_Mask,
                  (c == 1 || c == 2) ? Qt::AlignRight : Qt::AlignLeft);
    }
    // Name order; a name that looks like markup stays text.
    ASSERT_EQ(model->rowCount(), 3);
    auto row_text = [&](int r) {
        QStringList cells;
        for (int c = 0; c < 4; ++c) {
            cells << model->index(r, c).data().toString();
        }
        return cells;
    };
    EXPECT_EQ(row_text(0), (QStringList{q("<b>x&y"), q("2"), q("1"), q("2026-01-05 09:03:07")}));
    EXPECT_EQ(row_text(1), (QStringList{q("alpha_1"), q("1"), q("3"), q("2026-01-05 09:03:07")}));
    EXPECT_EQ(row_text(2), (QStringList{q("alpha_2"), q("1"), q("4"), q("2026-01-05 09:03:07")}));

    // Nothing selected: the warning over the dialog, which stays.
    dialogs.expect("warning", "警告", "データセットが選択されていません。");
    press(dialog, "mergeButton");
    EXPECT_EQ(dialogs.last().parent, dialog);
    ASSERT_TRUE(dialog->isVisible());

    // alpha_2 clicked first, then alpha_1 with Ctrl: merged in name order.
    click_row(dialog, 2, Qt::NoModifier);
    click_row(dialog, 1, Qt::ControlModifier);
    EXPECT_EQ(dialog->selected_names(), (std::vector<std::string>{"alpha_1", "alpha_2"}));
    QPointer<OverviewDialog> watched = dialog;
    press(dialog, "mergeButton");
    EXPECT_TRUE(watched.isNull());

    const Workspace& workspace = app->workspace();
    ASSERT_TRUE(workspace.datasets.contains("_統合ビュー"));
    const Dataset& merged = workspace.datasets.at("_統合ビュー");
    EXPECT_EQ(merged.headers, (Row{"ソースファイル", "利用日", "利用金額", "利用店名", "備考"}));
    EXPECT_EQ(merged.data, (std::vector<Row>{{"alpha_1", "1/5", "1200", "店A", ""},
                                             {"alpha_2", "2/3", "800", "店B", "メモ"}}));
    EXPECT_EQ(merged.created, CREATED);
    EXPECT_EQ(merged.hash, "");
    EXPECT_EQ(workspace.current_dataset, "_統合ビュー");
    EXPECT_EQ(combo("datasetCombo")->currentText(), q("_統合ビュー"));
    EXPECT_EQ(app->model().rowCount(), 2);
    EXPECT_EQ(app->status_text(), q("「_統合ビュー」を表示中 (2個のデータを統合)"));
    EXPECT_EQ(app->status_tone(), Tone::Success);

    // The merged view is not offered; a second merge replaces it in its place.
    dialog = open_dialog<OverviewDialog>("showAllButton", "overviewDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->table()->model()->rowCount(), 3);
    click_row(dialog, 1, Qt::NoModifier);
    press(dialog, "mergeButton");
    EXPECT_EQ(names(workspace),
              (std::vector<std::string>{"alpha_2", "alpha_1", "<b>x&y", "_統合ビュー"}));
    EXPECT_EQ(workspace.datasets.at("_統合ビュー").data.size(), 1u);
    EXPECT_EQ(app->status_text(), q("「_統合ビュー」を表示中 (1個のデータを統合)"));
}

TEST_F(DatasetsTest, DatasetsOfTwoCompaniesAreRefusedOverTheDialog) {
    start();
    import_file(write("alpha_1.csv", ALPHA_1));
    import_file(write("beta_1.csv", "x\n1\n"));
    OverviewDialog* dialog = open_dialog<OverviewDialog>("showAllButton", "overviewDialog");
    ASSERT_NE(dialog, nullptr);
    dialog->table()->selectAll();
    dialogs.expect("error", "エラー", "複数社の明細は同時に開けません。");
    press(dialog, "mergeButton");
    EXPECT_EQ(dialogs.last().parent, dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->selected_names().size(), 2u);
    EXPECT_FALSE(app->workspace().datasets.contains("_統合ビュー"));
    press(dialog, "closeOverviewButton");
    EXPECT_EQ(window->findChild<OverviewDialog*>(), nullptr);
}

// The import, project and export dialogs keep the filter names their users and scripts know.
TEST_F(DatasetsTest, FileDialogFiltersKeepTheirNames) {
    start();
    import_file(write("a.csv", "名前,値\nA,2\n"));
    const struct Case {
        const char* action;
        QStringList labels;
    } cases[] = {
        {"importCsvAction", {q("CSV files"), q("All files")}},
        {"openProjectAction", {q("Quillmar Project"), q("JSON files"), q("All files")}},
        {"saveProjectAction", {q("Quillmar Project"), q("JSON files"), q("All files")}},
        {"exportSheetAction", {q("CSV files"), q("All files")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        dialogs.answers.emplace_back(QString());  // cancelled
        trigger(c.action);
        QStringList labels;
        for (const FileFilter& filter : dialogs.last().filters) {
            labels << filter.label;
        }
        EXPECT_EQ(labels, c.labels);
    }
}

class ProjectTest : public DatasetsTest {
  protected:
    std::filesystem::path project = base / "年度.quillmar";
};

TEST_F(ProjectTest, SaveThenOpenGivesTheSameDatasets) {
    start();
    dialogs.answers.emplace_back(QString());
    trigger("saveProjectAction");  // cancelled: nothing
    EXPECT_EQ(window->windowTitle(), q("Torvane"));
    EXPECT_FALSE(app->workspace().project_file);

    import_all({{"A", 2}, {"B", 1}});
    import_file(write("c.csv", "摘要,備考\n\"改\n行\",\"<i>\"\"/\\\"\n"));
    pick("A");
    dialogs.answers.emplace_back(q("Z"));
    click("renameButton");
    dialogs.answers.emplace_back(QString::fromStdString(project.string()));
    trigger("saveProjectAction");
    const Box& save = dialogs.last();
    EXPECT_EQ(save.kind, q("save"));
    EXPECT_EQ(save.title, q("プロジェクトを保存"));
    EXPECT_EQ(save.text, QString::fromStdString(base.string()) + q("\n"));
    ASSERT_EQ(save.filters.size(), 3);
    EXPECT_EQ(save.filters[0].label + save.filters[0].patterns, q("Quillmar Project*.quillmar"));
    EXPECT_EQ(save.filters[1].label + save.filters[1].patterns, q("JSON files*.json"));
    EXPECT_EQ(save.filters[2].label + save.filters[2].patterns, q("All files*.*"));
    EXPECT_EQ(save.default_suffix, q(".quillmar"));
    const std::string saved = read(project);
    EXPECT_EQ(saved, project_json(app->workspace().datasets, CREATED));
    EXPECT_EQ(window->windowTitle(), q("Torvane - 年度.quillmar"));
    EXPECT_EQ(app->status_text(), q("プロジェクトを保存しました: 年度.quillmar"));
    EXPECT_EQ(app->status_tone(), Tone::Success);

    // The second save goes to the same file without a dialog.
    const std::size_t boxes = dialogs.boxes.size();
    std::filesystem::remove(project);
    trigger("saveProjectAction");
    EXPECT_EQ(dialogs.boxes.size(), boxes);
    EXPECT_EQ(read(project), saved);

    // A fresh window opens it: same names, order and records; the first is shown.
    const DatasetMap before = app->workspace().datasets;
    start();
    dialogs.answers.emplace_back(QString());
    trigger("openProjectAction");  // cancelled: nothing
    EXPECT_TRUE(app->workspace().datasets.empty());
    dialogs.answers.emplace_back(QString::fromStdString(project.string()));
    trigger("openProjectAction");
    const Box& open = dialogs.last();
    EXPECT_EQ(open.title, q("プロジェクトを開く"));
    EXPECT_EQ(open.text, QString::fromStdString(base.string()));
    EXPECT_EQ(open.filters.size(), 3);
    const Workspace& workspace = app->workspace();
    EXPECT_EQ(names(workspace), (std::vector<std::string>{"B", "c", "Z"}));
    EXPECT_EQ(project_json(workspace.datasets, "t"), project_json(before, "t"));
    EXPECT_EQ(workspace.current_dataset, "B");
    EXPECT_EQ(combo("datasetCombo")->currentText(), q("B"));
    EXPECT_EQ(app->model().rowCount(), 1);
    EXPECT_EQ(app->status_text(), q("プロジェクトを開きました: 年度.quillmar"));
    EXPECT_EQ(window->windowTitle(), q("Torvane - 年度.quillmar"));
    EXPECT_EQ(workspace.project_file, project);
}

TEST_F(ProjectTest, BadFilesLeaveEverythingAsItWas) {
    start();
    import_all({{"A", 1}});
    const std::string before = project_json(app->workspace().datasets, "t");
    const QString status = app->status_text();
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"not json", "{"},
        {"bom", "\xEF\xBB\xBF{}"},
        {"array", "[]"},
        {"datasets list", R"({"datasets": []})"},
        {"no data", R"({"datasets": {"x": {"headers": []}}})"},
        {"number cell", R"({"datasets": {"x": {"headers": [], "data": [[1]]}}})"},
        {"deep", std::string(100000, '[') + std::string(100000, ']')},
        {"bad utf-8", "{\"datasets\": {\"\xFF\": {\"headers\": [], \"data\": []}}}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto path = write("bad.quillmar", c.bytes);
        dialogs.expect("error", "エラー", "プロジェクトの読み込みに失敗: ", true);
        dialogs.answers.emplace_back(QString::fromStdString(path.string()));
        dialogs.answers.emplace_back(SaveAnswer::Discard);  // the import is unsaved
        trigger("openProjectAction");
        EXPECT_TRUE(dialogs.all_expected_shown());
        EXPECT_EQ(project_json(app->workspace().datasets, "t"), before);
        EXPECT_EQ(app->workspace().current_dataset, "A");
        EXPECT_FALSE(app->workspace().project_file);
        EXPECT_EQ(app->status_text(), status);
        EXPECT_EQ(window->windowTitle(), q("*Torvane"));  // the import is still unsaved
    }

    // A save that cannot be written: the box, and the status as it was.
    std::filesystem::create_directory(base / "folder.quillmar");
    dialogs.answers.emplace_back(QString::fromStdString((base / "folder.quillmar").string()));
    dialogs.expect("error", "エラー", "プロジェクトの保存に失敗: ", true);
    trigger("saveProjectAction");
    EXPECT_EQ(app->status_text(), status);
    EXPECT_EQ(window->windowTitle(), q("Torvane - *folder.quillmar"));
}

TEST_F(ProjectTest, OpeningAProjectWithoutDatasetsClearsTheTable) {
    start();
    import_all({{"A", 2}});
    auto path = write("empty.json", R"({"version": "1.4-keywords"})");
    dialogs.answers.emplace_back(QString::fromStdString(path.string()));
    dialogs.answers.emplace_back(SaveAnswer::Discard);  // the import is unsaved
    trigger("openProjectAction");
    EXPECT_TRUE(app->workspace().datasets.empty());
    EXPECT_FALSE(app->workspace().current_dataset);
    EXPECT_EQ(combo("datasetCombo")->currentText(), QString());
    EXPECT_EQ(combo("datasetCombo")->count(), 0);
    EXPECT_EQ(app->model().rowCount(), 0);
    EXPECT_EQ(app->status_text(), q("プロジェクトを開きました: empty.json"));
    EXPECT_EQ(app->status_tone(), Tone::Success);
}

TEST_F(ProjectTest, TheBatchToolsProjectOpensInTheWindow) {
    auto a = write("alpha_1.csv", ALPHA_1);
    auto b = write("alpha_2.csv", ALPHA_2);
    std::string command = std::string("SOURCE_DATE_EPOCH=1736040000 '") + TORVANE_CLI +
                          "' --base '" + base.string() + "' project '" + a.string() + "' '" +
                          b.string() + "' -o '" + project.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    start();
    dialogs.answers.emplace_back(QString::fromStdString(project.string()));
    trigger("openProjectAction");
    EXPECT_EQ(names(app->workspace()), (std::vector<std::string>{"alpha_1", "alpha_2"}));
    EXPECT_EQ(app->workspace().datasets.at("alpha_2").data,
              (std::vector<Row>{{"2/3", "店B", "800", "メモ", "余り"}}));
    EXPECT_EQ(app->workspace().datasets.at("alpha_1").hash.size(), 32u);
    EXPECT_EQ(app->model().rowCount(), 1);
    // A later import of the same statement is found to be a duplicate.
    dialogs.answers.emplace_back(QString::fromStdString(a.string()));
    dialogs.answers.emplace_back(false);
    trigger("importCsvAction");
    EXPECT_EQ(dialogs.last().title, q("重複検出"));
}

TEST_F(ProjectTest, TheBatchToolsProjectOfTheExampleStatementsOpensAsTheirImport) {
    const std::filesystem::path examples = std::filesystem::path(TORVANE_SOURCE_DIR) / "examples";
    const auto bank = examples / "bank_2026-01.csv";
    const auto card = examples / "card_2026-01.csv";
    std::string command = std::string("SOURCE_DATE_EPOCH=1736040000 '") + TORVANE_CLI +
                          "' --base '" + base.string() + "' project '" + bank.string() + "' '" +
                          card.string() + "' -o '" + project.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    start();
    import_file(bank);
    import_file(card);
    const DatasetMap imported = app->workspace().datasets;
    ASSERT_EQ(imported.size(), 2u);

    start();
    dialogs.answers.emplace_back(QString::fromStdString(project.string()));
    trigger("openProjectAction");
    EXPECT_EQ(app->status_text(), q("プロジェクトを開きました: 年度.quillmar"));
    const DatasetMap& opened = app->workspace().datasets;
    ASSERT_EQ(opened.keys(), imported.keys());
    const std::string at = local_iso_timestamp(TimePoint{std::chrono::seconds{1736040000}});
    for (const auto& [name, dataset] : imported) {
        SCOPED_TRACE(name);
        EXPECT_EQ(opened.at(name).headers, dataset.headers);
        EXPECT_EQ(opened.at(name).data, dataset.data);
        EXPECT_EQ(opened.at(name).hash, dataset.hash);
        EXPECT_EQ(opened.at(name).created, at);
    }
    EXPECT_EQ(app->workspace().current_dataset, "bank_2026-01");
    EXPECT_EQ(app->model().rowCount(), static_cast<int>(imported.at("bank_2026-01").data.size()));
}

}  // namespace
}  // namespace torvane::testing_support
