// Every modal box and file dialog of the program goes through this interface, so that commands can
// run in tests with scripted answers.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QDialog;
class QWidget;

namespace torvane {

// A file-type filter of a file dialog: its label and its patterns, e.g. {"CSV files", "*.csv"}.
struct FileFilter {
    QString label;
    QString patterns;
};

// The answers to the question about unsaved work.
enum class SaveAnswer { Save, Discard, Cancel };

class UserDialogs {
  public:
    virtual ~UserDialogs() = default;

    // `parent` is the window the box shows over: the main window, or a dialog that raised it.
    virtual void warning(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void error(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void information(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual bool question(QWidget* parent, const QString& title, const QString& text) = 0;
    // The question about unsaved work, with the buttons 保存, 保存しない and キャンセル (also
    // Escape and the title bar's close button).
    virtual SaveAnswer save_question(QWidget* parent, const QString& title,
                                     const QString& text) = 0;
    // The entered text, or nullopt when cancelled.
    virtual std::optional<QString> text_input(QWidget* parent, const QString& title,
                                              const QString& label, const QString& initial) = 0;
    // The chosen path, or "" when cancelled.
    virtual QString open_file(QWidget* parent, const QString& title, const QString& folder,
                              const QList<FileFilter>& filters) = 0;
    // The chosen path ("" when cancelled); `default_suffix` is added to a name without extension.
    virtual QString save_file(QWidget* parent, const QString& title, const QString& folder,
                              const QString& initial_name, const QList<FileFilter>& filters,
                              const QString& default_suffix) = 0;
    // 送信内容の確認, shown before an AI request leaves the machine: `destination` (host and model)
    // and the exact `prompt`. True for 送信; `skip_next_time` tells whether 次回から確認しない was
    // ticked.
    virtual bool confirm_send(QWidget* parent, const QString& destination, const QString& prompt,
                              bool& skip_next_time) = 0;
};

// The kinds of modal box.
enum class BoxKind { Warning, Error, Information, Question };

// The box that QtUserDialogs shows for `text`, not yet shown. The text is plain text, never
// markup. A short text goes in a message box; a long one (many characters or lines, or a long
// unbroken run) in a box with a scrollable, selectable, read-only text area that fits the screen,
// so the whole text can be read without the box growing past it. A Question box has the buttons
// Yes and No; it was answered yes when exec() returns QMessageBox::Yes or QDialog::Accepted.
std::unique_ptr<QDialog> make_message_box(QWidget* parent, BoxKind kind, const QString& title,
                                          const QString& text);

// The real boxes and dialogs of Qt.
class QtUserDialogs : public UserDialogs {
  public:
    void warning(QWidget* parent, const QString& title, const QString& text) override;
    void error(QWidget* parent, const QString& title, const QString& text) override;
    void information(QWidget* parent, const QString& title, const QString& text) override;
    bool question(QWidget* parent, const QString& title, const QString& text) override;
    SaveAnswer save_question(QWidget* parent, const QString& title, const QString& text) override;
    std::optional<QString> text_input(QWidget* parent, const QString& title, const QString& label,
                                      const QString& initial) override;
    QString open_file(QWidget* parent, const QString& title, const QString& folder,
                      const QList<FileFilter>& filters) override;
    QString save_file(QWidget* parent, const QString& title, const QString& folder,
                      const QString& initial_name, const QList<FileFilter>& filters,
                      const QString& default_suffix) override;
    bool confirm_send(QWidget* parent, const QString& destination, const QString& prompt,
                      bool& skip_next_time) override;
};

}  // namespace torvane
