// A running window on a temporary base folder, with scripted boxes, a fixed clock and the console
// captured. Tests drive it as a person would: menu actions and buttons found by object name.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QMainWindow>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "app/background_work.h"
#include "app/models/dataset_table_model.h"
#include "app/quillmar.h"
#include "scripted_dialogs.h"
#include "support/local_time.h"
#include "support/temp_dir.h"

namespace torvane::testing_support {

inline QString q(const char* text) {
    return QString::fromUtf8(text);
}

class AppTest : public ::testing::Test {
  protected:
    // The time of the fixed clock, and the texts the program writes from it.
    static TimePoint now() { return torvane::testing::local_time_point(2026, 1, 5, 9, 3, 7, 120); }
    static constexpr const char* CREATED = "2026-01-05T09:03:07.000120";
    static constexpr const char* AI_STAMP = "2026-01-05 09:03";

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
        return app->model().data(app->model().index(row, column)).toString();
    }

    // Starts the program on the base folder as it is now.
    Quillmar& start(AiEndpoints endpoints = {}) {
        app.reset();
        window = std::make_unique<QMainWindow>();
        console.str({});
        Services services;
        services.clock = fixed_clock(now());
        services.console = &console;
        services.errors = &console;
        services.ai_endpoints = std::move(endpoints);
        services.sort_order = sort_order;
        services.progress_delay = progress_delay;
        services.history_budget = history_budget;
        app = std::make_unique<Quillmar>(window.get(), dialogs, base, std::move(services));
        window->show();
        return *app;
    }

    template <typename T>
    T* find(const char* name) const {
        T* widget = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // Lets long work end and its completion run, as the window's event loop would.
    void settle() {
        if (app) {
            EXPECT_TRUE(QTest::qWaitFor([this] { return !app->working(); }, 20000))
                << "the work did not end";
        }
    }

    // Runs a menu command as a person would, and waits for its work.
    void trigger(const char* action_name) {
        find<QAction>(action_name)->trigger();
        settle();
    }

    // Presses a toolbar button, and waits for its work.
    void click(const char* button_name) {
        QTest::mouseClick(find<QPushButton>(button_name), Qt::LeftButton);
        settle();
    }

    QComboBox* combo(const char* name) const { return find<QComboBox>(name); }

    // Imports a file through the menu command, answering the open dialog with its path.
    void import_file(const std::filesystem::path& path) {
        dialogs.answers.emplace_back(QString::fromStdString(path.string()));
        trigger("importCsvAction");
    }

    torvane::testing::TempDir temp{"torvane-app"};
    std::filesystem::path base = temp.path();
    ScriptedDialogs dialogs;
    std::ostringstream console;
    std::unique_ptr<QMainWindow> window;
    std::unique_ptr<Quillmar> app;
    // Replaces the core's row order of a sort when set before start().
    std::function<std::vector<std::uint32_t>(const Dataset&, const Rules&, std::size_t, bool)>
        sort_order;
    // How long work runs before its progress indicator shows, when set before start().
    std::chrono::milliseconds progress_delay = PROGRESS_DELAY;
    // The undo history's budget, when set before start().
    std::size_t history_budget = HISTORY_BUDGET;
};

}  // namespace torvane::testing_support
