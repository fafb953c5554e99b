// The CSV output conventions of every export: UTF-8 with a byte-order mark, comma separators,
// quotes only where needed, CR LF after every row on every platform.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace torvane {

// The UTF-8 byte-order mark that starts every exported file.
inline constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

// Appends one field: between double quotes (inner quotes doubled) only when it holds a comma,
// a double quote, CR or LF; otherwise unchanged.
void append_csv_field(std::string& out, std::string_view field);

// Appends one row and its CR LF. A row with no fields is a bare CR LF; a row whose only field
// is empty is written as "" so that it differs from an empty row.
void append_csv_row(std::string& out, const std::vector<std::string>& row);
void append_csv_row(std::string& out, std::span<const std::string_view> row);

// Where an export writes its rows.
class CsvWriter {
  public:
    virtual ~CsvWriter() = default;
    virtual void write_row(const std::vector<std::string>& row) = 0;
    // The same row given as views of its cells.
    virtual void write_cells(std::span<const std::string_view> row) = 0;
};

// Collects the file's bytes (byte-order mark first) in memory.
class CsvStringWriter : public CsvWriter {
  public:
    CsvStringWriter() : bytes_(UTF8_BOM) {}
    void write_row(const std::vector<std::string>& row) override { append_csv_row(bytes_, row); }
    void write_cells(std::span<const std::string_view> row) override {
        append_csv_row(bytes_, row);
    }
    const std::string& bytes() const { return bytes_; }

  private:
    std::string bytes_;
};

// Writes straight to a file, created or truncated when constructed. Every failure (opening,
// writing, closing) throws std::runtime_error with the system's reason and the path. Rows
// written before a failure, or before an exception elsewhere, stay in the file: the destructor
// writes out what is buffered. Call close() to learn whether everything reached the file.
class CsvFileWriter : public CsvWriter {
  public:
    explicit CsvFileWriter(const std::filesystem::path& path);
    ~CsvFileWriter() override;
    CsvFileWriter(const CsvFileWriter&) = delete;
    CsvFileWriter& operator=(const CsvFileWriter&) = delete;

    void write_row(const std::vector<std::string>& row) override;
    void write_cells(std::span<const std::string_view> row) override;
    void close();

  private:
    template <typename Cells>
    void write(const Cells& row);
    void flush();

    std::filesystem::path path_;
    int fd_ = -1;
    bool failed_ = false;
    std::string buffer_;
};

}  // namespace torvane
