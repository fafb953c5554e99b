// The in-memory rule tables that classification, drawing, exports and the AI run share.
#pragma once

#include <string>
#include <vector>

#include "core/datasets/layouts.h"
#include "core/ordered_map.h"

namespace torvane {

// Account name -> its shop patterns, accounts in the order the rule file first names them.
using KamokuData = OrderedMap<std::string, std::vector<std::string>>;

// Account name -> symbol text (KAMOKU_SYMBOLS).
using SymbolMap = OrderedMap<std::string, std::string>;

// Account name -> group: "expense", "income", "excluded" or "unclassified" (KAMOKU_TYPES).
using TypeMap = OrderedMap<std::string, std::string>;

// The account of a row that no rule matches.
inline const std::string UNCLASSIFIED = "未分類";

// Built-in shop keyword list, in order of priority.
inline const std::vector<std::string> SHOP_KEYWORDS_DEFAULT = {
    "摘要", "適用", "入出金内容", "店名", "利用先", "取引先", "内容"};

// Built-in payment and income keyword lists of the summary export.
inline const std::vector<std::string> PAYMENT_KEYWORDS_DEFAULT = {"支払", "支出", "出金"};
inline const std::vector<std::string> INCOME_KEYWORDS_DEFAULT = {"入金", "収入", "お預り"};

// Everything classification and display need, as currently loaded.
struct Rules {
    KamokuData kamoku_data;
    SymbolMap symbols;
    TypeMap types;
    std::vector<std::string> shop_keywords = SHOP_KEYWORDS_DEFAULT;
    std::vector<std::string> payment_keywords = PAYMENT_KEYWORDS_DEFAULT;
    std::vector<std::string> income_keywords = INCOME_KEYWORDS_DEFAULT;
    // The statement layouts of layouts.txt; empty without that file, and then every statement is
    // read by the keywords alone.
    LayoutTable layouts;
};

}  // namespace torvane
