#include "core/rules/classify.h"

#include <unordered_map>
#include <unordered_set>

#include "core/text/string_index.h"
#include "core/text/unicode.h"

namespace torvane {

ShopNameFinder::ShopNameFinder(const Row& headers, const std::vector<std::string>& shop_keywords)
    : rank_(headers.size(), NONE) {
    for (const auto& keyword : shop_keywords) {
        for (std::size_t i = 0; i < headers.size(); ++i) {
            // A column already listed under a better keyword would give the same answer again.
            if (rank_[i] == NONE && headers[i].find(keyword) != std::string::npos) {
                rank_[i] = static_cast<std::uint32_t>(columns_.size());
                columns_.push_back(static_cast<std::uint32_t>(i));
            }
        }
    }
}

bool ShopNameFinder::is_blank_cell(std::string_view cell) {
    return is_blank(cell);
}

std::string get_shop_name_from_row(const Row& row, const Row& headers,
                                   const std::vector<std::string>& shop_keywords) {
    return std::string(ShopNameFinder(headers, shop_keywords).find(row));
}

std::string get_shop_name_from_row(const RowView& row, const Row& headers,
                                   const std::vector<std::string>& shop_keywords) {
    return std::string(ShopNameFinder(headers, shop_keywords).find(row));
}

std::string matching_form(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == ' ' || c == '{' || c == '\t') {
            continue;
        }
        // U+3000 is E3 80 80 in UTF-8.
        if (c == '\xE3' && i + 2 < text.size() && text[i + 1] == '\x80' && text[i + 2] == '\x80') {
            i += 2;
            continue;
        }
        out += c;
    }
    return out;
}

Classifier::Form Classifier::make_form(std::string_view text) {
    Form form{matching_form(text), 0};
    std::size_t pos = 0;
    while (pos < form.text.size()) {
        char32_t cp = next_code_point(form.text, pos);
        form.signature |= std::uint64_t{1}
                          << ((static_cast<std::uint32_t>(cp) * 2654435761u) >> 26);
    }
    return form;
}

Classifier::Classifier(const KamokuData& kamoku_data) {
    accounts_.reserve(kamoku_data.size());
    for (const auto& [name, patterns] : kamoku_data) {
        Account account{&name, {}};
        for (const auto& pattern : patterns) {
            Form form = make_form(pattern);
            if (!form.text.empty()) {
                account.patterns.push_back(std::move(form));
            }
        }
        accounts_.push_back(std::move(account));
    }
}

const std::string& Classifier::classify(std::string_view shop_name) const {
    if (shop_name.empty()) {
        return UNCLASSIFIED;
    }
    const Form shop = make_form(shop_name);
    if (shop.text.empty()) {
        return UNCLASSIFIED;
    }
    for (const auto& account : accounts_) {
        for (const auto& pattern : account.patterns) {
            // Byte containment of well-formed UTF-8 is code-point containment.
            bool found = pattern.text.size() <= shop.text.size()
                             ? (pattern.signature & ~shop.signature) == 0 &&
                                   shop.text.find(pattern.text) != std::string::npos
                             : (shop.signature & ~pattern.signature) == 0 &&
                                   pattern.text.find(shop.text) != std::string::npos;
            if (found) {
                return *account.name;
            }
        }
    }
    return UNCLASSIFIED;
}

std::string classify_shop(std::string_view shop_name, const KamokuData& kamoku_data) {
    return Classifier(kamoku_data).classify(shop_name);
}

std::vector<std::string> extract_unclassified_shops(const Dataset& dataset, const Rules& rules) {
    Classifier classifier(rules.kamoku_data);
    ShopNameFinder finder(dataset.headers, rules.shop_keywords);
    std::vector<std::string> result;
    StringIndex seen;
    for (const RowView row : dataset.data) {
        std::string_view shop = finder.find(row);
        if (shop.empty() || !seen.insert(shop).second) {
            continue;
        }
        if (classifier.classify(shop) == UNCLASSIFIED) {
            result.emplace_back(shop);
        }
    }
    return result;
}

}  // namespace torvane
