#include "core/rules/kamoku_symbols.h"

#include <optional>
#include <ostream>

#include "core/rules/console.h"
#include "core/text/files.h"
#include "core/text/unicode.h"

namespace torvane {

namespace {

// The exact header lines that open a group; anything else in brackets is an ordinary line.
std::optional<std::string> group_of_header(std::string_view line) {
    if (line == "[支出]") {
        return "expense";
    }
    if (line == "[収入]") {
        return "income";
    }
    if (line == "[集計外]") {
        return "excluded";
    }
    if (line == "[未分類]") {
        return "unclassified";
    }
    return std::nullopt;
}

KamokuSymbols defaults() {
    return {default_kamoku_symbols(), {}};
}

}  // namespace

SymbolMap default_kamoku_symbols() {
    SymbolMap map;
    for (const auto& [name, symbol] : KAMOKU_SYMBOLS_DEFAULT) {
        map.set(std::string(name), std::string(symbol));
    }
    return map;
}

KamokuSymbols parse_kamoku_symbols_text(std::string_view text) {
    KamokuSymbols result;
    std::optional<std::string> group;
    for (const auto& raw : split_lines(text)) {
        std::string_view line = trim_view(raw);
        if (line.empty() || starts_with(line, "#")) {
            continue;
        }
        if (auto header = group_of_header(line)) {
            group = std::move(header);
            continue;
        }
        std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            continue;
        }
        std::string name = trim(line.substr(0, eq));
        result.symbols.set(name, trim(line.substr(eq + 1)));
        if (group) {
            result.types.set(name, *group);
        }
    }
    return result;
}

KamokuSymbols load_kamoku_symbols(const std::filesystem::path& base, std::ostream& out,
                                  std::ostream& err) {
    std::filesystem::path path = base / KAMOKU_SET_FILE_NAME;
    if (!definition_file_exists(path)) {
        out << "警告: " << path_text(path) << " が見つかりません。デフォルト値を使用します。\n";
        return defaults();
    }
    KamokuSymbols result;
    try {
        result = parse_kamoku_symbols_text(read_utf8_file(path));
    } catch (const std::exception& e) {
        out << "kamokuset.txtの読み込みエラー: " << e.what() << "\n"
            << "デフォルト値を使用します。\n"
            << std::flush;
        write_trace(err, e, "load_kamoku_symbols", path);
        return defaults();
    }
    std::size_t expense = 0, income = 0, excluded = 0;
    for (const auto& [name, group] : result.types) {
        expense += group == "expense";
        income += group == "income";
        excluded += group == "excluded";
    }
    out << "科目シンボルを読み込みました: " << result.symbols.size() << "科目\n"
        << "科目タイプ: " << expense << "支出, " << income << "収入, " << excluded << "集計外\n";
    return result;
}

std::string format_kamoku_with_symbol(std::string_view kamoku, const SymbolMap& symbols) {
    std::string name(kamoku);
    const std::string* symbol = symbols.find(name);
    if (symbol == nullptr || symbol->empty() || name == UNCLASSIFIED) {
        return name;
    }
    return *symbol + " " + name;
}

bool is_income_kamoku(std::string_view kamoku_name, const TypeMap& types) {
    const std::string* group = types.find(std::string(kamoku_name));
    return group != nullptr && *group == "income";
}

}  // namespace torvane
