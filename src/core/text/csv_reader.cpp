#include "core/text/csv_reader.h"

namespace torvane {

namespace csv_detail {

void throw_cell_too_large() {
    throw CsvReadError("field larger than field limit (" + std::to_string(MAX_CELL_CHARACTERS) +
                       ")");
}

}  // namespace csv_detail

std::vector<std::vector<std::string>> parse_csv_records(std::string_view text) {
    struct Sink {
        const char* text;
        std::vector<std::vector<std::string>> records;
        std::vector<std::string> record;
        std::size_t cell_start = 0;
        void cell_end(std::size_t end) {
            record.emplace_back(text + cell_start, end - cell_start);
            cell_start = end;
        }
        bool record_end() {
            records.push_back(std::move(record));
            record.clear();
            return true;
        }
    };
    std::string buffer(text);
    Sink sink{buffer.data(), {}, {}, 0};
    parse_csv_in_place(buffer.data(), buffer.size(), sink);
    return std::move(sink.records);
}

}  // namespace torvane
