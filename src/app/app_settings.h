// What the window remembers between starts, in the settings file torvane.conf of the definition
// folder: its size, place and layout, the last folder of each file dialog, the chosen AI model and
// the table's column widths for each set of column headings. A settings file that cannot be read
// is set aside and written anew; a value that does not fit is ignored. One that is no regular file
// (a FIFO, a device, a folder) or is too large is neither read nor written: the status line says
// so and the settings last only until the program ends.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/dialogs/user_dialogs.h"

class QMainWindow;
class QSettings;
class QTemporaryDir;

namespace torvane {

class AppSettings : public QObject {
    Q_OBJECT
  public:
    static constexpr const char* FILE_NAME = "torvane.conf";

    explicit AppSettings(const std::filesystem::path& folder, QObject* parent = nullptr);
    ~AppSettings() override;

    QString file_path() const;
    // Why the settings file is not used, for the status line; empty when it is.
    const std::string& problem() const { return problem_; }

    // The folder the file dialog titled `dialog` was last left in; empty when none is known or
    // the folder is gone.
    QString last_folder(const QString& dialog) const;
    void set_last_folder(const QString& dialog, const QString& folder);

    // The data columns' widths last used for a table with these headings, when known.
    std::optional<std::vector<int>> column_widths(const QStringList& headings) const;
    void set_column_widths(const QStringList& headings, const std::vector<int>& widths);

    // Restores the window's size and layout and its chosen AI model, and keeps them, with the
    // table's column widths, from then on (written when the program ends and as they change).
    void attach(QMainWindow* window);
    // Writes the window's state now.
    void save_window(QMainWindow* window);

    // Whether 送信内容の確認 is skipped: its 次回から確認しない was ticked and the prompt sent.
    bool skip_send_confirmation() const;
    void set_skip_send_confirmation(bool skip);

    // Writes everything to the file.
    void sync();

  private:
    std::string problem_;
    std::unique_ptr<QTemporaryDir> scratch_;  // holds this run's settings when the file is unusable
    std::unique_ptr<QSettings> settings_;
};

// The file dialogs of `inner`, opened in the folder each was last left in, or in the program's
// folder the first time; its 送信内容の確認, not shown again once sent with 次回から確認しない; and
// the way the command line's files are opened as the menu commands open them.
class RememberingDialogs : public UserDialogs {
  public:
    RememberingDialogs(UserDialogs& inner, AppSettings& settings);

    // The next open_file returns `path` without asking (for a file given on the command line);
    // an empty path withdraws an answer that was not used.
    void answer_next_open(const QString& path);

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

  private:
    QString start_folder(const QString& title, const QString& folder) const;

    UserDialogs& inner_;
    AppSettings& settings_;
    std::optional<QString> preset_answer_;
};

// Opens the files named on the command line in the window `root`: a project file (.quillmar)
// through the menu command プロジェクトを開く, any other file as a statement through
// CSVファイルをインポート, in the order given. Each command's long work runs on its own; the next
// file waits, on the event loop, until the window takes commands again.
void open_command_line_files(QMainWindow* root, RememberingDialogs& dialogs,
                             const QStringList& files);

}  // namespace torvane
