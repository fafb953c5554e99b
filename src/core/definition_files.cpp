#include "core/definition_files.h"

#include <ostream>

#include "core/rules/kamoku_file.h"
#include "core/rules/kamoku_symbols.h"
#include "core/rules/keyword_files.h"

namespace torvane {

namespace {

// Collects the notices and passes each to the sink as it arises.
struct Notices {
    DefinitionLoad& load;
    const NoticeSink& sink;

    void add(std::string_view file, std::optional<StatusUpdate> status,
             std::optional<std::string> error_box) {
        load.notices.push_back({file, std::move(status), std::move(error_box)});
        if (sink) {
            sink(load.notices.back());
        }
    }
};

void load_symbols(const std::filesystem::path& base, Rules& rules, std::ostream& out,
                  std::ostream& err) {
    KamokuSymbols loaded = load_kamoku_symbols(base, out, err);
    rules.symbols = std::move(loaded.symbols);
    rules.types = std::move(loaded.types);
}

void load_shop(const std::filesystem::path& base, DefinitionLoad& load, Notices& notices,
               std::ostream& out) {
    ShopKeywordsResult result = load_shop_keywords(base, out);
    load.rules.shop_keywords = std::move(result.shop_keywords);
    if (result.error_box) {
        notices.add(SHOP_KEYWORDS_FILE_NAME, std::nullopt, result.error_box);
    }
    if (result.status) {
        notices.add(SHOP_KEYWORDS_FILE_NAME, result.status, std::nullopt);
    }
}

void load_totalling(const std::filesystem::path& base, DefinitionLoad& load, Notices& notices,
                    std::ostream& out) {
    TotallingKeywordsResult result = load_totalling_keywords(base, out);
    load.rules.payment_keywords = std::move(result.payment_keywords);
    load.rules.income_keywords = std::move(result.income_keywords);
    if (result.error_box) {
        notices.add(TOTALLING_FILE_NAME, std::nullopt, result.error_box);
    }
    if (result.status) {
        notices.add(TOTALLING_FILE_NAME, result.status, std::nullopt);
    }
}

}  // namespace

DefinitionLoad load_definition_files(const std::filesystem::path& base, const ApiKeys& keys,
                                     std::ostream& out, std::ostream& err, const NoticeSink& sink) {
    DefinitionLoad load;
    Notices notices{load, sink};
    load_symbols(base, load.rules, out, err);
    load.rules.kamoku_data = load_kamoku_file(base, out, err, &load.kamoku_error);
    KeyFileResult key_file = load_key_file(base, keys);
    load.keys = key_file.keys;
    if (key_file.error_box) {
        notices.add(KEY_FILE_NAME, std::nullopt, key_file.error_box);
    }
    notices.add(KEY_FILE_NAME, key_file.status, std::nullopt);
    load_shop(base, load, notices, out);
    load_totalling(base, load, notices, out);
    load.rules.layouts = load_layout_table(base, out);
    return load;
}

DefinitionLoad reload_definition_files(const std::filesystem::path& base, const ApiKeys& keys,
                                       std::ostream& out, std::ostream& err,
                                       const NoticeSink& sink) {
    DefinitionLoad load;
    Notices notices{load, sink};
    load.keys = keys;
    out << "定義ファイルを再読み込みします..." << std::endl;
    load_shop(base, load, notices, out);
    load_totalling(base, load, notices, out);
    load.rules.layouts = load_layout_table(base, out);
    load_symbols(base, load.rules, out, err);
    load.rules.kamoku_data = load_kamoku_file(base, out, err, &load.kamoku_error);
    notices.add("",
                StatusUpdate{"定義ファイル (keywords, totalling, kamoku) を再読み込みしました",
                             Tone::Success},
                std::nullopt);
    return load;
}

}  // namespace torvane
