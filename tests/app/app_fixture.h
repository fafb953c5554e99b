// A running window on a temporary base folder, with scripted boxes.
#pragma once

#include <gtest/gtest.h>

#include <QMainWindow>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "app/quillmar.h"
#include "scripted_dialogs.h"

namespace torvane::testing_support {

class AppTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::random_device rd;
        base = std::filesystem::temp_directory_path() /
               ("torvane-app-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(base);
    }
    void TearDown() override {
        app.reset();
        window.reset();
        std::error_code ec;
        std::filesystem::remove_all(base, ec);
    }

    // Writes a file into the base folder (or anywhere, for an absolute name).
    std::filesystem::path write(const std::string& name, const std::string& bytes) {
        std::filesystem::path path = base / std::filesystem::u8path(name);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::string read(const std::filesystem::path& path) const {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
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

    std::filesystem::path base;
    ScriptedDialogs dialogs;
    std::unique_ptr<QMainWindow> window;
    std::unique_ptr<Quillmar> app;
};

}  // namespace torvane::testing_support
