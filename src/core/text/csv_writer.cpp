#include "core/text/csv_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "core/text/files.h"

namespace torvane {

namespace {

constexpr std::size_t FLUSH_THRESHOLD = 1 << 16;

[[noreturn]] void fail_errno(const std::filesystem::path& path, int err) {
    throw std::runtime_error("[Errno " + std::to_string(err) + "] " + std::strerror(err) + ": '" +
                             path_text(path) + "'");
}

}  // namespace

void append_csv_field(std::string& out, std::string_view field) {
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += field;
        return;
    }
    out += '"';
    for (char c : field) {
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    out += '"';
}

namespace {

template <typename Cells>
void append_row(std::string& out, const Cells& row) {
    if (row.size() == 1 && row[0].empty()) {
        out += "\"\"\r\n";
        return;
    }
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        append_csv_field(out, row[i]);
    }
    out += "\r\n";
}

}  // namespace

void append_csv_row(std::string& out, const std::vector<std::string>& row) {
    append_row(out, row);
}

void append_csv_row(std::string& out, std::span<const std::string_view> row) {
    append_row(out, row);
}

CsvFileWriter::CsvFileWriter(const std::filesystem::path& path) : path_(path) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        fail_errno(path_, errno);
    }
    buffer_ = UTF8_BOM;
}

CsvFileWriter::~CsvFileWriter() {
    if (fd_ >= 0) {
        // Keep what was written before the failure that is unwinding past us.
        try {
            flush();
        } catch (const std::exception&) {
        }
        ::close(fd_);
    }
}

void CsvFileWriter::write_row(const std::vector<std::string>& row) {
    write(row);
}

void CsvFileWriter::write_cells(std::span<const std::string_view> row) {
    write(row);
}

template <typename Cells>
void CsvFileWriter::write(const Cells& row) {
    if (fd_ < 0 || failed_) {
        throw std::logic_error("CSV file already closed: " + path_text(path_));
    }
    append_csv_row(buffer_, row);
    if (buffer_.size() >= FLUSH_THRESHOLD) {
        flush();
    }
}

void CsvFileWriter::flush() {
    if (failed_) {
        return;
    }
    std::size_t done = 0;
    while (done < buffer_.size()) {
        ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            int err = errno;
            failed_ = true;
            buffer_.erase(0, done);
            fail_errno(path_, err);
        }
        done += static_cast<std::size_t>(n);
    }
    buffer_.clear();
}

void CsvFileWriter::close() {
    if (fd_ < 0) {
        return;
    }
    int fd = fd_;
    try {
        flush();
    } catch (...) {
        fd_ = -1;
        ::close(fd);
        throw;
    }
    fd_ = -1;
    if (::close(fd) != 0) {
        fail_errno(path_, errno);
    }
}

}  // namespace torvane
