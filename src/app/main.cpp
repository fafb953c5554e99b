// Torvane: the window.
#include <QApplication>
#include <QIcon>
#include <QMainWindow>
#include <QTimer>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "app/app_settings.h"
#include "app/dialogs/user_dialogs.h"
#include "app/japanese.h"
#include "app/qt_text.h"
#include "app/quillmar.h"
#include "app/widgets/status_line.h"
#include "core/definition_folder.h"
#include "core/text/files.h"

namespace {

// --version and --help are answered before Qt starts, so they work without a display.
std::optional<int> answer_without_window(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            break;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::cout << "torvane " << TORVANE_VERSION << "\n";
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::cout << "usage: torvane [FILE...]\n"
                         "  Opens the window; each FILE is imported as a statement, or opened as "
                         "a project when its name ends in .quillmar.\n";
            return 0;
        }
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    torvane::prepare_standard_streams();
    if (std::optional<int> status = answer_without_window(argc, argv)) {
        return *status;
    }
    torvane::prefer_japanese_locale();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("torvane"));
    QApplication::setApplicationVersion(QStringLiteral(TORVANE_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.torvane.Torvane"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("org.torvane.Torvane")));
    torvane::speak_japanese(app);

    // The definition files live beside the executable, whatever the working directory is, or
    // (installed) in the user's folder.
    const std::filesystem::path program(torvane::utf8(QCoreApplication::applicationDirPath()));
    torvane::DefinitionFolder folder = torvane::choose_definition_folder(
        program, torvane::installed_defaults_folder(program), torvane::process_environment);

    torvane::QtUserDialogs qt_dialogs;
    if (folder.refused) {
        // Another user's folder is never read: the window does not start on it.
        qt_dialogs.error(nullptr, QStringLiteral("エラー"),
                         torvane::qs(torvane::definition_folder_status(folder, {})));
        return 1;
    }
    QMainWindow window;
    torvane::AppSettings settings(folder.folder);
    torvane::RememberingDialogs dialogs(qt_dialogs, settings);
    torvane::Quillmar quillmar(&window, dialogs, folder.folder);
    if (auto* status = window.findChild<torvane::StatusLine*>(); status && folder.per_user) {
        status->show_status(
            torvane::definition_folder_status(folder, torvane::utf8(status->full_text())),
            folder.problem.empty() ? torvane::Tone::Unchanged : torvane::Tone::Error);
    }
    settings.attach(&window);
    window.show();

    QStringList files;
    bool options_done = false;
    for (const QString& word : QCoreApplication::arguments().mid(1)) {
        if (!options_done && word == QStringLiteral("--")) {
            options_done = true;
        } else {
            files << word;
        }
    }
    QTimer::singleShot(0, &window, [&window, &dialogs, files] {
        torvane::open_command_line_files(&window, dialogs, files);
    });
    return app.exec();
}
