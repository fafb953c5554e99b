#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>

#include "app/models/dataset_table_model.h"
#include "app/widgets/drop_table_view.h"
#include "app_fixture.h"

namespace torvane::testing_support {
namespace {

class MainWindowTest : public AppTest {};

TEST_F(MainWindowTest, StartsWithTitleMenusToolbarsAndStatus) {
    Quillmar& q_app = start();
    EXPECT_EQ(window->windowTitle(), q("Torvane"));
    EXPECT_EQ(window->size(), QSize(1200, 800));

    QStringList bar;
    for (QAction* action : window->menuBar()->actions()) {
        bar << action->text();
    }
    EXPECT_EQ(bar, (QStringList{q("ファイル"), q("インポート"), q("エクスポート"), q("読み込み"),
                                q("科目整頓")}));
    auto menu_texts = [&](int i) {
        QStringList texts;
        for (QAction* a : window->menuBar()->actions()[i]->menu()->actions()) {
            texts << a->text();
        }
        return texts;
    };
    EXPECT_EQ(menu_texts(0), (QStringList{q("プロジェクトを開く"), q("プロジェクトを保存")}));
    EXPECT_EQ(menu_texts(1), (QStringList{q("CSVファイルをインポート")}));
    EXPECT_EQ(menu_texts(2),
              (QStringList{q("選択列のCSVエクスポート"), q("現在のシートをエクスポート"),
                           q("科目別集計のエクスポート")}));

    QStringList buttons;
    for (auto* b : window->findChildren<QPushButton*>()) {
        buttons << b->text();
    }
    for (const char* text : {"名前変更", "削除", "整頓", "全て表示", "未分類をAI分類"}) {
        EXPECT_TRUE(buttons.contains(q(text))) << text;
    }
    QStringList models;
    for (int i = 0; i < q_app.ai_model->count(); ++i) {
        models << q_app.ai_model->itemText(i);
    }
    EXPECT_EQ(models, (QStringList{q("gemini-2.5-flash"), q("gemini-2.5-pro"), q("gpt-5-nano")}));
    EXPECT_EQ(q_app.ai_model->currentText(), QString());
    EXPECT_EQ(q_app.dataset_combo->count(), 0);

    // No definition files at all: the key file's report is what shows.
    EXPECT_EQ(q_app.status_text(), q("key.txtが見つかりません"));
    EXPECT_EQ(q_app.status_tone(), Tone::Error);
    EXPECT_TRUE(q_app.rules.kamoku_data.empty());
    EXPECT_EQ(q_app.rules.symbols.size(), 37u);
    EXPECT_EQ(q_app.model->columnCount(), 0);
}

TEST_F(MainWindowTest, StatusAfterStartFollowsTheLastLoaderThatReports) {
    struct Case {
        const char* label;
        std::vector<std::pair<std::string, std::string>> files;
        const char* status;
        Tone tone;
    };
    const Case cases[] = {
        {"key given",
         {{"key.txt", "GEMINI_API_KEY= g-123 \n"}},
         "APIキーを読み込みました",
         Tone::Success},
        {"keys empty",
         {{"key.txt", "OPENAI_API_KEY=\n"}},
         "key.txtに有効なAPIキーが見つかりませんでした",
         Tone::Notice},
        {"shop keywords",
         {{"key.txt", ""}, {"shop_keywords.txt", "店名\n"}},
         "店名キーワード(shop_keywords.txt)を読み込みました",
         Tone::Success},
        {"totalling wins",
         {{"shop_keywords.txt", "店名\n"}, {"totalling.txt", "[支出]\n支払\n"}},
         "集計キーワード(totalling.txt)を読み込みました",
         Tone::Success},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove_all(base);
        std::filesystem::create_directories(base);
        for (const auto& [name, text] : c.files) {
            write(name, text);
        }
        Quillmar& q_app = start();
        EXPECT_EQ(q_app.status_text(), q(c.status));
        EXPECT_EQ(q_app.status_tone(), c.tone);
    }
    EXPECT_EQ(app->api_keys.gemini, "");
}

TEST_F(MainWindowTest, ImportsThroughTheDialogAndShowsTheDataset) {
    Quillmar& q_app = start();
    auto path = write("明細.csv", "日付,摘要,金額\n1/2,店A,100\n\n1/3,店B,200\n");
    import_file(path);

    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.last().title, q("CSVファイルを選択"));
    EXPECT_EQ(dialogs.last().text, QString::fromStdString(base.string()));
    ASSERT_TRUE(q_app.datasets.contains("明細"));
    EXPECT_EQ(q_app.datasets.at("明細").data.size(), 2u);
    EXPECT_EQ(q_app.current_dataset, "明細");
    EXPECT_EQ(q_app.dataset_combo->currentText(), q("明細"));
    EXPECT_EQ(q_app.status_text(), q("「明細」を読み込みました (2行, encoding: utf-8-sig)"));
    EXPECT_EQ(q_app.status_tone(), Tone::Success);
    EXPECT_EQ(q_app.model->rowCount(), 2);

    // A pick in the selector draws the dataset again and says so, tone unchanged.
    q_app.sort_column_index = 2;
    emit q_app.dataset_combo->activated(0);
    EXPECT_EQ(q_app.status_text(), q("「明細」を表示中"));
    EXPECT_EQ(q_app.status_tone(), Tone::Success);
    EXPECT_EQ(q_app.sort_column_index, -1);
}

TEST_F(MainWindowTest, DuplicateQuestionNamesTheFirstMatchAndNamesAreNumbered) {
    Quillmar& q_app = start();
    auto path = write("明細.csv", "a,b\n1,2\n");
    import_file(path);
    for (int i = 0; i < 2; ++i) {
        dialogs.answers.emplace_back(QString::fromStdString(path.string()));
        dialogs.answers.emplace_back(true);
        q_app.import_csv();
        EXPECT_EQ(dialogs.last().title, q("重複検出"));
        EXPECT_EQ(dialogs.last().text,
                  q("このCSVは既に「明細」として読み込まれています。\nそれでも追加しますか？"));
    }
    EXPECT_EQ(q_app.datasets.keys(), (std::vector<std::string>{"明細", "明細_1", "明細_2"}));
    EXPECT_EQ(q_app.dataset_combo->count(), 3);
    EXPECT_EQ(q_app.current_dataset, "明細_2");

    dialogs.answers.emplace_back(QString::fromStdString(path.string()));
    dialogs.answers.emplace_back(false);
    q_app.import_csv();
    EXPECT_EQ(q_app.datasets.size(), 3u);
    EXPECT_EQ(q_app.current_dataset, "明細_2");
    EXPECT_EQ(q_app.status_text(), q("重複のため読み込みをスキップしました: 明細.csv"));
    EXPECT_EQ(q_app.status_tone(), Tone::Notice);
}

TEST_F(MainWindowTest, BadFilesEndInTheErrorBoxAndAddNothing) {
    Quillmar& q_app = start();
    QString status_before = q_app.status_text();
    struct Case {
        std::filesystem::path path;
        const char* text_start;
    };
    const Case cases[] = {
        {write("empty.csv", ""), "CSVファイルのエンコーディングを判定できませんでした"},
        {write("junk.csv", std::string("\xFF\xFE\x00\x81", 4)),
         "CSVファイルのエンコーディングを判定できませんでした"},
        {base, "CSVの読み込みに失敗: "},
        {base / "missing.csv", "CSVの読み込みに失敗: "},
        {write("long.csv", "h\n" + std::string(131073, 'x') + "\n"),
         "CSVの読み込みに失敗: field larger than field limit (131072)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        import_file(c.path);
        EXPECT_EQ(dialogs.last().kind, q("error"));
        EXPECT_EQ(dialogs.last().title, q("エラー"));
        EXPECT_TRUE(dialogs.last().text.startsWith(q(c.text_start)))
            << dialogs.last().text.toStdString();
    }
    EXPECT_TRUE(q_app.datasets.empty());
    EXPECT_EQ(q_app.status_text(), status_before);
}

TEST_F(MainWindowTest, DroppedCsvFilesAreImportedInDropOrder) {
    Quillmar& q_app = start();
    QList<QUrl> urls = {
        QUrl::fromLocalFile(QString::fromStdString(write("a.csv", "x\n1\n").string())),
        QUrl::fromLocalFile(QString::fromStdString(write("b.txt", "y\n2\n").string())),
        QUrl::fromLocalFile(QString::fromStdString(write("c.CSV", "z\n3\n").string()))};
    QMimeData mime;
    mime.setUrls(urls);
    QWidget* target = q_app.tree->viewport();
    QPoint at(20, 20);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);

    EXPECT_EQ(q_app.datasets.keys(), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(q_app.current_dataset, "c");
    EXPECT_EQ(q_app.status_text(), q("「c」を読み込みました (1行, encoding: utf-8-sig)"));
}

}  // namespace
}  // namespace torvane::testing_support
