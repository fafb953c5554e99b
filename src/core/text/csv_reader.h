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

}  // namespace torvane
