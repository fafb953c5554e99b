#include "core/datasets/csv_import.h"

#include <openssl/evp.h>
#include <sys/time.h>

#include <cstdint>
#include <ctime>
#include <limits>
#include <memory>

#include "core/text/decode.h"
#include "core/text/files.h"
#include "core/text/unicode.h"

namespace torvane {

namespace {

// Writes the canonical JSON text of a table to a sink in pieces, so the fingerprint of a large
// file never needs the whole text in memory. Escaping writes into a fixed buffer through a raw
// pointer: every input byte becomes at most six output bytes, so one check per character keeps
// room for the longest escape.
template <typename Sink>
void write_canonical_json(const Row& headers, const RowStore& data, Sink& sink) {
    static const char HEX[] = "0123456789abcdef";
    constexpr std::size_t CAPACITY = 1 << 16;
    constexpr std::size_t ROOM = 16;  // the longest piece written without a check
    std::unique_ptr<char[]> buffer(new char[CAPACITY]);
    char* out = buffer.get();
    char* const limit = buffer.get() + CAPACITY - ROOM;
    auto flush = [&] {
        sink(std::string_view(buffer.get(), static_cast<std::size_t>(out - buffer.get())));
        out = buffer.get();
    };
    auto literal = [&](std::string_view text) {
        for (char c : text) {
            if (out >= limit) {
                flush();
            }
            *out++ = c;
        }
    };
    auto escape_u = [&](unsigned unit) {
        out[0] = '\\';
        out[1] = 'u';
        out[2] = HEX[(unit >> 12) & 0xF];
        out[3] = HEX[(unit >> 8) & 0xF];
        out[4] = HEX[(unit >> 4) & 0xF];
        out[5] = HEX[unit & 0xF];
        out += 6;
    };
    auto cell = [&](std::string_view text) {
        literal("\"");
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        const auto* end = p + text.size();
        while (p < end) {
            if (out >= limit) {
                flush();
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
            if (c < 0x20) {
                const char* short_form = c == '\b'   ? "b"
                                         : c == '\t' ? "t"
                                         : c == '\n' ? "n"
                                         : c == '\f' ? "f"
                                         : c == '\r' ? "r"
                                                     : nullptr;
                if (short_form != nullptr) {
                    *out++ = '\\';
                    *out++ = *short_form;
                } else {
                    escape_u(c);
                }
                ++p;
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
        }
        literal("\"");
    };
    auto row = [&](const auto& cells) {
        literal("[");
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i) {
                literal(", ");
            }
            cell(cells[i]);
        }
        literal("]");
    };
    literal("{\"data\": [");
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (i) {
            literal(", ");
        }
        row(data[i]);
    }
    literal("], \"headers\": ");
    row(headers);
    literal("}");
    flush();
}

}  // namespace

std::string canonical_table_json(const Row& headers, const RowStore& data) {
    std::string text;
    auto sink = [&](std::string_view piece) { text += piece; };
    write_canonical_json(headers, data, sink);
    return text;
}

std::string calculate_file_hash(const Row& headers, const RowStore& data) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) {
        throw std::runtime_error("MD5 is not available");
    }
    auto sink = [&](std::string_view piece) {
        EVP_DigestUpdate(ctx.get(), piece.data(), piece.size());
    };
    write_canonical_json(headers, data, sink);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx.get(), digest, &length);
    static const char HEX[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += HEX[digest[i] >> 4];
        hex += HEX[digest[i] & 0xF];
    }
    return hex;
}

namespace {

// Collects the records of a statement as they are read in place: the first becomes the headers,
// blank ones are dropped, the rest are the rows.
class ImportSink {
  public:
    ImportSink(const char* text, std::size_t max_cells, std::size_t max_records) : text_(text) {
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
            if (!is_blank(std::string_view(text_ + bounds_[c], bounds_[c + 1] - bounds_[c]))) {
                blank = false;
                break;
            }
        }
        if (blank) {
            bounds_.resize(first + 1);
            return false;
        }
        first_cell_.push_back(static_cast<std::uint32_t>(bounds_.size() - 1));
        return true;
    }

    bool have_headers() const { return have_headers_; }
    Row take_headers() { return std::move(headers_); }
    std::vector<std::uint32_t> take_bounds() { return std::move(bounds_); }
    std::vector<std::uint32_t> take_first_cells() { return std::move(first_cell_); }

  private:
    const char* text_;
    Row headers_;
    bool have_headers_ = false;
    std::vector<std::uint32_t> bounds_{0};
    std::vector<std::uint32_t> first_cell_{0};
};

// Upper bounds of the numbers of cells and records of a text, so that the lists of a large
// table are allocated once: a cell or record ends at a comma, a line end or the end.
std::pair<std::size_t, std::size_t> cell_and_record_bounds(std::string_view text) {
    std::size_t separators = 0;
    std::size_t line_ends = 0;
    for (char c : text) {
        separators += c == ',';
        line_ends += c == '\n' || c == '\r';
    }
    return {separators + line_ends + 1, line_ends + 1};
}

// Imports `bytes`; when `owner` holds them, they are released as soon as an encoding decodes
// them, so a large file is never held three times (bytes, text, cells).
std::optional<ImportedTable> import_bytes(std::string_view bytes, std::string* owner) {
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
        ImportSink sink(text->data(), cells, records);
        std::size_t used = parse_csv_in_place(text->data(), text->size(), sink);
        text->resize_uninitialized(used);
        text->shrink_to_fit();
        ImportedTable table;
        table.encoding = encoding;
        table.headers = sink.take_headers();
        table.data =
            RowStore::from_parts(std::move(*text), sink.take_bounds(), sink.take_first_cells());
        table.hash = calculate_file_hash(table.headers, table.data);
        return table;
    }
    return std::nullopt;
}

}  // namespace

std::optional<ImportedTable> import_csv_bytes(std::string_view bytes) {
    return import_bytes(bytes, nullptr);
}

std::optional<ImportedTable> import_csv_file(const std::filesystem::path& path) {
    std::string bytes;
    try {
        bytes = read_file_bytes(path);
    } catch (const std::runtime_error& e) {
        throw ReadError(e.what());
    }
    return import_bytes(bytes, &bytes);
}

std::string file_stem(const std::filesystem::path& path) {
    std::string name = path.filename().string();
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

std::string local_iso_timestamp() {
    timeval now{};
    gettimeofday(&now, nullptr);
    std::tm local{};
    time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    std::string out = text;
    if (now.tv_usec != 0) {
        char fraction[16];
        std::snprintf(fraction, sizeof fraction, ".%06ld", static_cast<long>(now.tv_usec));
        out += fraction;
    }
    return out;
}

}  // namespace torvane
