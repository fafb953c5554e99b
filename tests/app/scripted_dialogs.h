// A UserDialogs for tests: answers come from a queue, and every box shown is recorded. A box that
// asks for an answer when none is queued, or an answer left unused, fails the test; so does a
// warning, error or information box that the test did not expect, or an expectation left unmet.
#pragma once

#include <gtest/gtest.h>

#include <QDialog>
#include <QMessageBox>
#include <QString>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <deque>
#include <variant>
#include <vector>

#include "app/dialogs/user_dialogs.h"

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace torvane::testing_support {

struct Box {
    QString kind;  // "warning", "error", "information", "question", "save question", "text",
                   // "open", "save", "send"
    QString title;
    QString text;  // for file dialogs: the folder, then a line feed and the initial name; for
                   // the send confirmation: the prompt
    QWidget* parent = nullptr;
    QList<FileFilter> filters;  // file dialogs: the filters offered
    QString default_suffix;     // save dialogs
    QString destination;        // the send confirmation: host and model
};

// The answer to 送信内容の確認: 送信 or キャンセル, and whether 次回から確認しない is ticked.
struct SendAnswer {
    bool send = true;
    bool skip_next_time = false;
};

class ScriptedDialogs : public UserDialogs {
  public:
    // When set, the boxes block as Qt's real ones do: each warning, error and information box is
    // a real modal message box running its own event loop until a person (played by a timer,
    // through the window system as real keys come) presses Escape on it; a save dialog runs a
    // modal loop for `save_wait` before it answers. A box that does not close on Escape is
    // closed by force after a while and fails the test.
    bool blocking = false;
    std::chrono::milliseconds save_wait{200};
    int closed_by_escape = 0;

    ~ScriptedDialogs() override {
        EXPECT_TRUE(answers.empty()) << "answers left unused";
        for (const auto& e : expected) {
            ADD_FAILURE() << "expected box never shown: " << e.kind.toStdString() << " / "
                          << e.title.toStdString() << " / " << e.text.toStdString();
        }
    }

    // Declares the next warning, error or information box, in order of showing. With
    // `prefix_only` the text need only begin with `text`.
    void expect(const char* kind, const char* title, const QString& text,
                bool prefix_only = false) {
        expected.push_back({QString::fromUtf8(kind), QString::fromUtf8(title), text, prefix_only});
    }
    void expect(const char* kind, const char* title, const char* text, bool prefix_only = false) {
        expect(kind, title, QString::fromUtf8(text), prefix_only);
    }
    bool all_expected_shown() const { return expected.empty(); }

    // Queued answers: bool for questions, QString for file dialogs and text input
    // (an empty QString cancels), std::monostate to cancel text input, SaveAnswer for the
    // question about unsaved work, SendAnswer for the send confirmation.
    std::deque<std::variant<bool, QString, std::monostate, SaveAnswer, SendAnswer>> answers;
    std::vector<Box> boxes;

    const Box& last() const { return boxes.back(); }
    std::size_t count(const QString& kind) const {
        std::size_t n = 0;
        for (const auto& b : boxes) {
            n += b.kind == kind;
        }
        return n;
    }

    void warning(QWidget* parent, const QString& title, const QString& text) override {
        shown({QStringLiteral("warning"), title, text, parent});
        block(parent, QMessageBox::Warning, title, text);
    }
    void error(QWidget* parent, const QString& title, const QString& text) override {
        shown({QStringLiteral("error"), title, text, parent});
        block(parent, QMessageBox::Critical, title, text);
    }
    void information(QWidget* parent, const QString& title, const QString& text) override {
        shown({QStringLiteral("information"), title, text, parent});
        block(parent, QMessageBox::Information, title, text);
    }
    bool question(QWidget* parent, const QString& title, const QString& text) override {
        boxes.push_back({QStringLiteral("question"), title, text, parent});
        return take<bool>(false);
    }
    SaveAnswer save_question(QWidget* parent, const QString& title, const QString& text) override {
        boxes.push_back({QStringLiteral("save question"), title, text, parent});
        return take<SaveAnswer>(SaveAnswer::Cancel);
    }
    std::optional<QString> text_input(QWidget* parent, const QString& title, const QString& label,
                                      const QString&) override {
        boxes.push_back({QStringLiteral("text"), title, label, parent});
        if (!answers.empty() && std::holds_alternative<std::monostate>(answers.front())) {
            answers.pop_front();
            return std::nullopt;
        }
        return take<QString>(QString());
    }
    QString open_file(QWidget* parent, const QString& title, const QString& folder,
                      const QList<FileFilter>& filters) override {
        boxes.push_back({QStringLiteral("open"), title, folder, parent, filters, {}});
        return take<QString>(QString());
    }
    QString save_file(QWidget* parent, const QString& title, const QString& folder,
                      const QString& initial_name, const QList<FileFilter>& filters,
                      const QString& default_suffix) override {
        boxes.push_back({QStringLiteral("save"), title, folder + QLatin1Char('\n') + initial_name,
                         parent, filters, default_suffix});
        if (blocking) {
            QDialog wait(parent);
            wait.setModal(true);
            QTimer::singleShot(save_wait, &wait, &QDialog::accept);
            wait.exec();
        }
        return take<QString>(QString());
    }

    bool confirm_send(QWidget* parent, const QString& destination, const QString& prompt,
                      bool& skip_next_time) override {
        boxes.push_back({QStringLiteral("send"),
                         QStringLiteral("送信内容の確認"),
                         prompt,
                         parent,
                         {},
                         {},
                         destination});
        const SendAnswer answer = take<SendAnswer>(SendAnswer{false, false});
        skip_next_time = answer.skip_next_time;
        return answer.send;
    }

  private:
    struct Expected {
        QString kind;
        QString title;
        QString text;
        bool prefix_only;
    };
    std::deque<Expected> expected;

    void shown(Box box) {
        boxes.push_back(box);
        if (expected.empty()) {
            ADD_FAILURE() << "unexpected " << box.kind.toStdString()
                          << " box: " << box.title.toStdString() << " / " << box.text.toStdString();
            return;
        }
        const Expected e = expected.front();
        expected.pop_front();
        bool text_matches = e.prefix_only ? box.text.startsWith(e.text) : box.text == e.text;
        if (box.kind != e.kind || box.title != e.title || !text_matches) {
            ADD_FAILURE() << "box " << box.kind.toStdString() << " / " << box.title.toStdString()
                          << " / " << box.text.toStdString() << "\n  expected "
                          << e.kind.toStdString() << " / " << e.title.toStdString() << " / "
                          << e.text.toStdString() << (e.prefix_only ? "..." : "");
        }
    }

    void block(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
        if (!blocking) {
            return;
        }
        QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
        QTimer escape;
        escape.setInterval(50);
        QObject::connect(&escape, &QTimer::timeout, &box, [&box] {
            if (box.isVisible() && box.windowHandle() != nullptr) {
                QTest::keyClick(box.windowHandle(), Qt::Key_Escape);
            }
        });
        bool forced = false;
        QTimer::singleShot(5000, &box, [&box, &forced] {
            forced = true;
            box.done(QMessageBox::Ok);
        });
        escape.start();
        box.exec();
        if (forced) {
            ADD_FAILURE() << "the box did not close on Escape: " << title.toStdString();
        } else {
            ++closed_by_escape;
        }
    }

    template <typename T>
    T take(T fallback) {
        if (answers.empty() || !std::holds_alternative<T>(answers.front())) {
            ADD_FAILURE() << "no answer queued for: " << boxes.back().title.toStdString() << " / "
                          << boxes.back().text.toStdString();
            return fallback;
        }
        T value = std::get<T>(answers.front());
        answers.pop_front();
        return value;
    }
};

}  // namespace torvane::testing_support
