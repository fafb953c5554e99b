// What the window remembers between starts (torvane.conf in the definition folder), the files
// given on the command line, and the Japanese of Qt's own dialogs.
#include <sys/stat.h>
#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QTableView>
#include <QTest>
#include <QTranslator>
#include <QTreeView>
#include <clocale>
#include <functional>

#include "app/app_settings.h"
#include "app/dialogs/review_dialog.h"
#include "app/japanese.h"
#include "app_fixture.h"
#include "support/fake_service.h"

namespace torvane::testing_support {
namespace {

// The window as the program starts it: its dialogs remember their folders, its settings live in
// the base folder.
class RememberedTest : public AppTest {
  protected:
    void TearDown() override {
        app.reset();
        remembering.reset();
        settings.reset();
        AppTest::TearDown();
    }

    Quillmar& start_remembering(AiEndpoints endpoints = {}) {
        app.reset();
        remembering.reset();
        settings.reset();
        window = std::make_unique<QMainWindow>();
        settings = std::make_unique<AppSettings>(base);
        remembering = std::make_unique<RememberingDialogs>(dialogs, *settings);
        Services services;
        services.clock = fixed_clock(now());
        services.console = &console;
        services.errors = &console;
        services.ai_endpoints = std::move(endpoints);
        app = std::make_unique<Quillmar>(window.get(), *remembering, base, std::move(services));
        settings->attach(window.get());
        window->show();
        return *app;
    }

    QHeaderView* header() const { return find<QTableView>("tree")->horizontalHeader(); }

    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<RememberingDialogs> remembering;
};

TEST_F(RememberedTest, WindowModelAndColumnWidthsComeBackAtTheNextStart) {
    const auto statement = write("card.csv", "利用日,利用店名,利用金額\n2026/01/03,パン屋,1280\n");
    start_remembering();
    window->resize(900, 640);
    combo("aiModelCombo")->setCurrentIndex(1);
    const QString model = combo("aiModelCombo")->currentText();
    import_file(statement);
    QCoreApplication::processEvents();
    header()->resizeSection(2, 333);
    settings->save_window(window.get());

    start_remembering();
    EXPECT_EQ(window->size(), QSize(900, 640));
    EXPECT_EQ(combo("aiModelCombo")->currentText(), model);
    import_file(statement);
    QCoreApplication::processEvents();
    EXPECT_EQ(header()->sectionSize(2), 333);
    EXPECT_EQ(header()->sectionSize(3), 120);  // the others as drawn

    // A redraw (here the reload of the definition files) keeps a width just set.
    header()->resizeSection(3, 222);
    trigger("reloadAction");
    QCoreApplication::processEvents();
    EXPECT_EQ(header()->sectionSize(3), 222);
}

// 次回から確認しない is kept in torvane.conf once a prompt is sent with it ticked; from then on,
// in this start and the next, the request goes without the confirmation.
TEST_F(RememberedTest, SkippingTheSendConfirmationIsKeptAcrossStarts) {
    torvane::testing::FakeService openai;
    openai.answer(200, R"({"choices": [{"message": {"content": "{\"店D\": \"食費\"}"}}]})");
    AiEndpoints endpoints;
    endpoints.openai = openai.base_url();
    write("kamoku.txt", "[食費=コンビニ]\n");
    write("key.txt", "OPENAI_API_KEY=sk-test\n");
    const auto statement = write("card.csv", "利用日,利用店名,利用金額\n1/3,店D,200\n");
    auto run = [&](std::optional<SendAnswer> answer) {
        dialogs.answers.emplace_back(true);
        if (answer) {
            dialogs.answers.emplace_back(*answer);
        }
        click("aiClassifyButton");
        EXPECT_TRUE(QTest::qWaitFor([this] { return !app->ai_running(); }, 20000));
        settle();
        if (ReviewDialog* review = app->review_dialog()) {
            review->reject();
            QTRY_VERIFY(app->review_dialog() == nullptr);
        }
    };
    auto conf = [this] { return read(base / AppSettings::FILE_NAME); };
    start_remembering(endpoints);
    import_file(statement);
    combo("aiModelCombo")->setCurrentIndex(2);

    // Ticked but cancelled: nothing sent, nothing kept.
    run(SendAnswer{false, true});
    EXPECT_TRUE(openai.requests().empty());
    settings->sync();
    EXPECT_EQ(conf().find("skipSendConfirmation"), std::string::npos);
    // Sent without the tick: asked again next time.
    run(SendAnswer{true, false});
    EXPECT_EQ(openai.requests().size(), 1u);
    run(SendAnswer{true, true});
    EXPECT_EQ(openai.requests().size(), 2u);
    EXPECT_NE(conf().find("skipSendConfirmation=true"), std::string::npos);
    // No answer queued: a confirmation now would fail the test.
    run(std::nullopt);
    EXPECT_EQ(openai.requests().size(), 3u);

    start_remembering(endpoints);
    import_file(statement);
    combo("aiModelCombo")->setCurrentIndex(2);
    run(std::nullopt);
    EXPECT_EQ(openai.requests().size(), 4u);
    EXPECT_EQ(dialogs.count(q("send")), 3u);
}

TEST_F(RememberedTest, FileDialogsStartInTheFolderEachWasLastLeftIn) {
    const auto statement = write("月次/card.csv", "利用店名,利用金額\nパン屋,1\n");
    const auto second = write("月次/bank.csv", "利用店名,利用金額\n本屋,2\n");
    start_remembering();
    import_file(statement);
    EXPECT_EQ(dialogs.last().text, QString::fromStdString(base.string()));  // first: the base
    import_file(second);
    EXPECT_EQ(dialogs.last().text, QString::fromStdString((base / "月次").string()));

    // Another dialog keeps its own folder; a folder that is gone is forgotten.
    dialogs.answers.emplace_back(QString());
    trigger("openProjectAction");
    EXPECT_EQ(dialogs.last().text, QString::fromStdString(base.string()));
    std::filesystem::remove_all(base / "月次");
    dialogs.answers.emplace_back(QString());
    trigger("importCsvAction");
    EXPECT_EQ(dialogs.last().text, QString::fromStdString(base.string()));
}

TEST_F(RememberedTest, DamagedSettingsAreIgnoredAndWrittenAnew) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    for (const Case& c : {Case{"binary", std::string("\0\xff\xfe[[[\n=\x01\n", 10)},
                          Case{"wrong values",
                               "[columnWidths]\nx=abc\n[window]\ngeometry=12\n"
                               "[lastFolder]\n%U5c0e=/no/such/folder\n"}}) {
        write(AppSettings::FILE_NAME, c.bytes);
        {
            AppSettings damaged(base);
            EXPECT_EQ(damaged.last_folder(q("導")), QString()) << c.name;
            damaged.set_last_folder(q("保存"), QString::fromStdString(base.string()));
            damaged.set_column_widths({q("a"), q("b")}, {90, 150});
            damaged.sync();
        }
        // Nothing of an unreadable file is carried over (such as its key without a name).
        EXPECT_EQ(read(base / AppSettings::FILE_NAME).find("\n="), std::string::npos) << c.name;
        AppSettings again(base);
        EXPECT_EQ(again.last_folder(q("保存")), QString::fromStdString(base.string())) << c.name;
        EXPECT_EQ(again.column_widths({q("a"), q("b")}), (std::vector<int>{90, 150})) << c.name;
        EXPECT_EQ(again.column_widths({q("a")}), std::nullopt) << c.name;
    }
}

// A settings file that is no regular file is never opened (a FIFO would block the start for good):
// the window starts, the status line says why the settings are not kept, and the file is left as
// it is. The settings still hold for this run.
TEST_F(RememberedTest, SettingsFileThatIsNoRegularFileIsLeftAloneWithANote) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        bool (*still)(const std::filesystem::path&);
        const char* reason;
    };
    const Case cases[] = {
        {"fifo", [](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         [](const std::filesystem::path& p) { return std::filesystem::is_fifo(p); },
         "通常のファイルではありません"},
        {"folder", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); },
         [](const std::filesystem::path& p) { return std::filesystem::is_directory(p); },
         "Is a directory"},
    };
    const std::filesystem::path conf = base / AppSettings::FILE_NAME;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(conf);
        c.make(conf);
        start_remembering();
        EXPECT_TRUE(app->status_text().startsWith(
            q("設定ファイルを使えないため、今回の設定は保存しません: ")))
            << app->status_text().toStdString();
        EXPECT_NE(app->status_text().indexOf(q(c.reason)), -1);
        EXPECT_EQ(app->status_tone(), Tone::Error);
        settings->set_last_folder(q("保存"), QString::fromStdString(base.string()));
        EXPECT_EQ(settings->last_folder(q("保存")), QString::fromStdString(base.string()));
        settings->save_window(window.get());
        EXPECT_TRUE(c.still(conf));
    }
    // A regular file is used as always: no note.
    std::filesystem::remove_all(conf);
    start_remembering();
    EXPECT_TRUE(settings->problem().empty());
    EXPECT_FALSE(app->status_text().startsWith(q("設定ファイルを使えない")));
}

TEST_F(RememberedTest, FilesOnTheCommandLineAreOpened) {
    const auto statement = write("card.csv", "利用店名,利用金額\nパン屋,1\n");
    const auto project = base / "年度.quillmar";
    start_remembering();
    import_file(statement);
    dialogs.answers.emplace_back(QString::fromStdString(project.string()));
    trigger("saveProjectAction");

    start_remembering();
    const auto other = write("other.csv", "利用店名,利用金額\n本屋,2\n");
    const std::size_t boxes = dialogs.boxes.size();
    open_command_line_files(
        window.get(), *remembering,
        {QString::fromStdString(project.string()), QString::fromStdString(other.string())});
    // Each file is read on a worker; the next waits for the window to take commands again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return app->workspace().datasets.size() == 2u; }, 10000));
    EXPECT_EQ(dialogs.boxes.size(), boxes);  // no dialog was shown
    EXPECT_EQ(app->workspace().datasets.size(), 2u);
    EXPECT_EQ(app->workspace().current_dataset, "other");
    EXPECT_EQ(app->workspace().project_file, project);
}

TEST(Japanese, QtsOwnDialogsAndDatesAreJapanese) {
    const QLocale before;
    const std::string c_locale = std::setlocale(LC_ALL, nullptr);
    const std::optional<QByteArray> lc_all =
        qEnvironmentVariableIsSet("LC_ALL") ? std::optional(qgetenv("LC_ALL")) : std::nullopt;
    const std::optional<QByteArray> language =
        qEnvironmentVariableIsSet("LANGUAGE") ? std::optional(qgetenv("LANGUAGE")) : std::nullopt;
    // Qt's system locale comes from the environment, which names Japanese for the program;
    // the C library's own locale is left as it was.
    prefer_japanese_locale();
    EXPECT_EQ(qgetenv("LC_ALL"), QByteArray("ja_JP.UTF-8"));
    QTranslator* translation = speak_japanese(*qApp);
    EXPECT_EQ(std::string(std::setlocale(LC_ALL, nullptr)), c_locale);
    EXPECT_EQ(QLocale().language(), QLocale::Japanese);
    EXPECT_EQ(QLocale().toString(QDate(2026, 1, 5), QLocale::ShortFormat), q("2026/01/05"));

    QFileDialog dialog(nullptr, q("CSVファイルを選択"), QString::fromUtf8(TORVANE_SOURCE_DIR));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    fit_file_dialog_columns(dialog);
    QStringList labels;
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        labels << label->text();
    }
    if (translation != nullptr) {
        EXPECT_TRUE(labels.contains(q("ファイル名(&N):"))) << labels.join(q(" | ")).toStdString();
    }
    // The size, type and date columns follow their contents instead of cutting them short.
    const QHeaderView* columns = dialog.findChild<QTreeView*>(q("treeView"))->header();
    for (int column = 1; column < columns->count(); ++column) {
        EXPECT_EQ(columns->sectionResizeMode(column), QHeaderView::ResizeToContents) << column;
    }

    if (translation != nullptr) {
        QApplication::removeTranslator(translation);
        delete translation;
    }
    QLocale::setDefault(before);
    for (const auto& [name, value] :
         {std::pair{"LC_ALL", lc_all}, std::pair{"LANGUAGE", language}}) {
        if (value) {
            qputenv(name, *value);
        } else {
            qunsetenv(name);
        }
    }
}

}  // namespace
}  // namespace torvane::testing_support
