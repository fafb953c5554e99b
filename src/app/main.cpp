// Torvane: the window.
#include <QApplication>
#include <QMainWindow>
#include <filesystem>

#include "app/dialogs/user_dialogs.h"
#include "app/qt_text.h"
#include "app/quillmar.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    torvane::QtUserDialogs dialogs;
    // The definition files live beside the executable, whatever the working directory is.
    std::filesystem::path base(torvane::utf8(QCoreApplication::applicationDirPath()));
    torvane::Quillmar quillmar(&window, dialogs, base);
    window.show();
    return app.exec();
}
