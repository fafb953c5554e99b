#include "core/export/summary.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <exception>
#include <future>
#include <numeric>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "core/export/export.h"
#include "core/report.h"
#include "core/rules/classify.h"
#include "core/rules/kamoku_symbols.h"
#include "core/rules/shop_numbers.h"
#include "core/text/number.h"
#include "core/text/unicode.h"

namespace torvane {

namespace {

const std::string AMOUNT_HEADER_WORD = "金額";
const std::string EXCLUDED_NOTE = "（集計外）";
const std::string GRAND_TOTAL = "総合計";

bool contains_any(const std::string& text, const std::vector<std::string>& words) {
    return std::any_of(words.begin(), words.end(),
                       [&](const std::string& w) { return text.find(w) != std::string::npos; });
}

std::vector<std::string> lowered(const std::vector<std::string>& words) {
    std::vector<std::string> out;
    out.reserve(words.size());
    for (const auto& w : words) {
        out.push_back(to_lower(w));
    }
    return out;
}

// Characters shown as escapes in the list notation: controls, format characters, surrogates,
// private use, unassigned code points and separators other than the plain space.
bool is_printable(char32_t cp) {
    if (cp == ' ') {
        return true;
    }
    switch (u_charType(static_cast<UChar32>(cp))) {
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_SURROGATE:
        case U_PRIVATE_USE_CHAR:
        case U_UNASSIGNED:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
        case U_SPACE_SEPARATOR:
            return false;
        default:
            return true;
    }
}

void append_escape(std::string& out, char32_t cp) {
    char buffer[16];
    if (cp < 0x100) {
        std::snprintf(buffer, sizeof buffer, "\\x%02x", static_cast<unsigned>(cp));
    } else if (cp < 0x10000) {
        std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(cp));
    } else {
        std::snprintf(buffer, sizeof buffer, "\\U%08x", static_cast<unsigned>(cp));
    }
    out += buffer;
}

bool is_excluded_account(const TypeMap& types, const std::string& account) {
    const std::string* group = types.find(account);
    return group != nullptr && *group == "excluded";
}

// Adds the amounts of the cells in `columns` (ascending) that the row has.
void add_amounts(const RowView& row, const std::vector<std::size_t>& columns, double& side) {
    for (std::size_t column : columns) {
        if (column >= row.size()) {
            break;
        }
        side += std::abs(get_numeric_value(row[column]));
    }
}

// Below this many rows a second thread costs more than it saves.
constexpr std::size_t PARALLEL_MONEY_ROWS = 20'000;
constexpr std::size_t MONEY_CHUNK = 16'384;

// A row's money before its account is known: its payment cells, or its amount cells (a dataset
// has one kind or the other), added in column order from 0; and its income cells.
struct RowMoney {
    double own;
    double income;
};

RowMoney row_money(const RowView& row, const ColumnRoles& roles) {
    RowMoney money{0.0, 0.0};
    add_amounts(row, roles.payment, money.own);
    add_amounts(row, roles.income, money.income);
    add_amounts(row, roles.amount, money.own);
    return money;
}

// An account's slot in the totals and whether that account counts as income.
struct Slot {
    std::size_t index;
    bool income_account;
};

// The slot of each distinct shop name. Shops in order of first appearance: accounts enter the
// totals in the order rows meet them.
std::vector<Slot> classify_shops(const ShopNumbers& shops, const Classifier& classifier,
                                 const TypeMap& types, Summary& summary) {
    std::vector<Slot> slot_of_shop;
    slot_of_shop.reserve(shops.names.size());
    // The classifier answers with a reference to the account's name in the rule map or to
    // UNCLASSIFIED, so an account's slot is found by that address first; the name itself is
    // looked up once per address (a rule map may also name an account 未分類).
    std::unordered_map<const std::string*, Slot> slot_of_name;
    std::unordered_map<std::string_view, std::size_t> slot_of_account;
    for (std::uint32_t shop = 0; shop < shops.names.size(); ++shop) {
        const std::string& account = classifier.classify(shops.names.text(shop));
        auto [known, added] = slot_of_name.try_emplace(&account);
        if (added) {
            auto [at, fresh] = slot_of_account.try_emplace(account, summary.totals.size());
            if (fresh) {
                summary.totals[account];
            }
            known->second = Slot{at->second, is_income_kamoku(account, types)};
        }
        slot_of_shop.push_back(known->second);
    }
    return slot_of_shop;
}

}  // namespace

ColumnRoles find_column_roles(const Row& headers, const std::vector<std::string>& payment_keywords,
                              const std::vector<std::string>& income_keywords) {
    std::vector<std::string> payment = lowered(payment_keywords);
    std::vector<std::string> income = lowered(income_keywords);
    ColumnRoles roles;
    for (std::size_t i = 0; i < headers.size(); ++i) {
        std::string header = to_lower(headers[i]);
        if (contains_any(header, payment)) {
            roles.payment.push_back(i);
        } else if (contains_any(header, income)) {
            roles.income.push_back(i);
        }
    }
    if (roles.payment.empty() && roles.income.empty()) {
        for (std::size_t i = 0; i < headers.size(); ++i) {
            if (headers[i].find(AMOUNT_HEADER_WORD) != std::string::npos) {
                roles.amount.push_back(i);
            }
        }
    }
    return roles;
}

std::string quoted_text(std::string_view text) {
    bool has_single = text.find('\'') != std::string_view::npos;
    bool has_double = text.find('"') != std::string_view::npos;
    char quote = has_single && !has_double ? '"' : '\'';
    std::string out(1, quote);
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t cp = next_code_point(text, pos);
        if (cp == '\\' || cp == static_cast<char32_t>(quote)) {
            out += '\\';
            out += static_cast<char>(cp);
        } else if (cp == '\t') {
            out += "\\t";
        } else if (cp == '\n') {
            out += "\\n";
        } else if (cp == '\r') {
            out += "\\r";
        } else if (!is_printable(cp)) {
            append_escape(out, cp);
        } else {
            append_utf8(out, cp);
        }
    }
    out += quote;
    return out;
}

std::string keyword_list_text(const std::vector<std::string>& keywords) {
    std::string out = "[";
    for (std::size_t i = 0; i < keywords.size(); ++i) {
        if (i > 0) {
            out += ", ";
        }
        out += quoted_text(keywords[i]);
    }
    out += "]";
    return out;
}

std::string no_money_column_warning(const std::vector<std::string>& payment_keywords,
                                    const std::vector<std::string>& income_keywords) {
    return "集計対象となる列が見つかりません。\n(支出キーワード: " +
           keyword_list_text(payment_keywords) +
           ")\n(収入キーワード: " + keyword_list_text(income_keywords) +
           ")\nまたは「金額」列が必要です。";
}

std::string no_money_column_warning(const Rules& rules, const Row& headers) {
    std::string text = no_money_column_warning(rules.payment_keywords, rules.income_keywords);
    if (rules.layouts.empty()) {
        return text;
    }
    text += "\n見出し: ";
    text += keyword_list_text(std::vector<std::string>(headers.begin(), headers.end()));
    text += "\nこの見出しの形式を layouts.txt に書くと読めます。";
    return text;
}

namespace {

// The summary of a statement of a known layout: only its transaction rows, their money by the
// layout's columns and sign rule.
Summary summarize_by_layout(const Dataset& dataset, const Rules& rules, const LayoutColumns& layout,
                            const Classifier* given) {
    std::optional<Classifier> built;
    if (!given) {
        built.emplace(rules.kamoku_data);
    }
    const Classifier& classifier = given ? *given : *built;
    const ShopNameFinder finder(dataset.headers, rules);
    Summary summary;
    std::unordered_map<std::string_view, Slot> slot_of_shop;
    std::unordered_map<std::string, std::size_t> slot_of_account;
    for (const RowView row : dataset.data) {
        if (!is_transaction_row(row, layout)) {
            ++summary.skipped_rows;
            continue;
        }
        const std::string_view shop = finder.find(row);
        auto [known, added] = slot_of_shop.try_emplace(shop);
        if (added) {
            const std::string& account = classifier.classify(shop);
            auto [at, fresh] = slot_of_account.try_emplace(account, summary.totals.size());
            if (fresh) {
                summary.totals[account];
            }
            known->second = Slot{at->second, is_income_kamoku(account, rules.types)};
        }
        const LayoutMoney money = layout_row_money(row, layout);
        summary.unreadable_amounts += money.unreadable;
        AccountTotals& totals = summary.totals.entry(known->second.index).second;
        if (known->second.income_account) {
            totals.income += money.out + money.in;
        } else {
            totals.expense += money.out;
            totals.income += money.in;
        }
    }
    return summary;
}

// The summary of a dataset whose money columns are known, with the given classifier or, without
// one, a classifier of the rules built here.
Summary summarize_rows(const Dataset& dataset, const Rules& rules, const ColumnRoles& roles,
                       const Classifier* given) {
    const std::size_t rows = dataset.data.size();
    // A large statement's classifier is built, and then its money cells are read, on a second
    // thread while the shop names are numbered and classified; the sums then add up the same
    // values in the same order.
    std::optional<Classifier> built;
    std::promise<void> built_promise;
    std::future<void> built_future = built_promise.get_future();
    std::vector<RowMoney> money;
    std::atomic<std::size_t> next_chunk{0};
    auto read_money = [&] {
        for (;;) {
            const std::size_t begin = next_chunk.fetch_add(MONEY_CHUNK);
            if (begin >= rows) {
                return;
            }
            const std::size_t end = std::min(rows, begin + MONEY_CHUNK);
            for (std::size_t r = begin; r < end; ++r) {
                money[r] = row_money(dataset.data[r], roles);
            }
        }
    };
    std::optional<std::thread> helper;
    std::exception_ptr helper_error;
    if (rows >= PARALLEL_MONEY_ROWS) {
        if (roles.income.size() <= 1) {
            money.resize(rows);
        }
        try {
            if (given == nullptr || !money.empty()) {
                helper.emplace([&] {
                    try {
                        if (!given) {
                            built.emplace(rules.kamoku_data);
                        }
                        built_promise.set_value();
                    } catch (...) {
                        built_promise.set_exception(std::current_exception());
                        return;
                    }
                    try {
                        if (!money.empty()) {
                            read_money();
                        }
                    } catch (...) {
                        helper_error = std::current_exception();
                    }
                });
            }
        } catch (const std::system_error&) {
            // No second thread: everything is done here, one step after the other.
            money.clear();
        }
    }
    // Statements repeat shop names a lot: each distinct name is classified once, and remembers
    // its account's slot in the totals and whether that account counts as income.
    ShopNumbers shops;
    Summary summary;
    std::vector<Slot> slot_of_shop;
    try {
        shops = number_shop_names(dataset, rules);
        if (helper) {
            built_future.get();
        } else if (!given) {
            built.emplace(rules.kamoku_data);
        }
        const Classifier& classifier = given ? *given : *built;
        if (helper || given) {
            // Built on another thread: its index is not in this core's cache.
            classifier.warm_up(shops.names.size());
        }
        slot_of_shop = classify_shops(shops, classifier, rules.types, summary);
        if (!money.empty()) {
            read_money();
        }
    } catch (...) {
        if (helper) {
            next_chunk = rows;
            helper->join();
        }
        throw;
    }
    if (helper) {
        helper->join();
        if (helper_error) {
            std::rethrow_exception(helper_error);
        }
    }

    for (std::size_t r = 0; r < rows; ++r) {
        const Slot& slot = slot_of_shop[shops.of_row[r]];
        double expense = 0.0;
        double income = 0.0;
        if (!money.empty()) {
            // With one income column at most, adding a row's income cells after its payment
            // cells equals adding their sums.
            if (slot.income_account) {
                income = money[r].own + money[r].income;
            } else {
                expense = money[r].own;
                income = money[r].income;
            }
        } else {
            const RowView row = dataset.data[r];
            double& own_side = slot.income_account ? income : expense;
            add_amounts(row, roles.payment, own_side);
            add_amounts(row, roles.income, income);
            add_amounts(row, roles.amount, own_side);
        }
        AccountTotals& totals = summary.totals.entry(slot.index).second;
        totals.expense += expense;
        totals.income += income;
    }
    return summary;
}

std::variant<Summary, SummaryWarning> summarize_with(const Dataset& dataset, const Rules& rules,
                                                     const Classifier* classifier) {
    if (!rules.layouts.empty()) {
        if (std::optional<LayoutColumns> layout =
                recognise_layout(dataset.headers, rules.layouts)) {
            return summarize_by_layout(dataset, rules, *layout, classifier);
        }
    }
    ColumnRoles roles =
        find_column_roles(dataset.headers, rules.payment_keywords, rules.income_keywords);
    if (roles.empty()) {
        return SummaryWarning{no_money_column_warning(rules, dataset.headers)};
    }
    return summarize_rows(dataset, rules, roles, classifier);
}

}  // namespace

std::variant<Summary, SummaryWarning> summarize(const Dataset& dataset, const Rules& rules) {
    return summarize_with(dataset, rules, nullptr);
}

std::variant<Summary, SummaryWarning> summarize(const Dataset& dataset, const Rules& rules,
                                                const Classifier& classifier) {
    return summarize_with(dataset, rules, &classifier);
}

std::vector<std::string> summary_account_order(const Summary& summary) {
    struct Key {
        bool unclassified;
        std::string lower;
        std::size_t index;
    };
    std::vector<Key> keys;
    keys.reserve(summary.totals.size());
    for (std::size_t i = 0; i < summary.totals.size(); ++i) {
        const std::string& name = summary.totals.entry(i).first;
        keys.push_back({name == UNCLASSIFIED, to_lower(name), i});
    }
    // UTF-8 byte order is code-point order; the stable sort keeps first-met order for ties.
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.unclassified != b.unclassified) {
            return b.unclassified;
        }
        return a.lower < b.lower;
    });
    std::vector<std::string> order;
    order.reserve(keys.size());
    for (const Key& key : keys) {
        order.push_back(summary.totals.entry(key.index).first);
    }
    return order;
}

void write_summary(const Summary& summary, const Rules& rules, CsvWriter& out) {
    out.write_row({"科目", "支出合計", "収入合計", "集計外", "備考"});
    double expense_sum = 0.0;
    double income_sum = 0.0;
    double excluded_sum = 0.0;
    for (const std::string& account : summary_account_order(summary)) {
        const AccountTotals& totals = summary.totals.at(account);
        double expense = totals.expense;
        double income = totals.income;
        double excluded = 0.0;
        std::string note;
        if (is_excluded_account(rules.types, account)) {
            excluded = expense + income;
            expense = 0.0;
            income = 0.0;
            note = EXCLUDED_NOTE;
        }
        out.write_row({account, format_amount(expense), format_amount(income),
                       format_amount(excluded), note});
        expense_sum += expense;
        income_sum += income;
        excluded_sum += excluded;
    }
    out.write_row({});
    out.write_row({GRAND_TOTAL, format_amount(expense_sum), format_amount(income_sum),
                   format_amount(excluded_sum), ""});
}

std::string export_kamoku_summary_csv(const Summary& summary, const Rules& rules,
                                      const std::filesystem::path& path) {
    try {
        CsvFileWriter file(path);
        write_summary(summary, rules, file);
        file.close();
    } catch (const std::exception& e) {
        throw CommandError(e.what());
    }
    return summary_exported_message(path);
}

}  // namespace torvane
