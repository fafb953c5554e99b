// The keyword files: shop_keywords.txt (which columns hold a row's shop name) and totalling.txt
// (which columns hold payment and income amounts). Each reader returns complete lists (never
// empty: the built-in list stands in for one the file does not give) together with what the
// window must show.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/report.h"

namespace torvane {

inline constexpr std::string_view SHOP_KEYWORDS_FILE_NAME = "shop_keywords.txt";
inline constexpr std::string_view TOTALLING_FILE_NAME = "totalling.txt";

struct ShopKeywordsResult {
    std::vector<std::string> shop_keywords;
    std::optional<StatusUpdate> status;  // set the status line to this, when present
    std::optional<std::string>
        error_box;  // show an error box "エラー" with this text, when present
};

struct TotallingKeywordsResult {
    std::vector<std::string> payment_keywords;
    std::vector<std::string> income_keywords;
    std::optional<StatusUpdate> status;
    std::optional<std::string> error_box;
};

// Keywords of a shop keyword file's text: trimmed lines, empty and "#" lines skipped.
std::vector<std::string> parse_shop_keywords_text(std::string_view text);

// Payment ("[支出]") and income ("[収入]") keywords of a totalling file's text; lines before the
// first section line are ignored.
struct TotallingSections {
    std::vector<std::string> payment;
    std::vector<std::string> income;
};
TotallingSections parse_totalling_text(std::string_view text);

// Reads base/shop_keywords.txt; console lines go to `out`. Never throws.
ShopKeywordsResult load_shop_keywords(const std::filesystem::path& base, std::ostream& out);

// Reads base/totalling.txt; console lines go to `out`. Never throws.
TotallingKeywordsResult load_totalling_keywords(const std::filesystem::path& base,
                                                std::ostream& out);

}  // namespace torvane
