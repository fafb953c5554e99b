#include "core/text/csv_reader.h"

namespace torvane {

namespace {

class CellBuilder {
  public:
    void add(char c) {
        cell_ += c;
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++characters_ > MAX_CELL_CHARACTERS) {
            throw CsvReadError("field larger than field limit (" +
                               std::to_string(MAX_CELL_CHARACTERS) + ")");
        }
    }
    std::string take() {
        characters_ = 0;
        return std::move(cell_);
    }

  private:
    std::string cell_;
    std::size_t characters_ = 0;
};

}  // namespace

std::vector<std::vector<std::string>> parse_csv_records(std::string_view text) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    CellBuilder cell;
    const std::size_t n = text.size();
    std::size_t i = 0;

    // At a line end (LF, CR LF or lone CR) at i: how many bytes it takes, else 0.
    auto line_end = [&](std::size_t at) -> std::size_t {
        if (text[at] == '\n') {
            return 1;
        }
        if (text[at] == '\r') {
            return at + 1 < n && text[at + 1] == '\n' ? 2 : 1;
        }
        return 0;
    };

    while (i < n) {
        // Start of a record.
        if (std::size_t le = line_end(i)) {
            records.emplace_back();  // an empty line
            i += le;
            continue;
        }
        for (;;) {
            // Start of a cell at i (i may be n after a trailing comma).
            if (i < n && text[i] == '"') {
                ++i;
                for (;;) {
                    if (i >= n) {
                        break;  // the file ends inside the quoted cell
                    }
                    char c = text[i];
                    if (c == '"') {
                        if (i + 1 < n && text[i + 1] == '"') {
                            cell.add('"');
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    if (std::size_t le = line_end(i)) {
                        cell.add('\n');
                        i += le;
                        continue;
                    }
                    cell.add(c);
                    ++i;
                }
            }
            // Unquoted text, or what follows a closing quote, up to a comma or line end.
            while (i < n && text[i] != ',' && line_end(i) == 0) {
                cell.add(text[i]);
                ++i;
            }
            record.push_back(cell.take());
            if (i < n && text[i] == ',') {
                ++i;
                continue;
            }
            break;
        }
        if (i < n) {
            i += line_end(i);
        }
        records.push_back(std::move(record));
        record.clear();
    }
    return records;
}

}  // namespace torvane
