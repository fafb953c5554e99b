#include "core/datasets/csv_import.h"

#include <openssl/evp.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <thread>

#include "core/text/decode.h"
#include "core/text/files.h"
#include "core/text/unicode.h"

namespace torvane {

namespace {

// Writes the canonical JSON text of a table to a sink in pieces, so the fingerprint of a large
// file never needs the whole text in memory: data rows one by one, then the headers. Escaping
// writes into a fixed buffer through a raw pointer: every input byte becomes at most six output
// bytes, so one check per character keeps room for the longest escape.
template <typename Sink>
class CanonicalJsonWriter {
  public:
    explicit CanonicalJsonWriter(Sink& sink) : sink_(sink), buffer_(new char[CAPACITY]) {
        out_ = buffer_.get();
        limit_ = buffer_.get() + CAPACITY - ROOM;
        literal("{\"data\": [");
    }

    template <typename Cells>
    void data_row(const Cells& cells) {
        if (rows_++ > 0) {
            literal(", ");
        }
        row(cells);
    }

    void finish(const Row& headers) {
        literal("], \"headers\": ");
        row(headers);
        literal("}");
        flush();
    }

  private:
    static constexpr std::size_t CAPACITY = 1 << 16;
    static constexpr std::size_t ROOM = 16;  // the longest piece written without a check

    void flush() {
        sink_(std::string_view(buffer_.get(), static_cast<std::size_t>(out_ - buffer_.get())));
        out_ = buffer_.get();
    }

    void literal(std::string_view text) {
        for (char c : text) {
            if (out_ >= limit_) {
                flush();
            }
            *out_++ = c;
        }
    }

    void escape_u(unsigned unit) {
        static const char HEX[] = "0123456789abcdef";
        out_[0] = '\\';
        out_[1] = 'u';
        out_[2] = HEX[(unit >> 12) & 0xF];
        out_[3] = HEX[(unit >> 8) & 0xF];
        out_[4] = HEX[(unit >> 4) & 0xF];
        out_[5] = HEX[unit & 0xF];
        out_ += 6;
    }

    void cell(std::string_view text) {
        literal("\"");
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        const auto* end = p + text.size();
        char* out = out_;
        while (p < end) {
            if (out >= limit_) {
                out_ = out;
                flush();
                out = out_;
            }
            unsigned char c = *p;
            if (c >= 0x20 && c <= 0x7E) {
                if (c == '"' || c == '\\') {
                    *out++ = '\\';
                }
                *out++ = static_cast<char>(c);
                ++p;
                continue;
            }
            out_ = out;
            if (c < 0x20) {
                const char* short_form = c == '\b'   ? "b"
                                         : c == '\t' ? "t"
                                         : c == '\n' ? "n"
                                         : c == '\f' ? "f"
                                         : c == '\r' ? "r"
                                                     : nullptr;
                if (short_form != nullptr) {
                    *out_++ = '\\';
                    *out_++ = *short_form;
                } else {
                    escape_u(c);
                }
                ++p;
                out = out_;
                continue;
            }
            char32_t cp;
            if (c < 0xE0) {
                cp = c == 0x7F ? c : (char32_t{c & 0x1Fu} << 6) | (p[1] & 0x3Fu);
                p += c == 0x7F ? 1 : 2;
            } else if (c < 0xF0) {
                cp = (char32_t{c & 0x0Fu} << 12) | (char32_t{p[1] & 0x3Fu} << 6) | (p[2] & 0x3Fu);
                p += 3;
            } else {
                cp = (char32_t{c & 0x07u} << 18) | (char32_t{p[1] & 0x3Fu} << 12) |
                     (char32_t{p[2] & 0x3Fu} << 6) | (p[3] & 0x3Fu);
                p += 4;
            }
            if (cp > 0xFFFF) {
                char32_t v = cp - 0x10000;
                escape_u(0xD800 + (v >> 10));
                escape_u(0xDC00 + (v & 0x3FF));
            } else {
                escape_u(cp);
            }
            out = out_;
        }
        out_ = out;
        literal("\"");
    }

    template <typename Cells>
    void row(const Cells& cells) {
        literal("[");
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i) {
                literal(", ");
            }
            cell(cells[i]);
        }
        literal("]");
    }

    Sink& sink_;
    std::unique_ptr<char[]> buffer_;
    char* out_;
    char* limit_;
    std::size_t rows_ = 0;
};

// MD5 fed in pieces, as 32 lower-case hex digits at the end.
class Md5 {
  public:
    Md5() : ctx_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
        if (!ctx_ || EVP_DigestInit_ex(ctx_.get(), EVP_md5(), nullptr) != 1) {
            throw std::runtime_error("MD5 is not available");
        }
    }
    void operator()(std::string_view piece) {
        EVP_DigestUpdate(ctx_.get(), piece.data(), piece.size());
    }
    std::string hex() {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(ctx_.get(), digest, &length);
        static const char HEX[] = "0123456789abcdef";
        std::string text;
        for (unsigned int i = 0; i < length; ++i) {
            text += HEX[digest[i] >> 4];
            text += HEX[digest[i] & 0xF];
        }
        return text;
    }

  private:
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx_;
};

template <typename Sink>
void write_canonical_json(const Row& headers, const RowStore& data, Sink& sink) {
    CanonicalJsonWriter<Sink> writer(sink);
    for (const RowView row : data) {
        writer.data_row(row);
    }
    writer.finish(headers);
}

}  // namespace

std::string canonical_table_json(const Row& headers, const RowStore& data) {
    std::string text;
    auto sink = [&](std::string_view piece) { text += piece; };
    write_canonical_json(headers, data, sink);
    return text;
}

std::string calculate_file_hash(const Row& headers, const RowStore& data) {
    Md5 md5;
    write_canonical_json(headers, data, md5);
    return md5.hex();
}

namespace {

// How many rows the reader has kept so far, and whether it has stopped, for the thread that
// computes the fingerprint behind it.
class RowProgress {
  public:
    static constexpr std::size_t BATCH = 4096;

    void publish(std::size_t rows) {
        state_.store(rows, std::memory_order_release);
        state_.notify_one();
    }
    void finish(std::size_t rows) {
        state_.store(rows | FINISHED, std::memory_order_release);
        state_.notify_one();
    }
    void abandon() {
        state_.store(FINISHED | ABANDONED, std::memory_order_release);
        state_.notify_one();
    }
    static bool abandoned(std::uint64_t state) { return (state & ABANDONED) != 0; }
    // Waits until the state differs from `seen`; returns the rows and whether reading stopped.
    std::pair<std::size_t, bool> next(std::uint64_t& seen) {
        state_.wait(seen, std::memory_order_acquire);
        seen = state_.load(std::memory_order_acquire);
        return {static_cast<std::size_t>(seen & ~(FINISHED | ABANDONED)), (seen & FINISHED) != 0};
    }

  private:
    static constexpr std::uint64_t FINISHED = std::uint64_t{1} << 63;
    static constexpr std::uint64_t ABANDONED = std::uint64_t{1} << 62;
    std::atomic<std::uint64_t> state_{0};
};

// Collects the records of a statement as they are read in place: the first becomes the headers,
// blank ones are dropped, the rest are the rows.
// Kept rows are published to `progress` in batches. The lists are allocated once for the most
// cells and records the text can hold, so their elements never move while another thread reads
// the published rows.
class ImportSink {
  public:
    ImportSink(const char* text, std::size_t max_cells, std::size_t max_records,
               RowProgress* progress)
        : text_(text), progress_(progress) {
        bounds_.reserve(max_cells + 1);
        first_cell_.reserve(max_records + 1);
    }

    void cell_end(std::size_t end) { bounds_.push_back(static_cast<std::uint32_t>(end)); }

    bool record_end() {
        std::size_t first = first_cell_.back();
        if (!have_headers_) {
            for (std::size_t c = first; c + 1 < bounds_.size(); ++c) {
                headers_.emplace_back(text_ + bounds_[c], bounds_[c + 1] - bounds_[c]);
            }
            have_headers_ = true;
            bounds_.resize(first + 1);
            return false;
        }
        bool blank = true;
        for (std::size_t c = first; c + 1 < bounds_.size(); ++c) {
            std::string_view cell(text_ + bounds_[c], bounds_[c + 1] - bounds_[c]);
            // A cell starting with a visible ASCII character is not blank: no need to trim.
            if ((!cell.empty() && cell[0] > ' ' && cell[0] < 0x7F) || !is_blank(cell)) {
                blank = false;
                break;
            }
        }
        if (blank) {
            bounds_.resize(first + 1);
            return false;
        }
        first_cell_.push_back(static_cast<std::uint32_t>(bounds_.size() - 1));
        if (progress_ != nullptr && (first_cell_.size() - 1) % RowProgress::BATCH == 0) {
            progress_->publish(first_cell_.size() - 1);
        }
        return true;
    }

    std::size_t rows() const { return first_cell_.size() - 1; }
    const Row& headers() const { return headers_; }
    const std::uint32_t* bounds() const { return bounds_.data(); }
    const std::uint32_t* first_cells() const { return first_cell_.data(); }
    bool have_headers() const { return have_headers_; }
    Row take_headers() { return std::move(headers_); }
    std::vector<std::uint32_t> take_bounds() { return std::move(bounds_); }
    std::vector<std::uint32_t> take_first_cells() { return std::move(first_cell_); }

  private:
    const char* text_;
    RowProgress* progress_;
    Row headers_;
    bool have_headers_ = false;
    std::vector<std::uint32_t> bounds_{0};
    std::vector<std::uint32_t> first_cell_{0};
};

// A stored row as the reader leaves it: cells [first, first + size) of the cell bounds.
struct ReadRow {
    const char* text;
    const std::uint32_t* bounds;
    std::size_t cells;
    std::size_t size() const { return cells; }
    std::string_view operator[](std::size_t k) const {
        return std::string_view(text + bounds[k], bounds[k + 1] - bounds[k]);
    }
};

// Computes the fingerprint on a thread of its own while the reader is still at work: the rows
// are written to MD5 as they are published, the headers once reading has finished.
class FingerprintThread {
  public:
    FingerprintThread(const char* text, const ImportSink& sink, RowProgress& progress)
        : progress_(progress), thread_([this, text, &sink] { run(text, sink); }) {}
    FingerprintThread(const FingerprintThread&) = delete;
    FingerprintThread& operator=(const FingerprintThread&) = delete;
    ~FingerprintThread() {
        if (thread_.joinable()) {
            progress_.abandon();  // reading failed: the result is not wanted
            thread_.join();
        }
    }

    // After reading has finished with `rows` rows: the fingerprint.
    std::string result(std::size_t rows) {
        progress_.finish(rows);
        thread_.join();
        if (error_) {
            std::rethrow_exception(error_);
        }
        return hash_;
    }

  private:
    void run(const char* text, const ImportSink& sink) {
        try {
            Md5 md5;
            CanonicalJsonWriter<Md5> writer(md5);
            std::uint64_t seen = 0;
            std::size_t done = 0;
            for (;;) {
                auto [rows, finished] = progress_.next(seen);
                if (progress_.abandoned(seen)) {
                    return;
                }
                const std::uint32_t* first = sink.first_cells();
                for (; done < rows; ++done) {
                    writer.data_row(
                        ReadRow{text, sink.bounds() + first[done], first[done + 1] - first[done]});
                }
                if (finished) {
                    break;
                }
            }
            writer.finish(sink.headers());
            hash_ = md5.hex();
        } catch (...) {
            error_ = std::current_exception();
        }
    }

    RowProgress& progress_;
    std::string hash_;
    std::exception_ptr error_;
    std::thread thread_;  // last: starts once the members it uses exist
};

// Below this much text the fingerprint is computed after reading, on the same thread.
constexpr std::size_t PARALLEL_FINGERPRINT_BYTES = 1 << 20;

// Upper bounds of the numbers of cells and records of a text, so that the lists of a large
// table are allocated once: a cell or record ends at a comma, a line end or the end.
std::pair<std::size_t, std::size_t> cell_and_record_bounds(std::string_view text) {
    std::size_t separators = 0;
    std::size_t line_ends = 0;
    // Byte-wide counts over blocks of 255 bytes, which the compiler turns into vector code.
    for (std::size_t at = 0; at < text.size(); at += 255) {
        std::string_view block = text.substr(at, 255);
        unsigned char block_separators = 0;
        unsigned char block_line_ends = 0;
        for (char c : block) {
            block_separators = static_cast<unsigned char>(block_separators + (c == ','));
            block_line_ends =
                static_cast<unsigned char>(block_line_ends + ((c == '\n') | (c == '\r')));
        }
        separators += block_separators;
        line_ends += block_line_ends;
    }
    return {separators + line_ends + 1, line_ends + 1};
}

// Imports `bytes`; when `owner` holds them, they are released as soon as an encoding decodes
// them, so a large file is never held three times (bytes, text, cells).
std::optional<ImportedTable> import_bytes(std::string_view bytes, std::string* owner,
                                          Fingerprint fingerprint) {
    for (const auto& encoding : IMPORT_ENCODINGS) {
        std::optional<TextBuffer> text = decode_strict_buffer(bytes, encoding);
        if (!text || text->empty()) {
            continue;
        }
        // A text that is not empty holds a record: this encoding is the one.
        if (owner != nullptr) {
            std::string().swap(*owner);
        }
        if (text->size() > std::numeric_limits<std::uint32_t>::max()) {
            throw ReadError("file too large: over 4 GiB of text");
        }
        auto [cells, records] = cell_and_record_bounds(text->view());
        ImportedTable table;
        table.encoding = encoding;
        if (fingerprint == Fingerprint::Skip || text->size() < PARALLEL_FINGERPRINT_BYTES) {
            ImportSink sink(text->data(), cells, records, nullptr);
            text->resize_uninitialized(parse_csv_in_place(text->data(), text->size(), sink));
            table.headers = sink.take_headers();
            table.data =
                RowStore::from_parts(std::move(*text), sink.take_bounds(), sink.take_first_cells());
            if (fingerprint == Fingerprint::Compute) {
                table.hash = calculate_file_hash(table.headers, table.data);
            }
            return table;
        }
        // The fingerprint thread reads the text and the lists in place until result() returns.
        RowProgress progress;
        ImportSink sink(text->data(), cells, records, &progress);
        FingerprintThread hasher(text->data(), sink, progress);
        std::size_t used = parse_csv_in_place(text->data(), text->size(), sink);
        table.hash = hasher.result(sink.rows());
        text->resize_uninitialized(used);
        text->shrink_to_fit();
        table.headers = sink.take_headers();
        table.data =
            RowStore::from_parts(std::move(*text), sink.take_bounds(), sink.take_first_cells());
        return table;
    }
    return std::nullopt;
}

}  // namespace

std::optional<ImportedTable> import_csv_bytes(std::string_view bytes, Fingerprint fingerprint) {
    return import_bytes(bytes, nullptr, fingerprint);
}

std::optional<ImportedTable> import_csv_file(const std::filesystem::path& path,
                                             Fingerprint fingerprint) {
    std::string bytes;
    try {
        bytes = read_file_bytes(path, STATEMENT_FILE_SIZE_LIMIT);
    } catch (const std::runtime_error& e) {
        throw ReadError(e.what());
    }
    return import_bytes(bytes, &bytes, fingerprint);
}

std::string file_stem(const std::filesystem::path& path) {
    std::string name = display_file_name(path);
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) {
        return name;
    }
    return name.substr(0, dot);
}

std::string unique_dataset_name(const DatasetMap& datasets, const std::string& stem) {
    if (!datasets.contains(stem)) {
        return stem;
    }
    for (std::size_t i = 1;; ++i) {
        std::string name = stem + "_" + std::to_string(i);
        if (!datasets.contains(name)) {
            return name;
        }
    }
}

std::optional<std::string> find_duplicate_dataset(const DatasetMap& datasets,
                                                  const std::string& hash) {
    if (hash.empty()) {
        return std::nullopt;
    }
    for (const auto& [name, dataset] : datasets) {
        if (dataset.hash == hash) {
            return name;
        }
    }
    return std::nullopt;
}

}  // namespace torvane
