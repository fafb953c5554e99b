// A fresh folder under the system's temporary folder, removed with everything in it at the end.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

#include "core/text/files.h"

namespace torvane::testing {

// Owns one folder for its whole lifetime, and copying is deleted so that two objects never remove
// the same folder.
class TempFolder {
  public:
    TempFolder() {
        std::mt19937_64 rng(std::random_device{}());
        // The process id and a random 64-bit number keep apart the folders of parallel test
        // processes, and several folders made in one process.
        path_ = std::filesystem::temp_directory_path() /
                ("torvane-ai-" + std::to_string(::getpid()) + "-" + std::to_string(rng()));
        // Creates the folder and any missing parents; this overload throws
        // std::filesystem::filesystem_error if it cannot.
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

    void write(std::string_view name, std::string_view bytes) const {
        // Binary mode writes the bytes unchanged, and trunc replaces whatever a file of the same
        // name held before.
        std::ofstream file(path_ / name, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::string read(std::string_view name) const { return read_file_bytes(path_ / name); }
    bool exists(std::string_view name) const { return std::filesystem::exists(path_ / name); }

  private:
    std::filesystem::path path_;
};

}  // namespace torvane::testing
