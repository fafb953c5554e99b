// A fresh folder per test under the system's temporary folder, removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace torvane::testing {

// Test fixture: SetUp gives each test an empty folder in dir_, and TearDown deletes that folder
// with everything inside it.
class TempDirTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The name joins the process id with the suite and test names, so separate processes and
        // separate tests in one run each get their own folder.
        dir_ = std::filesystem::temp_directory_path() /
               ("torvane_export_" + std::to_string(::getpid()) + "_" + info->test_suite_name() +
                "_" + info->name());
        // A leftover folder with the same name is cleared first, so every test starts with an
        // empty folder.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Reads the whole file in binary mode, so line ends are not translated; a file that cannot be
    // opened gives an empty string.
    static std::string read(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::filesystem::path dir_;
};

}  // namespace torvane::testing
