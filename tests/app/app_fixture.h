// A running window on a temporary base folder, with scripted boxes.
#pragma once

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QString>
#include <filesystem>
#include <memory>
#include <string>

#include "app/models/dataset_table_model.h"
#include "app/quillmar.h"
#include "scripted_dialogs.h"
#include "support/temp_dir.h"

namespace torvane::testing_support {

inline QString q(const char* text) {
    return QString::fromUtf8(text);
}

class AppTest : public ::testing::Test {
  protected:
    void TearDown() override {
        app.reset();
        window.reset();
    }

    // Writes a file into the base folder (or anywhere, for an absolute name).
    std::filesystem::path write(const std::string& name, const std::string& bytes) {
        std::filesystem::path path = base / std::filesystem::u8path(name);
        torvane::testing::write_file(path, bytes);
        return path;
    }

    static std::string read(const std::filesystem::path& path) {
        return torvane::testing::read_file(path);
    }

    QString cell(int row, int column) const {
        return app->model->data(app->model->index(row, column)).toString();
    }

    // Starts the program on the base folder as it is now.
    Quillmar& start() {
        window = std::make_unique<QMainWindow>();
        app = std::make_unique<Quillmar>(window.get(), dialogs, base);
        return *app;
    }

    // Imports a file through the menu command, answering the open dialog with its path.
    void import_file(const std::filesystem::path& path) {
        dialogs.answers.emplace_back(QString::fromStdString(path.string()));
        app->import_csv();
    }

    torvane::testing::TempDir temp{"torvane-app"};
    std::filesystem::path base = temp.path();
    ScriptedDialogs dialogs;
    std::unique_ptr<QMainWindow> window;
    std::unique_ptr<Quillmar> app;
};

}  // namespace torvane::testing_support
