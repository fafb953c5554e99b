#include "core/text/csv_reader.h"

namespace torvane {

namespace {

// Collects one cell from spans of the text, counting its characters against the limit.
class CellBuilder {
  public:
    void add(std::string_view span) {
        cell_.append(span);
        for (char c : span) {
            characters_ += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        }
        check();
    }
    void add(char c) {
        cell_ += c;
        ++characters_;
        check();
    }
    std::string take() {
        characters_ = 0;
        std::string cell = std::move(cell_);
        cell_.clear();
        return cell;
    }

  private:
    void check() const {
        if (characters_ > MAX_CELL_CHARACTERS) {
            throw CsvReadError("field larger than field limit (" +
                               std::to_string(MAX_CELL_CHARACTERS) + ")");
        }
    }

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

    auto is_line_end = [&](std::size_t at) { return text[at] == '\n' || text[at] == '\r'; };
    // Skips the line end at `at` (LF, CR LF or a lone CR).
    auto skip_line_end = [&](std::size_t at) {
        return text[at] == '\r' && at + 1 < n && text[at + 1] == '\n' ? at + 2 : at + 1;
    };

    while (i < n) {
        if (is_line_end(i)) {
            records.emplace_back();  // an empty line is a record without cells
            i = skip_line_end(i);
            continue;
        }
        for (;;) {
            // A cell starts at i (i may be n after a trailing comma).
            if (i < n && text[i] == '"') {
                ++i;
                while (i < n) {
                    std::size_t stop = i;
                    while (stop < n && text[stop] != '"' && !is_line_end(stop)) {
                        ++stop;
                    }
                    cell.add(text.substr(i, stop - i));
                    i = stop;
                    if (i >= n) {
                        break;  // the text ends inside the quoted cell
                    }
                    if (is_line_end(i)) {
                        cell.add('\n');
                        i = skip_line_end(i);
                    } else if (i + 1 < n && text[i + 1] == '"') {
                        cell.add('"');
                        i += 2;
                    } else {
                        ++i;  // the closing quote
                        break;
                    }
                }
            }
            // Unquoted text, or what follows a closing quote, up to a comma or line end.
            std::size_t stop = i;
            while (stop < n && text[stop] != ',' && !is_line_end(stop)) {
                ++stop;
            }
            cell.add(text.substr(i, stop - i));
            i = stop;
            record.push_back(cell.take());
            if (i < n && text[i] == ',') {
                ++i;
                continue;
            }
            break;
        }
        if (i < n) {
            i = skip_line_end(i);
        }
        std::size_t cells = record.size();
        records.push_back(std::move(record));
        record = {};
        record.reserve(cells);
    }
    return records;
}

}  // namespace torvane
