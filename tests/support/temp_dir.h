// A fresh folder under the system's temporary folder, removed with everything in it at the end,
// and the small file helpers the tests use around it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

namespace torvane::testing {

// Reads a whole file as bytes. A file that cannot be opened throws, so a check on a file that was
// never written fails instead of comparing against an empty text.
inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes bytes to a file, replacing what was there and creating its folders first.
inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path());
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

// Replaces the first `placeholder` in an expected text, e.g. "{path}" by a path that is only known
// once the temporary folder exists.
inline std::string fill_in(std::string text, std::string_view placeholder, std::string_view value) {
    if (auto at = text.find(placeholder); at != std::string::npos) {
        text.replace(at, placeholder.size(), value);
    }
    return text;
}

class TempDir {
  public:
    explicit TempDir(std::string_view prefix = "torvane-test") {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create a folder like " + pattern);
        }
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // A name inside the folder; an absolute name stays as it is.
    std::filesystem::path operator/(std::string_view name) const {
        return path_ / std::filesystem::path(name);
    }

    std::filesystem::path write(std::string_view name, std::string_view bytes) const {
        std::filesystem::path file = *this / name;
        write_file(file, bytes);
        return file;
    }
    std::string read(std::string_view name) const { return read_file(*this / name); }
    bool exists(std::string_view name) const { return std::filesystem::exists(*this / name); }

  private:
    std::filesystem::path path_;
};

// A test with its own temporary folder `dir_`.
class TempDirTest : public ::testing::Test {
  protected:
    static std::string read(const std::filesystem::path& path) { return read_file(path); }

    TempDir temp_;
    const std::filesystem::path dir_ = temp_.path();
};

}  // namespace torvane::testing
