// A fresh base folder per test, removed afterwards.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace torvane::testing {

// Each instance makes its own new folder under the system temporary directory and removes it with
// everything in it when destroyed; copying is deleted, so only one object ever removes a given
// folder.
class TempFolder {
  public:
    TempFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "torvane-rules-XXXXXX").string();
        // mkdtemp replaces the six trailing X characters of the buffer in place with a unique
        // suffix and creates that folder.
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing; a failed removal is silently
        // dropped.
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    void write(std::string_view name, std::string_view bytes) const {
        // Binary mode writes the bytes unchanged, CR LF included; an existing file of that name is
        // truncated.
        std::ofstream file(path_ / std::string(name), std::ios::binary);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

  private:
    std::filesystem::path path_;
};

}  // namespace torvane::testing
