// The 編集 menu's undo and redo over every command that changes the datasets or the rule file,
// the modified state in the title, and the question about unsaved work when the window closes.
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>
#include <QUndoStack>

#include "app/dialogs/overview_dialog.h"
#include "app/dialogs/sort_datasets_dialog.h"
#include "app/history_steps.h"
#include "app_fixture.h"
#include "core/datasets/project_file.h"

namespace torvane::testing_support {
namespace {

// Everything undo and redo bring back. (The project file is where the last save went, which no
// undo changes, except that of an open.)
struct Picture {
    std::vector<std::string> names;
    std::vector<std::vector<Row>> rows;
    std::vector<Row> headers;
    std::optional<std::string> current;
    long sort_column_index = -1;
    std::string sort_order;
    bool operator==(const Picture&) const = default;
};

void PrintTo(const Picture& p, std::ostream* out) {
    for (std::size_t i = 0; i < p.names.size(); ++i) {
        *out << p.names[i] << ":";
        for (const Row& row : p.rows[i]) {
            *out << " [";
            for (const auto& cell : row) {
                *out << cell << ",";
            }
            *out << "]";
        }
        *out << "; ";
    }
    *out << "current " << p.current.value_or("-") << " sort " << p.sort_column_index << " "
         << p.sort_order;
}

class HistoryTest : public AppTest {
  protected:
    Quillmar& start_active() {
        start();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return *app;
    }

    Picture picture() const {
        Picture p;
        const Workspace& w = app->workspace();
        for (const auto& [name, record] : w.datasets) {
            p.names.push_back(name);
            p.rows.push_back(record.data.to_rows());
            p.headers.push_back(record.headers);
        }
        p.current = w.current_dataset;
        p.sort_column_index = w.sort_column_index;
        p.sort_order = w.sort_order;
        return p;
    }

    QTableView* tree() const { return find<QTableView>("tree"); }

    void click_heading(int section) {
        QHeaderView* header = tree()->horizontalHeader();
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                   header->height() / 2));
        settle();
    }

    // Opens the cell's editor and types `text` over what it holds, without storing it.
    QLineEdit* type_into_cell(int row, int section, const char* text) {
        QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, {},
                           tree()->visualRect(app->model().index(row, section)).center());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QLineEdit* box = nullptr;
        for (auto* candidate : tree()->viewport()->findChildren<QLineEdit*>()) {
            if (candidate->isVisible()) {
                box = candidate;
            }
        }
        EXPECT_NE(box, nullptr);
        if (box != nullptr) {
            box->selectAll();
            QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, q(text), Qt::NoModifier);
        }
        return box;
    }

    void edit_cell(int row, int section, const char* text) {
        QLineEdit* box = type_into_cell(row, section, text);
        ASSERT_NE(box, nullptr);
        QTest::keyClick(box, Qt::Key_Return);
    }

    template <typename Dialog>
    Dialog* open_dialog(const char* button, const char* name) {
        click(button);
        auto* dialog = window->findChild<Dialog*>(QString::fromLatin1(name));
        EXPECT_NE(dialog, nullptr) << name;
        return dialog;
    }

    static void press(QWidget* dialog, const char* button) {
        auto* widget = dialog->findChild<QPushButton*>(QString::fromLatin1(button));
        ASSERT_NE(widget, nullptr) << button;
        QTest::mouseClick(widget, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QAction* action(const char* name) const { return find<QAction>(name); }
};

// Each command's step, undone one by one back to the start and redone to the end, gives back
// exactly what the window had after each command; the status names the step.
TEST_F(HistoryTest, EveryCommandIsUndoneAndRedoneThroughTheEditMenu) {
    start_active();
    EXPECT_FALSE(action("undoAction")->isEnabled());
    EXPECT_FALSE(action("redoAction")->isEnabled());
    EXPECT_EQ(action("undoAction")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_EQ(action("redoAction")->shortcuts(),
              (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
                                   QKeySequence(Qt::CTRL | Qt::Key_Y)}));

    std::vector<Picture> pictures{picture()};
    std::vector<QString> steps;
    auto done = [&](const char* step) {
        pictures.push_back(picture());
        steps.push_back(q(step));
        ASSERT_NE(pictures.back(), pictures[pictures.size() - 2]) << step;
    };

    import_file(write("card_1.csv", "名前,値\nC,1\nA,3\nB,2\n"));
    done("インポート");
    import_file(write("card_2.csv", "名前,値\nX,5\nY,4\n"));
    done("インポート");
    click_heading(3);  // 値, ascending
    done("並べ替え");
    edit_cell(0, 2, "Z");
    done("セルの編集");
    dialogs.answers.emplace_back(q("card_3"));
    click("renameButton");
    done("名前変更");
    {
        QPointer<SortDatasetsDialog> dialog =
            open_dialog<SortDatasetsDialog>("sortDatasetsButton", "sortDatasetsDialog");
        ASSERT_TRUE(dialog);
        dialog->findChild<QRadioButton*>(QStringLiteral("sortChoice_name_desc"))->click();
        press(dialog, "applySortButton");
    }
    done("データセット整頓");
    {
        OverviewDialog* dialog = open_dialog<OverviewDialog>("showAllButton", "overviewDialog");
        ASSERT_NE(dialog, nullptr);
        dialog->table()->selectAll();
        press(dialog, "mergeButton");
    }
    done("統合表示");
    dialogs.answers.emplace_back(QString::fromStdString((base / "p.json").string()));
    trigger("saveProjectAction");
    dialogs.answers.emplace_back(true);
    click("deleteButton");
    done("削除");
    dialogs.answers.emplace_back(QString::fromStdString((base / "p.json").string()));
    dialogs.answers.emplace_back(SaveAnswer::Discard);  // the deletion is not saved
    trigger("openProjectAction");
    done("プロジェクトを開く");

    for (std::size_t i = steps.size(); i-- > 0;) {
        SCOPED_TRACE(steps[i].toStdString());
        trigger("undoAction");
        if (i + 1 == steps.size()) {
            // Back to the datasets before the open, which were saved to p.json but changed since.
            EXPECT_EQ(app->workspace().project_file, base / "p.json");
            EXPECT_TRUE(app->modified());
        }
        EXPECT_EQ(picture(), pictures[i]);
        EXPECT_EQ(app->status_text(), q("元に戻しました: ") + steps[i]);
        EXPECT_EQ(app->status_tone(), Tone::Notice);
        // The selector offers what the map holds and shows the current dataset.
        QComboBox* selector = combo("datasetCombo");
        ASSERT_EQ(static_cast<std::size_t>(selector->count()), pictures[i].names.size());
        EXPECT_EQ(selector->currentText(), q(pictures[i].current.value_or("").c_str()));
    }
    EXPECT_FALSE(action("undoAction")->isEnabled());
    EXPECT_EQ(app->model().rowCount(), 0);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(steps[i].toStdString());
        trigger("redoAction");
        EXPECT_EQ(picture(), pictures[i + 1]);
        EXPECT_EQ(app->status_text(), q("やり直しました: ") + steps[i]);
    }
    EXPECT_FALSE(action("redoAction")->isEnabled());
    // The table shows what the last step left: the reopened project's first dataset.
    ASSERT_TRUE(app->workspace().current());
    EXPECT_EQ(static_cast<std::size_t>(app->model().rowCount()),
              app->workspace().current()->data.size());
}

// The sort's step keeps the order, not the rows, and gives back the rows as they were, edited
// rows included.
TEST_F(HistoryTest, UndoOfASortAfterAnEditGivesBackTheRowsAndTheMarker) {
    start_active();
    import_file(write("v.csv", "名前,値\nA,2\nB,1\nC,3\n"));
    edit_cell(2, 2, "D");
    const Picture edited = picture();
    click_heading(3);
    click_heading(3);  // descending
    EXPECT_EQ(app->workspace().datasets.at("v").data.to_rows(),
              (std::vector<Row>{{"D", "3"}, {"A", "2"}, {"B", "1"}}));
    trigger("undoAction");
    EXPECT_EQ(app->workspace().sort_order, "asc");
    EXPECT_EQ(app->workspace().datasets.at("v").data.to_rows(),
              (std::vector<Row>{{"B", "1"}, {"A", "2"}, {"D", "3"}}));
    EXPECT_EQ(app->model().headerData(3, Qt::Horizontal).toString(), q("値 ▲"));
    trigger("undoAction");
    EXPECT_EQ(picture(), edited);
    trigger("undoAction");
    EXPECT_EQ(app->workspace().datasets.at("v").data.to_rows(),
              (std::vector<Row>{{"A", "2"}, {"B", "1"}, {"C", "3"}}));
    // A new command after an undo drops the steps that could have been redone.
    edit_cell(0, 2, "E");
    EXPECT_FALSE(action("redoAction")->isEnabled());
}

// Past its budget the history gives up its oldest steps from before the last save: what they
// hold is freed, undo stops at the first one given up, and the datasets keep every change.
TEST_F(HistoryTest, PastItsBudgetTheOldestStepsAreForgottenAndUndoStopsThere) {
    history_budget = 0;  // nothing but the newest step is kept
    start_active();
    import_file(write("v.csv", "名前,値\nA,2\nB,1\n"));
    edit_cell(0, 2, "X");
    dialogs.answers.emplace_back(QString::fromStdString((base / "p.json").string()));
    trigger("saveProjectAction");
    edit_cell(1, 2, "Y");
    EXPECT_TRUE(action("undoAction")->isEnabled());
    trigger("undoAction");
    EXPECT_EQ(app->workspace().datasets.at("v").data.to_rows(),
              (std::vector<Row>{{"X", "2"}, {"B", "1"}}));
    EXPECT_FALSE(action("undoAction")->isEnabled());
    EXPECT_FALSE(app->modified());  // back at the save
    trigger("redoAction");
    EXPECT_EQ(app->workspace().datasets.at("v").data.to_rows(),
              (std::vector<Row>{{"X", "2"}, {"Y", "1"}}));
    EXPECT_TRUE(app->modified());
}

// Without a save, past the budget: a deleted dataset stays undoable whatever comes after it, as
// the deletion's step is the only way back to it (its rows wait in a temporary file).
TEST_F(HistoryTest, PastItsBudgetADeletedDatasetSinceTheLastSaveStaysUndoable) {
    history_budget = 0;
    start_active();
    std::string rows = "名前,値\n";
    for (int i = 0; i < 2000; ++i) {
        rows += "店" + std::string(60, 'x') + "," + std::to_string(i) + "\n";
    }
    import_file(write("big.csv", rows));
    import_file(write("v.csv", "名前,値\nA,2\n"));
    const std::vector<Row> big = app->workspace().datasets.at("big").data.to_rows();
    dialogs.answers.emplace_back(true);
    click("deleteButton");  // v; big becomes current
    dialogs.answers.emplace_back(true);
    click("deleteButton");  // big
    ASSERT_TRUE(app->workspace().datasets.empty());
    import_file(write("w.csv", "名前,値\nW,1\n"));
    edit_cell(0, 2, "Z");
    for (int i = 0; i < 3; ++i) {
        trigger("undoAction");  // the edit, the import, the deletion
    }
    ASSERT_TRUE(app->workspace().datasets.contains("big"));
    EXPECT_EQ(app->workspace().datasets.at("big").data.to_rows(), big);
    EXPECT_EQ(app->status_text(), q("元に戻しました: 削除"));
    EXPECT_TRUE(action("undoAction")->isEnabled());
}

// The budget counts what the steps hold: deleted datasets from before the last save past it are
// given up oldest first, the newest always kept, and the bytes they held are freed.
TEST(HistoryBudget, OldestStepsGoFirstAndTheNewestStays) {
    Workspace workspace;
    auto deleted = [](std::size_t rows) {
        Dataset record;
        record.headers = {"名前"};
        for (std::size_t i = 0; i < rows; ++i) {
            record.data.push_back(Row{std::string(100, 'a')});
        }
        return record;
    };
    QUndoStack history;
    std::vector<const HistoryStep*> steps;
    const std::size_t one =
        EntrySwapStep(q("削除"), workspace, "d", 0, deleted(10000), {}).held_bytes();
    ASSERT_GT(one, 1'000'000u);
    const std::size_t budget = 2 * one + 3 * HISTORY_STEP_COST + one / 2;
    for (int i = 0; i < 4; ++i) {
        auto* step =
            new EntrySwapStep(q("削除"), workspace, "d" + std::to_string(i), 0, deleted(10000), {});
        history.push(step);
        history.setClean();  // saved: the steps before may be forgotten
        steps.push_back(step);
        keep_history_within(history, budget);
        EXPECT_LE(history_bytes(history), budget);
    }
    EXPECT_TRUE(steps[0]->forgotten());
    EXPECT_TRUE(steps[1]->forgotten());
    EXPECT_EQ(steps[1]->held_bytes(), 0u);
    EXPECT_FALSE(steps[2]->forgotten());
    EXPECT_FALSE(steps[3]->forgotten());
    // One step alone past the budget is still kept: the last command can always be undone.
    keep_history_within(history, 0);
    EXPECT_TRUE(steps[2]->forgotten());
    EXPECT_FALSE(steps[3]->forgotten());
    EXPECT_EQ(history_bytes(history), 4 * HISTORY_STEP_COST + steps[3]->held_bytes());
}

// The rule file's steps write back the bytes it had, and refuse when it changed since.
TEST_F(HistoryTest, TheTidyUpIsUndoneByItsBytesUnlessTheFileChangedSince) {
    const std::string rules = "[食費=そば処,コンビニ]\n[交通費=バス]\n";
    write("kamoku.txt", rules);
    start_active();
    dialogs.answers.emplace_back(true);
    dialogs.expect("information", "成功", "", true);
    trigger("cleanupAction");
    ASSERT_TRUE(dialogs.all_expected_shown());
    const std::string tidied = read(base / "kamoku.txt");
    ASSERT_NE(tidied, rules);

    trigger("undoAction");
    EXPECT_EQ(read(base / "kamoku.txt"), rules);
    EXPECT_EQ(app->status_text(), q("元に戻しました: 科目整頓"));
    EXPECT_FALSE(app->modified());  // the rule file is no part of a project
    trigger("redoAction");
    EXPECT_EQ(read(base / "kamoku.txt"), tidied);

    // Another program (or a hand) changes the file: neither way writes over it. The refusal
    // asks whether to take the step out of the history; no keeps it, to try again.
    import_file(write("a.csv", "名前,値\nA,2\n"));
    trigger("undoAction");  // the import
    ASSERT_TRUE(app->workspace().datasets.empty());
    const std::string changed = tidied + "[雑費=文具]\n";
    write("kamoku.txt", changed);
    const QString refusal =
        q("kamoku.txtはこの操作の後に変更されているため、元に戻せません\n"
          "kamoku.txtは今のまま、この操作を履歴から外しますか？");
    dialogs.answers.emplace_back(false);
    trigger("undoAction");
    ASSERT_EQ(dialogs.last().kind, q("question"));
    EXPECT_EQ(dialogs.last().title, q("エラー"));
    EXPECT_EQ(dialogs.last().text, refusal);
    EXPECT_EQ(read(base / "kamoku.txt"), changed);
    EXPECT_TRUE(action("undoAction")->isEnabled());  // still there, to try again

    // Yes: the step leaves the history, the file stays as it is, and the next Ctrl+Z reaches
    // the steps before it.
    dialogs.answers.emplace_back(true);
    trigger("undoAction");
    EXPECT_EQ(dialogs.last().text, refusal);
    EXPECT_EQ(app->status_text(), q("履歴から外しました: 科目整頓"));
    EXPECT_EQ(read(base / "kamoku.txt"), changed);
    // Redo passes over it too, to the import undone before.
    trigger("redoAction");
    EXPECT_EQ(app->status_text(), q("やり直しました: インポート"));
    EXPECT_EQ(app->workspace().datasets.keys(), (std::vector<std::string>{"a"}));
    trigger("undoAction");
    EXPECT_TRUE(app->workspace().datasets.empty());
    EXPECT_FALSE(action("undoAction")->isEnabled());
    EXPECT_EQ(read(base / "kamoku.txt"), changed);

    // Under a real display: the question as a person sees it.
    if (const char* dir = std::getenv("TORVANE_SCREENSHOT_DIR")) {
        const QString shot = QString::fromUtf8(dir) + QStringLiteral("/drop_step_question.png");
        window->move(0, 0);
        QtUserDialogs real;
        QTimer::singleShot(0, [&] {
            QCoreApplication::processEvents();
            QTest::qWait(300);
            QProcess::execute(QStringLiteral("import"),
                              {QStringLiteral("-window"), QStringLiteral("root"), shot});
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                box->button(QMessageBox::No) ? box->button(QMessageBox::No)->click()
                                             : box->reject();
            }
        });
        EXPECT_FALSE(real.question(window.get(), q("エラー"), refusal));
    }
}

// The title marks unsaved work before the project's name and clears it at save and undo.
TEST_F(HistoryTest, TheTitleShowsUnsavedWork) {
    start_active();
    EXPECT_EQ(window->windowTitle(), q("Torvane"));
    import_file(write("a.csv", "名前,値\nA,2\n"));
    EXPECT_TRUE(app->modified());
    EXPECT_EQ(window->windowTitle(), q("*Torvane"));
    dialogs.answers.emplace_back(QString::fromStdString((base / "p.json").string()));
    trigger("saveProjectAction");
    EXPECT_FALSE(app->modified());
    EXPECT_EQ(window->windowTitle(), q("Torvane - p.json"));
    edit_cell(0, 2, "B");
    EXPECT_EQ(window->windowTitle(), q("Torvane - *p.json"));
    trigger("undoAction");
    EXPECT_EQ(window->windowTitle(), q("Torvane - p.json"));
    trigger("undoAction");  // before the save: unsaved again
    EXPECT_EQ(window->windowTitle(), q("Torvane - *p.json"));

    // Under a real display: the 編集 menu and the real save question, as a person sees them.
    if (const char* dir = std::getenv("TORVANE_SCREENSHOT_DIR")) {
        const QString folder = QString::fromUtf8(dir);
        auto shoot = [&folder](const char* name) {
            QCoreApplication::processEvents();
            QTest::qWait(300);
            QProcess::execute(QStringLiteral("import"),
                              {QStringLiteral("-window"), QStringLiteral("root"),
                               folder + QLatin1Char('/') + QString::fromLatin1(name)});
        };
        window->move(0, 0);
        QMenu* edit = window->menuBar()->actions().at(1)->menu();
        edit->popup(window->mapToGlobal(
            window->menuBar()->actionGeometry(window->menuBar()->actions().at(1)).bottomLeft()));
        shoot("edit_menu.png");
        edit->close();
        QtUserDialogs real;
        QTimer::singleShot(0, [&] {
            shoot("save_question.png");
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                box->button(QMessageBox::Cancel) ? box->button(QMessageBox::Cancel)->click()
                                                 : box->reject();
            }
        });
        EXPECT_EQ(real.save_question(window.get(), q("確認"),
                                     q("変更が保存されていません。保存しますか？")),
                  SaveAnswer::Cancel);
    }
}

// Closing with unsaved work asks; each answer does what it says. The close button and Ctrl+Q
// (ファイル > 終了) both ask.
TEST_F(HistoryTest, ClosingWithUnsavedWorkAsksToSave) {
    const struct Case {
        const char* name;
        SaveAnswer answer;
        const char* save_to;  // the save dialog's answer, for 保存
        bool closes;
        bool saved;
    } cases[] = {
        {"cancel", SaveAnswer::Cancel, nullptr, false, false},
        {"discard", SaveAnswer::Discard, nullptr, true, false},
        {"save", SaveAnswer::Save, "s.json", true, true},
        {"save, dialog cancelled", SaveAnswer::Save, "", false, false},
    };
    for (bool by_shortcut : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (by_shortcut ? " / Ctrl+Q" : " / close"));
            std::filesystem::remove(base / "s.json");
            start_active();
            import_file(write("a.csv", "名前,値\nA,2\n"));
            dialogs.answers.emplace_back(c.answer);
            if (c.save_to != nullptr) {
                dialogs.answers.emplace_back(
                    *c.save_to ? QString::fromStdString((base / c.save_to).string()) : QString());
            }
            if (by_shortcut) {
                QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
            } else {
                window->close();
            }
            // A save runs on a worker; the window closes once it has ended.
            settle();
            if (c.closes) {
                EXPECT_TRUE(QTest::qWaitFor([this] { return !window->isVisible(); }, 5000));
            } else {
                QTest::qWait(20);
            }
            const Box& asked = dialogs.boxes.at(dialogs.boxes.size() - (c.save_to ? 2 : 1));
            EXPECT_EQ(asked.kind, q("save question"));
            EXPECT_EQ(asked.title, q("確認"));
            EXPECT_EQ(asked.text, q("変更が保存されていません。保存しますか？"));
            EXPECT_EQ(asked.parent, window.get());
            EXPECT_EQ(window->isVisible(), !c.closes);
            EXPECT_EQ(std::filesystem::exists(base / "s.json"), c.saved);
        }
    }
    // Nothing unsaved: no question.
    start_active();
    const std::size_t boxes = dialogs.boxes.size();
    trigger("quitAction");
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(dialogs.boxes.size(), boxes);
}

// Opening a project puts its datasets in place of the open ones: with unsaved work it asks first,
// as closing does, once the file is chosen; each answer does what it says.
TEST_F(HistoryTest, OpeningAProjectWithUnsavedWorkAsksToSave) {
    // A project to open, saved by an earlier run.
    start_active();
    import_file(write("x.csv", "名前,値\nX,1\n"));
    const QString project = QString::fromStdString((base / "p.json").string());
    dialogs.answers.emplace_back(project);
    trigger("saveProjectAction");
    const struct Case {
        const char* name;
        std::optional<SaveAnswer> answer;  // none: nothing unsaved, nothing asked
        const char* save_to;               // the save dialog's answer, for 保存
        bool opens;
        bool saved;
    } cases[] = {
        {"cancel", SaveAnswer::Cancel, nullptr, false, false},
        {"discard", SaveAnswer::Discard, nullptr, true, false},
        {"save", SaveAnswer::Save, "s.json", true, true},
        {"save, dialog cancelled", SaveAnswer::Save, "", false, false},
        {"nothing unsaved", std::nullopt, nullptr, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(base / "s.json");
        start_active();
        if (c.answer) {
            import_file(write("a.csv", "名前,値\nA,2\n"));
        }
        const std::vector<std::string> before = app->workspace().datasets.keys();
        const std::size_t boxes = dialogs.boxes.size();
        dialogs.answers.emplace_back(project);
        if (c.answer) {
            dialogs.answers.emplace_back(*c.answer);
        }
        if (c.save_to != nullptr) {
            dialogs.answers.emplace_back(
                *c.save_to ? QString::fromStdString((base / c.save_to).string()) : QString());
        }
        trigger("openProjectAction");
        settle();
        ASSERT_GT(dialogs.boxes.size(), boxes);
        EXPECT_EQ(dialogs.boxes[boxes].kind, q("open"));
        if (c.answer) {
            ASSERT_GT(dialogs.boxes.size(), boxes + 1);
            const Box& asked = dialogs.boxes[boxes + 1];
            EXPECT_EQ(asked.kind, q("save question"));
            EXPECT_EQ(asked.title, q("確認"));
            EXPECT_EQ(asked.text, q("変更が保存されていません。保存しますか？"));
            EXPECT_EQ(asked.parent, window.get());
        } else {
            EXPECT_EQ(dialogs.boxes.size(), boxes + 1);
        }
        EXPECT_EQ(app->workspace().datasets.keys(),
                  c.opens ? std::vector<std::string>{"x"} : before);
        EXPECT_EQ(std::filesystem::exists(base / "s.json"), c.saved);
        if (c.saved) {
            // The work saved before the open is the work that was there.
            EXPECT_EQ(load_project_file(base / "s.json").keys(), before);
        }
        EXPECT_EQ(app->modified(), !c.opens);
    }
}

// Text typed into a cell and not yet stored is work: closing, Ctrl+Q and opening a project store
// it first, so that it counts as unsaved and is asked about.
TEST_F(HistoryTest, AnOpenCellEditorIsStoredBeforeUnsavedWorkIsAskedAbout) {
    enum class Way { CloseButton, CtrlQ, OpenProject };
    for (Way way : {Way::CloseButton, Way::CtrlQ, Way::OpenProject}) {
        SCOPED_TRACE(static_cast<int>(way));
        start_active();
        import_file(write("a.csv", "名前,値\nA,2\n"));
        dialogs.answers.emplace_back(QString::fromStdString((base / "p.json").string()));
        trigger("saveProjectAction");
        ASSERT_FALSE(app->modified());
        ASSERT_NE(type_into_cell(0, 2, "B"), nullptr);
        ASSERT_FALSE(app->modified());  // typed, not stored
        if (way == Way::OpenProject) {
            dialogs.answers.emplace_back(QString::fromStdString((base / "p.json").string()));
        }
        dialogs.answers.emplace_back(SaveAnswer::Cancel);
        switch (way) {
            case Way::CloseButton:
                window->close();
                break;
            case Way::CtrlQ:
                QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
                break;
            case Way::OpenProject:
                trigger("openProjectAction");
                break;
        }
        settle();
        EXPECT_EQ(dialogs.last().kind, q("save question"));
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(app->modified());
        EXPECT_EQ(app->workspace().datasets.at("a").data.to_rows(), (std::vector<Row>{{"B", "2"}}));
        EXPECT_EQ(cell(0, 2), q("B"));
        EXPECT_EQ(app->history().undoText(), q("セルの編集"));
    }
}

}  // namespace
}  // namespace torvane::testing_support
