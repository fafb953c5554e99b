// The CSV dialect of statement files.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace torvane {

// A cell longer than this many characters is a read failure.
constexpr std::size_t MAX_CELL_CHARACTERS = 131072;

class CsvReadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Reads all records of decoded UTF-8 text. CR LF and a lone CR are read as LF, inside quoted cells
// too. Cells are separated by ","; a cell that begins with a double quote runs to the next
// undoubled quote, and what follows the closing quote up to the next comma or line end is added to
// it. An empty line is a record with no cells; a quoted cell left open at the end of the text
// ends there. Throws CsvReadError for a cell over MAX_CELL_CHARACTERS.
std::vector<std::vector<std::string>> parse_csv_records(std::string_view text);

namespace csv_detail {

[[noreturn]] void throw_cell_too_large();

// Checks a cell's length in characters; bytes bound characters from above, so most cells need
// no count.
inline void check_cell_length(const char* cell, std::size_t bytes) {
    if (bytes <= MAX_CELL_CHARACTERS) {
        return;
    }
    std::size_t characters = 0;
    for (std::size_t k = 0; k < bytes; ++k) {
        characters += (static_cast<unsigned char>(cell[k]) & 0xC0) != 0x80;
    }
    if (characters > MAX_CELL_CHARACTERS) {
        throw_cell_too_large();
    }
}

// The bytes that end a run of cell text: comma and line ends outside quotes, quote and line ends
// inside them.
inline bool ends_plain_run(char c) {
    return static_cast<unsigned char>(c) <= ',' && (c == ',' || c == '\n' || c == '\r');
}
inline bool ends_quoted_run(char c) {
    return static_cast<unsigned char>(c) <= '"' && (c == '"' || c == '\n' || c == '\r');
}

}  // namespace csv_detail

// The same dialect, read in place: the cells' texts are written back to back over the text from
// its start (a cell's text is never longer than the bytes it is read from). After each cell,
// sink.cell_end(end) gets the offset where its text ends; after each record sink.record_end()
// says whether to keep the record's texts (false: the next record's texts overwrite them).
// Returns the offset where the kept texts end.
template <typename Sink>
std::size_t parse_csv_in_place(char* s, std::size_t n, Sink& sink) {
    std::size_t i = 0;
    std::size_t w = 0;
    auto is_line_end = [s](std::size_t at) { return s[at] == '\n' || s[at] == '\r'; };
    // Skips the line end at `at` (LF, CR LF or a lone CR).
    auto skip_line_end = [s, n](std::size_t at) {
        return s[at] == '\r' && at + 1 < n && s[at + 1] == '\n' ? at + 2 : at + 1;
    };
    while (i < n) {
        const std::size_t record_start = w;
        if (is_line_end(i)) {
            i = skip_line_end(i);  // an empty line is a record without cells
        } else {
            for (;;) {
                // A cell starts at i (i may be n after a trailing comma).
                const std::size_t cell_start = w;
                if (i < n && s[i] == '"') {
                    ++i;
                    while (i < n) {
                        while (i < n && !csv_detail::ends_quoted_run(s[i])) {
                            s[w++] = s[i++];
                        }
                        if (i >= n) {
                            break;  // the text ends inside the quoted cell
                        }
                        if (is_line_end(i)) {
                            i = skip_line_end(i);
                            s[w++] = '\n';
                        } else if (i + 1 < n && s[i + 1] == '"') {
                            i += 2;
                            s[w++] = '"';
                        } else {
                            ++i;  // the closing quote
                            break;
                        }
                    }
                }
                // Unquoted text, or what follows a closing quote, up to a comma or line end.
                while (i < n && !csv_detail::ends_plain_run(s[i])) {
                    s[w++] = s[i++];
                }
                csv_detail::check_cell_length(s + cell_start, w - cell_start);
                sink.cell_end(w);
                if (i < n && s[i] == ',') {
                    ++i;
                    continue;
                }
                break;
            }
            if (i < n) {
                i = skip_line_end(i);
            }
        }
        if (!sink.record_end()) {
            w = record_start;
        }
    }
    return w;
}

}  // namespace torvane
