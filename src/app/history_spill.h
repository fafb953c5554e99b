// Where the undo history keeps what its large steps hold once they pass its memory budget, when
// they may not be forgotten: files in a private folder under the system's temporary folder
// (made on first need, readable by this user alone, removed with everything in it when the
// session ends). The files hold a step's data in a plain length-prefixed form, read back only
// by the same program run that wrote them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/datasets/dataset.h"

namespace torvane {

class SpillFolder {
  public:
    SpillFolder() = default;
    ~SpillFolder();
    SpillFolder(const SpillFolder&) = delete;
    SpillFolder& operator=(const SpillFolder&) = delete;

    // A new empty file in the folder, which is made at the first call. Throws when either cannot
    // be made.
    std::filesystem::path new_file();
    // The folder; empty before the first file.
    const std::filesystem::path& path() const { return folder_; }

  private:
    std::filesystem::path folder_;
};

// Writes a step's data into its file. finish() throws when any of it could not be written.
class SpillWriter {
  public:
    explicit SpillWriter(const std::filesystem::path& path);
    void size(std::uint64_t value);
    void text(std::string_view value);
    void optional_text(const std::optional<std::string>& value);
    void row(const Row& row);
    void rows(const std::vector<Row>& rows);
    void dataset(const Dataset& dataset);
    void finish();

  private:
    void put(const void* bytes, std::size_t count);
    void flush();
    std::ofstream out_;
    std::string buffer_;
};

// Reads back what a SpillWriter wrote, in the same order. Throws on a short or damaged file.
class SpillReader {
  public:
    explicit SpillReader(const std::filesystem::path& path);
    std::uint64_t size();
    std::string text();
    std::optional<std::string> optional_text();
    Row row();
    std::vector<Row> rows();
    Dataset dataset();

  private:
    std::string_view take(std::size_t count);
    std::string bytes_;
    std::size_t at_ = 0;
};

}  // namespace torvane
