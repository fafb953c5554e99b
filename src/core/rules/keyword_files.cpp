#include "core/rules/keyword_files.h"

#include <ostream>

#include "core/rules/console.h"
#include "core/rules/types.h"
#include "core/text/files.h"
#include "core/text/unicode.h"

namespace torvane {

namespace {

// The trimmed lines that carry content: empty lines and comment lines are skipped.
std::vector<std::string> content_lines(std::string_view text) {
    std::vector<std::string> lines;
    for (const auto& raw : split_lines(text)) {
        std::string_view line = trim_view(raw);
        if (!line.empty() && !starts_with(line, "#")) {
            lines.emplace_back(line);
        }
    }
    return lines;
}

}  // namespace

std::vector<std::string> parse_shop_keywords_text(std::string_view text) {
    return content_lines(text);
}

TotallingSections parse_totalling_text(std::string_view text) {
    TotallingSections sections;
    std::vector<std::string>* section = nullptr;
    for (auto& line : content_lines(text)) {
        if (line == "[支出]") {
            section = &sections.payment;
        } else if (line == "[収入]") {
            section = &sections.income;
        } else if (section != nullptr) {
            section->push_back(std::move(line));
        }
    }
    return sections;
}

ShopKeywordsResult load_shop_keywords(const std::filesystem::path& base, std::ostream& out) {
    std::filesystem::path path = base / SHOP_KEYWORDS_FILE_NAME;
    ShopKeywordsResult result{SHOP_KEYWORDS_DEFAULT, std::nullopt, std::nullopt};
    if (!definition_file_exists(path)) {
        out << "情報: " << path_text(path)
            << " が見つかりません。デフォルトの店名キーワードを使用します。\n";
        return result;
    }
    std::vector<std::string> keywords;
    try {
        keywords = parse_shop_keywords_text(read_utf8_file(path));
    } catch (const std::exception& e) {
        out << "shop_keywords.txtの読み込みエラー: " << e.what() << "\n";
        result.error_box = std::string("shop_keywords.txtの読み込みに失敗: ") + e.what();
        return result;
    }
    if (keywords.empty()) {
        out << "警告: shop_keywords.txt は空です。デフォルト値を使用します。\n";
        return result;
    }
    out << "shop_keywords.txtから " << keywords.size()
        << " 個のキーワードを読み込みました: " << format_keyword_list(keywords) << "\n";
    result.shop_keywords = std::move(keywords);
    result.status =
        StatusUpdate{"店名キーワード(shop_keywords.txt)を読み込みました", Tone::Success};
    return result;
}

TotallingKeywordsResult load_totalling_keywords(const std::filesystem::path& base,
                                                std::ostream& out) {
    std::filesystem::path path = base / TOTALLING_FILE_NAME;
    TotallingKeywordsResult result{PAYMENT_KEYWORDS_DEFAULT, INCOME_KEYWORDS_DEFAULT, std::nullopt,
                                   std::nullopt};
    if (!definition_file_exists(path)) {
        out << "情報: " << path_text(path)
            << " が見つかりません。デフォルトの集計キーワードを使用します。\n";
        return result;
    }
    TotallingSections sections;
    try {
        sections = parse_totalling_text(read_utf8_file(path));
    } catch (const std::exception& e) {
        out << "totalling.txtの読み込みエラー: " << e.what() << "\n";
        result.error_box = std::string("totalling.txtの読み込みに失敗: ") + e.what();
        return result;
    }
    bool from_file = !sections.payment.empty() || !sections.income.empty();
    if (!sections.payment.empty()) {
        out << "totalling.txtから " << sections.payment.size()
            << " 個の支出キーワードを読み込みました: " << format_keyword_list(sections.payment)
            << "\n";
        result.payment_keywords = std::move(sections.payment);
    } else {
        out << "totalling.txtに[支出]キーワードが見つかりません。デフォルト値を使用します。\n";
    }
    if (!sections.income.empty()) {
        out << "totalling.txtから " << sections.income.size()
            << " 個の収入キーワードを読み込みました: " << format_keyword_list(sections.income)
            << "\n";
        result.income_keywords = std::move(sections.income);
    } else {
        out << "totalling.txtに[収入]キーワードが見つかりません。デフォルト値を使用します。\n";
    }
    if (from_file) {
        result.status =
            StatusUpdate{"集計キーワード(totalling.txt)を読み込みました", Tone::Success};
    }
    return result;
}

}  // namespace torvane
