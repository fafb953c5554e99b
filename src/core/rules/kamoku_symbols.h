// The account set file kamokuset.txt: each account's symbol (shown before its name in the table)
// and its group (how the summary export totals it), with the built-in symbol table used when the
// file is missing or unreadable.
//
//   [支出]
//   食費=🍴
//   [収入]
//   売上高=💰
#pragma once

#include <array>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>

#include "core/rules/types.h"

namespace torvane {

inline constexpr std::string_view KAMOKU_SET_FILE_NAME = "kamokuset.txt";

// The built-in symbol table, in order. Code points are written out so that variation selectors
// and joiners are exact: 保険料 and 消耗品費 carry no variation selector, 外注費 carries U+FE0F,
// 教育研修費 is a sequence joined by U+200D.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 37>
    KAMOKU_SYMBOLS_DEFAULT = {{
        {"研究資料費", "\U0001F4D6"},
        {"支払手数料", "\U0001F4B8"},
        {"人件費", "\U0001F464"},
        {"通信費", "\U0001F4E1"},
        {"水道光熱費", "\U0001F4A7"},
        {"医療費", "\U0001F48A"},
        {"食費", "\U0001F374"},
        {"接待交際費", "\U0001F37A"},
        {"雑費", "\U0001F9FE"},
        {"保険料", "\U0001F6E1"},
        {"旅費交通費", "\U0001F683"},
        {"地代家賃", "\U0001F3E0"},
        {"銀行引落", "\U0001F3E6"},
        {"消耗品費", "\U0001F58A"},
        {"荷造費", "\U0001F4E6"},
        {"事務用品費", "\U0001F4CE"},
        {"広告宣伝費", "\U0001F4E3"},
        {"修繕費", "\U0001F527"},
        {"車両費", "\U0001F698"},
        {"燃料費", "\U000026FD"},
        {"教育研修費", "\U0001F468\U0000200D\U0001F3EB"},
        {"福利厚生費", "\U0001F389"},
        {"税金", "\U0001F4B2"},
        {"図書費", "\U0001F4D6"},
        {"会議費", "\U0001F91D"},
        {"賃借料", "\U0001F3E0"},
        {"外注費", "\U00002699\U0000FE0F"},
        {"システム利用料", "\U0001F4BB"},
        {"カード引落", "\U000030FB"},
        {"集計外", "\U000030FB"},
        {"事業主貸", "\U000030FB"},
        {"売上高", "\U0001F4B0"},
        {"雑収入", "\U0001F4A1"},
        {"補助金", "\U0001F4B5"},
        {"支払利息", "\U0001F4B0"},
        {"事業主借", "\U000030FB"},
        {"未分類", "\U00002753"},
    }};

// A fresh copy of the built-in table as a symbol map.
SymbolMap default_kamoku_symbols();

// What the account set file gives: account -> symbol (KAMOKU_SYMBOLS) and account -> group
// (KAMOKU_TYPES).
struct KamokuSymbols {
    SymbolMap symbols;
    TypeMap types;
};

// Parses the text of an account set file (well-formed UTF-8, byte-order mark kept as text).
// Only what the file gives: the built-in table is not merged in.
KamokuSymbols parse_kamoku_symbols_text(std::string_view text);

// Reads base/kamokuset.txt. Console lines go to `out`; a failed read also writes a trace to
// `err`. A missing or unreadable file gives the built-in symbols and no groups. Never throws.
KamokuSymbols load_kamoku_symbols(const std::filesystem::path& base, std::ostream& out,
                                  std::ostream& err);

// The account's display text: its symbol, a space and the name; the name alone when it has no
// symbol, an empty one, or is UNCLASSIFIED.
std::string format_kamoku_with_symbol(std::string_view kamoku, const SymbolMap& symbols);

// True exactly when the account's group is "income".
bool is_income_kamoku(std::string_view kamoku_name, const TypeMap& types);

}  // namespace torvane
