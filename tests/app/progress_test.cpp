// Long work on a worker thread: the window runs on meanwhile, an indicator shows over it after a
// moment and goes when the work ends, and the work's end or exception comes back on the window's
// thread.
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include "app/background_work.h"
#include "app_fixture.h"
#include "core/table/sorting.h"

namespace torvane::testing_support {
namespace {

using namespace std::chrono_literals;

// Records the label of every progress dialog shown, and whether one is on show.
class ProgressWatch : public QObject {
  public:
    ProgressWatch() { qApp->installEventFilter(this); }
    ~ProgressWatch() override { qApp->removeEventFilter(this); }
    ProgressWatch(const ProgressWatch&) = delete;
    ProgressWatch& operator=(const ProgressWatch&) = delete;

    QStringList shown;
    static QProgressDialog* visible_dialog() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QStringLiteral("progressDialog") && widget->isVisible()) {
                return qobject_cast<QProgressDialog*>(widget);
            }
        }
        return nullptr;
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show &&
            watched->objectName() == QStringLiteral("progressDialog")) {
            if (auto* dialog = qobject_cast<QProgressDialog*>(watched)) {
                shown << dialog->labelText();
            }
        }
        return false;
    }
};

// A piece of work that waits until the test lets it go.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;

    void wait() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return open; });
    }
    void release() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
};

// Clicks `button` as the window system would deliver it, through its window.
void system_click(QWidget* window, QPushButton* button) {
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                      button->mapTo(window, button->rect().center()));
}

// The window goes on with its events while the work runs (no nested loop, no input thrown
// away); the indicator shows over it after the delay, and the end comes back on its thread.
TEST(BackgroundWorkTest, TheWindowRunsOnAndTheEndComesBackOnItsThread) {
    const struct Case {
        const char* name;
        std::chrono::milliseconds delay;
        bool indicator;
    } cases[] = {{"delay over", 0ms, true}, {"within the delay", 10min, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMainWindow window;
        auto* button = new QPushButton(QStringLiteral("押す"), &window);
        window.setCentralWidget(button);
        window.resize(400, 300);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        int clicks = 0;
        QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });

        BackgroundWork work(&window, c.delay);
        Gate gate;
        bool ended = false;
        Qt::HANDLE end_thread = nullptr;
        std::exception_ptr failure;
        work.start(
            q("並べ替え中..."), [&gate] { gate.wait(); },
            [&](std::exception_ptr f) {
                ended = true;
                end_thread = QThread::currentThreadId();
                failure = f;
            });
        EXPECT_TRUE(work.running());
        QProgressDialog* dialog = ProgressWatch::visible_dialog();
        EXPECT_EQ(dialog != nullptr, c.indicator);
        if (dialog != nullptr) {
            EXPECT_EQ(dialog->labelText(), q("並べ替え中..."));
            EXPECT_EQ(dialog->parentWidget(), &window);
            // Nothing blocks the window: the window system's close request still reaches it.
            EXPECT_EQ(dialog->windowModality(), Qt::NonModal);
            EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);
            EXPECT_EQ(dialog->findChild<QPushButton*>(), nullptr);  // nothing to cancel with
            EXPECT_EQ(dialog->findChild<QLabel*>()->textFormat(), Qt::PlainText);
        } else {
            // Nothing over the window: its input goes where it always goes.
            system_click(&window, button);
            EXPECT_EQ(clicks, 1);
        }
        // The call returned at once; the end comes as an event.
        QCoreApplication::processEvents();
        EXPECT_FALSE(ended);
        gate.release();
        EXPECT_TRUE(QTest::qWaitFor([&ended] { return ended; }, 20000));
        EXPECT_EQ(end_thread, QThread::currentThreadId());
        EXPECT_FALSE(failure);
        EXPECT_FALSE(work.running());
        EXPECT_EQ(ProgressWatch::visible_dialog(), nullptr);
    }
}

TEST(BackgroundWorkTest, AnExceptionOfTheWorkReachesItsEndAndQuickWorkShowsNothing) {
    QMainWindow window;
    window.show();
    ProgressWatch watch;
    {
        BackgroundWork work(&window, 0ms);
        std::exception_ptr failure;
        bool ended = false;
        work.start(
            q("保存中..."), [] { throw std::runtime_error("書けません"); },
            [&](std::exception_ptr f) {
                failure = f;
                ended = true;
            });
        EXPECT_TRUE(QTest::qWaitFor([&ended] { return ended; }, 20000));
        ASSERT_TRUE(failure);
        EXPECT_THROW(std::rethrow_exception(failure), std::runtime_error);
        EXPECT_EQ(watch.shown, QStringList{q("保存中...")});
        EXPECT_EQ(ProgressWatch::visible_dialog(), nullptr);
    }

    // Work that ends long before the delay never shows the indicator.
    watch.shown.clear();
    BackgroundWork work(&window, 10min);
    bool ran = false;
    bool ended = false;
    work.start(
        q("保存中..."), [&ran] { ran = true; }, [&ended](std::exception_ptr) { ended = true; });
    EXPECT_TRUE(QTest::qWaitFor([&ended] { return ended; }, 20000));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(watch.shown.isEmpty());
}

class ProgressWindowTest : public AppTest {
  protected:
    void SetUp() override { progress_delay = 0ms; }
    ProgressWatch watch;
};

// Each long command of the window shows its indicator and leaves its texts as they were.
TEST_F(ProgressWindowTest, LongCommandsShowTheirIndicatorAndEndAsBefore) {
    Quillmar& q_app = start();
    import_file(write("明細.csv", "名前,値\nA,2\nB,1\n"));
    EXPECT_TRUE(q_app.status_text().startsWith(q("「明細」を読み込みました (2行, encoding: ")))
        << q_app.status_text().toStdString();

    auto* table = find<QTableView>("tree");
    QHeaderView* header = table->horizontalHeader();
    const int section = 3;  // 値
    QTest::mouseClick(
        header->viewport(), Qt::LeftButton, {},
        QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
               header->height() / 2));
    settle();
    EXPECT_EQ(cell(0, 2), q("B"));

    dialogs.answers.emplace_back(QString::fromStdString((base / "book.json").string()));
    trigger("saveProjectAction");
    EXPECT_TRUE(std::filesystem::exists(base / "book.json"));
    dialogs.answers.emplace_back(QString::fromStdString((base / "book.json").string()));
    trigger("openProjectAction");
    EXPECT_EQ(q_app.status_text(), q("プロジェクトを開きました: book.json"));
    EXPECT_EQ(cell(0, 2), q("B"));  // the sorted rows, saved and read back

    dialogs.answers.emplace_back(QString::fromStdString((base / "sheet.csv").string()));
    dialogs.expect("information", "成功", "", true);
    trigger("exportSheetAction");
    EXPECT_TRUE(dialogs.all_expected_shown());

    EXPECT_EQ(watch.shown, (QStringList{q("読み込み中..."), q("並べ替え中..."), q("保存中..."),
                                        q("読み込み中..."), q("保存中...")}));
    EXPECT_EQ(ProgressWatch::visible_dialog(), nullptr);
}

// The window closed while its indicator shows: nothing blocks the request, it is remembered, and
// the question about unsaved work comes once the work has ended and been shown.
TEST_F(ProgressWindowTest, ClosingDuringLongWorkAsksWhenTheWorkHasEnded) {
    Gate gate;
    sort_order = [&gate](const Dataset& data, const Rules& rules, std::size_t column,
                         bool descending) {
        gate.wait();
        return sorted_row_order(data, rules, column, descending);
    };
    start();
    window->activateWindow();
    import_file(write("明細.csv", "名前,値\nA,2\nB,1\n"));
    auto* table = find<QTableView>("tree");
    QHeaderView* header = table->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(3) + header->sectionSize(3) / 2,
                             header->height() / 2));
    ASSERT_TRUE(QTest::qWaitFor([] { return ProgressWatch::visible_dialog() != nullptr; }, 20000));
    EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);
    if (const char* dir = std::getenv("TORVANE_SCREENSHOT_DIR")) {
        QTest::qWait(200);
        window->screen()->grabWindow(0).save(QString::fromUtf8(dir) + q("/progress_close.png"));
    }

    const std::size_t boxes = dialogs.boxes.size();
    window->close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(dialogs.boxes.size(), boxes);  // not asked while the work runs

    dialogs.answers.emplace_back(SaveAnswer::Discard);
    gate.release();
    EXPECT_TRUE(QTest::qWaitFor([this] { return !window->isVisible(); }, 20000));
    ASSERT_EQ(dialogs.boxes.size(), boxes + 1);
    EXPECT_EQ(dialogs.last().kind, q("save question"));
    EXPECT_EQ(cell(0, 2), q("B"));  // the sort's end was shown first
}

TEST_F(ProgressWindowTest, AFailedImportStillEndsInItsErrorBox) {
    Quillmar& q_app = start();
    QString status_before = q_app.status_text();
    dialogs.expect("error", "エラー", "CSVファイルのエンコーディングを判定できませんでした");
    import_file(write("empty.csv", ""));
    EXPECT_TRUE(dialogs.all_expected_shown());
    EXPECT_EQ(watch.shown, QStringList{q("読み込み中...")});
    EXPECT_EQ(ProgressWatch::visible_dialog(), nullptr);
    EXPECT_TRUE(q_app.workspace().datasets.empty());
    EXPECT_EQ(q_app.status_text(), status_before);
}

}  // namespace
}  // namespace torvane::testing_support
