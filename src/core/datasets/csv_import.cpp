#include "core/datasets/csv_import.h"

#include <openssl/evp.h>
#include <sys/time.h>

#include <ctime>
#include <memory>

#include "core/text/decode.h"
#include "core/text/files.h"
#include "core/text/unicode.h"

namespace torvane {

namespace {

// Writes the canonical JSON text of a table to a sink in pieces, so the fingerprint of a large
// file never needs the whole text in memory.
template <typename Sink>
void write_canonical_json(const Row& headers, const std::vector<Row>& data, Sink& sink) {
    static const char HEX[] = "0123456789abcdef";
    std::string buffer;
    buffer.reserve(1 << 16);
    auto flush = [&] {
        sink(buffer);
        buffer.clear();
    };
    auto escape_u = [&](unsigned unit) {
        const char escaped[6] = {'\\',
                                 'u',
                                 HEX[(unit >> 12) & 0xF],
                                 HEX[(unit >> 8) & 0xF],
                                 HEX[(unit >> 4) & 0xF],
                                 HEX[unit & 0xF]};
        buffer.append(escaped, 6);
    };
    auto cell = [&](const std::string& text) {
        buffer += '"';
        std::size_t pos = 0;
        while (pos < text.size()) {
            // Printable ASCII other than the quote and the backslash is written as it is.
            std::size_t run = pos;
            while (run < text.size()) {
                auto c = static_cast<unsigned char>(text[run]);
                if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') {
                    break;
                }
                ++run;
            }
            buffer.append(text, pos, run - pos);
            pos = run;
            if (pos >= text.size()) {
                break;
            }
            char32_t cp;
            auto lead = static_cast<unsigned char>(text[pos]);
            if ((lead & 0xF0) == 0xE0 && pos + 2 < text.size()) {
                // Three-byte characters (most Japanese text) decoded inline.
                cp = (char32_t{lead & 0x0Fu} << 12) |
                     (char32_t{static_cast<unsigned char>(text[pos + 1]) & 0x3Fu} << 6) |
                     char32_t{static_cast<unsigned char>(text[pos + 2]) & 0x3Fu};
                pos += 3;
            } else {
                cp = next_code_point(text, pos);
            }
            switch (cp) {
                case '"':
                    buffer += "\\\"";
                    break;
                case '\\':
                    buffer += "\\\\";
                    break;
                case '\b':
                    buffer += "\\b";
                    break;
                case '\t':
                    buffer += "\\t";
                    break;
                case '\n':
                    buffer += "\\n";
                    break;
                case '\f':
                    buffer += "\\f";
                    break;
                case '\r':
                    buffer += "\\r";
                    break;
                default:
                    if (cp > 0xFFFF) {
                        char32_t v = cp - 0x10000;
                        escape_u(0xD800 + (v >> 10));
                        escape_u(0xDC00 + (v & 0x3FF));
                    } else {
                        escape_u(cp);
                    }
            }
        }
        buffer += '"';
        if (buffer.size() > (1 << 15)) {
            flush();
        }
    };
    auto row = [&](const Row& cells) {
        buffer += '[';
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i) {
                buffer += ", ";
            }
            cell(cells[i]);
        }
        buffer += ']';
    };
    buffer += "{\"data\": [";
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (i) {
            buffer += ", ";
        }
        row(data[i]);
    }
    buffer += "], \"headers\": ";
    row(headers);
    buffer += '}';
    flush();
}

}  // namespace

std::string canonical_table_json(const Row& headers, const std::vector<Row>& data) {
    std::string text;
    auto sink = [&](const std::string& piece) { text += piece; };
    write_canonical_json(headers, data, sink);
    return text;
}

std::string calculate_file_hash(const Row& headers, const std::vector<Row>& data) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) {
        throw std::runtime_error("MD5 is not available");
    }
    auto sink = [&](const std::string& piece) {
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

std::optional<ImportedTable> import_csv_bytes(std::string_view bytes) {
    for (const auto& encoding : IMPORT_ENCODINGS) {
        std::optional<std::string> text = decode_strict(bytes, encoding);
        if (!text || text->empty()) {
            continue;
        }
        std::vector<Row> records = parse_csv_records(*text);
        text.reset();
        if (records.empty()) {
            continue;
        }
        ImportedTable table;
        table.encoding = encoding;
        table.headers = std::move(records.front());
        table.data.reserve(records.size() - 1);
        for (std::size_t i = 1; i < records.size(); ++i) {
            bool blank = true;
            for (const auto& cell : records[i]) {
                if (!is_blank(cell)) {
                    blank = false;
                    break;
                }
            }
            if (!blank) {
                table.data.push_back(std::move(records[i]));
            }
        }
        table.hash = calculate_file_hash(table.headers, table.data);
        return table;
    }
    return std::nullopt;
}

std::optional<ImportedTable> import_csv_file(const std::filesystem::path& path) {
    std::string bytes;
    try {
        bytes = read_file_bytes(path);
    } catch (const std::runtime_error& e) {
        throw ReadError(e.what());
    }
    return import_csv_bytes(bytes);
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
