// The definition files, loaded as the window loads them at start-up.
#include <ostream>
#include <system_error>

#include "cli/cli.h"

#include "core/rules/kamoku_file.h"
#include "core/rules/kamoku_symbols.h"
#include "core/rules/keyword_files.h"

namespace torvane::cli {

Rules load_definitions(const std::filesystem::path& base, std::ostream& console) {
    Rules rules;
    KamokuSymbols symbols = load_kamoku_symbols(base, console, console);
    rules.symbols = std::move(symbols.symbols);
    rules.types = std::move(symbols.types);
    rules.kamoku_data = load_kamoku_file(base, console, console);
    // key.txt comes next in the window; no command of this tool calls a service.
    ShopKeywordsResult shop = load_shop_keywords(base, console);
    rules.shop_keywords = std::move(shop.shop_keywords);
    if (shop.error_box) {
        console << *shop.error_box << "\n";
    }
    TotallingKeywordsResult totalling = load_totalling_keywords(base, console);
    rules.payment_keywords = std::move(totalling.payment_keywords);
    rules.income_keywords = std::move(totalling.income_keywords);
    if (totalling.error_box) {
        console << *totalling.error_box << "\n";
    }
    return rules;
}

std::future<Classifier> build_classifier_soon(const Rules& rules) {
    auto build = [&kamoku_data = rules.kamoku_data] { return Classifier(kamoku_data); };
    try {
        return std::async(std::launch::async, build);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, build);
    }
}

}  // namespace torvane::cli
