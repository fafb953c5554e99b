#include "app/history_spill.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace torvane {

namespace {

constexpr std::size_t BUFFER_BYTES = std::size_t{1} << 20;

std::runtime_error failure(const char* what) {
    return std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

}  // namespace

SpillFolder::~SpillFolder() {
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

std::filesystem::path SpillFolder::new_file() {
    if (folder_.empty()) {
        // mkdtemp makes the folder with mode 0700: no other user can list or open its files.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "torvane-undo-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw failure("mkdtemp");
        }
        folder_ = pattern;
    }
    std::string pattern = (folder_ / "step-XXXXXX").string();
    const int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        throw failure("mkostemp");
    }
    ::close(fd);
    return pattern;
}

// --- writing ---

SpillWriter::SpillWriter(const std::filesystem::path& path)
    : out_(path, std::ios::binary | std::ios::trunc) {
    if (!out_) {
        throw failure("open");
    }
    buffer_.reserve(BUFFER_BYTES);
}

void SpillWriter::put(const void* bytes, std::size_t count) {
    const char* from = static_cast<const char*>(bytes);
    if (buffer_.size() + count > BUFFER_BYTES) {
        flush();
    }
    if (count >= BUFFER_BYTES) {
        out_.write(from, static_cast<std::streamsize>(count));
        return;
    }
    buffer_.append(from, count);
}

void SpillWriter::flush() {
    out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    buffer_.clear();
}

void SpillWriter::size(std::uint64_t value) {
    put(&value, sizeof value);
}

void SpillWriter::text(std::string_view value) {
    size(value.size());
    put(value.data(), value.size());
}

void SpillWriter::optional_text(const std::optional<std::string>& value) {
    size(value ? 1 : 0);
    if (value) {
        text(*value);
    }
}

void SpillWriter::row(const Row& row) {
    size(row.size());
    for (const std::string& cell : row) {
        text(cell);
    }
}

void SpillWriter::rows(const std::vector<Row>& rows) {
    size(rows.size());
    for (const Row& each : rows) {
        row(each);
    }
}

void SpillWriter::dataset(const Dataset& dataset) {
    row(dataset.headers);
    size(dataset.data.size());
    for (RowView cells : dataset.data) {
        size(cells.size());
        for (std::string_view cell : cells) {
            text(cell);
        }
    }
    text(dataset.created);
    text(dataset.hash);
    size(dataset.has_created ? 1 : 0);
    size(dataset.has_hash ? 1 : 0);
    size(dataset.extra_members.size());
    for (const auto& [name, value] : dataset.extra_members) {
        text(name);
        text(value);
    }
}

void SpillWriter::finish() {
    flush();
    out_.close();
    if (!out_) {
        throw std::runtime_error("一時ファイルに書き込めません");
    }
}

// --- reading ---

SpillReader::SpillReader(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw failure("open");
    }
    bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        throw failure("read");
    }
}

std::string_view SpillReader::take(std::size_t count) {
    if (count > bytes_.size() - at_) {
        throw std::runtime_error("一時ファイルが途中で切れています");
    }
    std::string_view part(bytes_.data() + at_, count);
    at_ += count;
    return part;
}

std::uint64_t SpillReader::size() {
    std::uint64_t value = 0;
    std::memcpy(&value, take(sizeof value).data(), sizeof value);
    return value;
}

std::string SpillReader::text() {
    return std::string(take(size()));
}

std::optional<std::string> SpillReader::optional_text() {
    if (size() == 0) {
        return std::nullopt;
    }
    return text();
}

Row SpillReader::row() {
    Row cells(size());
    for (std::string& cell : cells) {
        cell = text();
    }
    return cells;
}

std::vector<Row> SpillReader::rows() {
    std::vector<Row> all(size());
    for (Row& each : all) {
        each = row();
    }
    return all;
}

Dataset SpillReader::dataset() {
    Dataset record;
    record.headers = row();
    const std::uint64_t count = size();
    std::vector<std::string_view> cells;
    for (std::uint64_t i = 0; i < count; ++i) {
        cells.resize(size());
        for (std::string_view& cell : cells) {
            cell = take(size());
        }
        record.data.append(cells);
    }
    record.created = text();
    record.hash = text();
    record.has_created = size() != 0;
    record.has_hash = size() != 0;
    const std::uint64_t members = size();
    for (std::uint64_t i = 0; i < members; ++i) {
        std::string name = text();
        record.extra_members.emplace_back(std::move(name), text());
    }
    return record;
}

}  // namespace torvane
