#include "core/export/months.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "core/datasets/layouts.h"
#include "core/dates/row_dates.h"
#include "core/rules/kamoku_symbols.h"
#include "core/rules/shop_numbers.h"
#include "core/text/number.h"

namespace torvane {

namespace {

const std::string UNKNOWN_DATE_HEADER = "日付不明";

// Adds the amounts of the cells in `columns` (ascending) that the row has, as the summary does.
void add_amounts(const RowView& row, const std::vector<std::size_t>& columns, double& side) {
    for (std::size_t column : columns) {
        if (column >= row.size()) {
            break;
        }
        side += std::abs(get_numeric_value(row[column]));
    }
}

int month_index(int yyyymm) {
    return (yyyymm / 100) * 12 + (yyyymm % 100 - 1);
}

struct Slot {
    std::size_t index;
    bool income_account;
};

bool is_excluded(const TypeMap& types, const std::string& account) {
    const std::string* group = types.find(account);
    return group != nullptr && *group == "excluded";
}

}  // namespace

std::string implausible_dates_note(std::size_t rows) {
    return std::to_string(rows) + "行の日付は" + std::to_string(EARLIEST_YEAR) + "年〜" +
           std::to_string(LATEST_YEAR) + "年の範囲外のため、日付不明として集計しました";
}

std::string month_label(int month) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d", month / 100, month % 100);
    return text;
}

namespace {

// Below this many rows a second thread costs more than it saves.
constexpr std::size_t PARALLEL_ROWS = 20'000;
constexpr std::size_t MONEY_CHUNK = 16'384;

// A row's money before its account is known, as the summary reads it: its payment cells, or its
// amount cells, added in column order from 0; and its income cells.
struct RowMoney {
    double own;
    double income;
};

// What one dataset contributes, read before anything is added up.
struct ReadDataset {
    ShopNumbers shops;
    std::vector<Slot> slot_of_shop;
    std::vector<RowMoney> money;  // empty: the cells are added row by row (several income columns)
    std::vector<PackedDate> dates;
    std::vector<std::uint32_t> implausible;  // rows whose date lies outside the plausible years
    // A statement of a known layout: per row, 1 for a transaction (only those are added, as the
    // summary adds them); empty for any other statement, whose every row is added.
    std::vector<std::uint8_t> transaction;
};

// Whether row `r` of a dataset is added at all: a transaction of its layout, and not held back.
bool counts(const ReadDataset& one, const std::vector<std::vector<std::uint8_t>>* kept,
            std::size_t d, std::size_t r) {
    return (one.transaction.empty() || one.transaction[r] != 0) &&
           (kept == nullptr || (*kept)[d][r] != 0);
}

}  // namespace

std::variant<YearTotals, SummaryWarning> year_totals(
    const std::vector<NamedInput>& inputs, const Rules& rules, const Classifier& classifier,
    const std::vector<std::string>* date_keywords,
    const std::vector<std::vector<std::uint8_t>>* kept) {
    std::vector<ColumnRoles> roles;
    roles.reserve(inputs.size());
    // A statement of a known layout is read by its layout, as the summary reads it.
    std::vector<std::optional<LayoutColumns>> layouts(inputs.size());
    for (std::size_t d = 0; d < inputs.size(); ++d) {
        const NamedInput& input = inputs[d];
        if (!rules.layouts.empty()) {
            layouts[d] = recognise_layout(input.dataset->headers, rules.layouts);
        }
        if (layouts[d]) {
            roles.emplace_back();
            continue;
        }
        roles.push_back(find_column_roles(input.dataset->headers, rules.payment_keywords,
                                          rules.income_keywords));
        if (roles.back().empty()) {
            std::string text =
                no_money_column_warning(rules.payment_keywords, rules.income_keywords);
            if (inputs.size() > 1) {
                text = "「" + std::string(input.name) + "」\n" + text;
            }
            return SummaryWarning{std::move(text)};
        }
    }

    // First every dataset is read: its shop names classified on this thread while another reads
    // its dates and money cells; the accounts enter the totals in the order the rows meet them.
    YearTotals result;
    std::vector<ReadDataset> read(inputs.size());
    std::unordered_map<const std::string*, Slot> slot_of_name;
    std::unordered_map<std::string_view, std::size_t> slot_of_account;
    for (std::size_t d = 0; d < inputs.size(); ++d) {
        const Dataset& dataset = *inputs[d].dataset;
        const ColumnRoles& money_roles = roles[d];
        const LayoutColumns* layout = layouts[d] ? &*layouts[d] : nullptr;
        ReadDataset& one = read[d];
        const std::size_t rows = dataset.data.size();
        // With one income column at most, adding a row's income cells after its payment cells
        // equals adding their sums, so the cells can be read ahead; else they are added later.
        // A layout's money is always read ahead, by its columns and sign rule.
        if (layout != nullptr || money_roles.income.size() <= 1) {
            one.money.resize(rows);
        }
        if (layout != nullptr) {
            one.transaction.resize(rows);
            for (std::size_t r = 0; r < rows; ++r) {
                one.transaction[r] = is_transaction_row(dataset.data[r], *layout) ? 1 : 0;
            }
        }
        std::atomic<std::size_t> unreadable{0};
        std::atomic<std::size_t> next_chunk{0};
        auto read_money = [&] {
            if (one.money.empty()) {
                return;
            }
            for (;;) {
                const std::size_t begin = next_chunk.fetch_add(MONEY_CHUNK);
                if (begin >= rows) {
                    return;
                }
                const std::size_t end = std::min(rows, begin + MONEY_CHUNK);
                if (layout != nullptr) {
                    std::size_t unread = 0;
                    for (std::size_t r = begin; r < end; ++r) {
                        if (one.transaction[r] != 0) {
                            const LayoutMoney money = layout_row_money(dataset.data[r], *layout);
                            one.money[r] = RowMoney{money.out, money.in};
                            unread += money.unreadable;
                        }
                    }
                    unreadable += unread;
                    continue;
                }
                for (std::size_t r = begin; r < end; ++r) {
                    const RowView row = dataset.data[r];
                    RowMoney money{0.0, 0.0};
                    add_amounts(row, money_roles.payment, money.own);
                    add_amounts(row, money_roles.income, money.income);
                    add_amounts(row, money_roles.amount, money.own);
                    one.money[r] = money;
                }
            }
        };
        auto read_dates_and_money = [&] {
            if (date_keywords != nullptr) {
                one.dates = row_dates(dataset, inputs[d].name, *date_keywords, &one.implausible);
            }
            read_money();
        };
        std::optional<std::thread> helper;
        std::exception_ptr helper_error;
        if (rows >= PARALLEL_ROWS) {
            try {
                helper.emplace([&] {
                    try {
                        read_dates_and_money();
                    } catch (...) {
                        helper_error = std::current_exception();
                    }
                });
            } catch (const std::system_error&) {
                // No second thread: everything is done here.
            }
        }
        try {
            one.shops = number_shop_names(dataset, rules);
            if (helper) {
                classifier.warm_up(one.shops.names.size());
            }
            auto slot_of = [&](std::uint32_t shop) {
                const std::string& account = classifier.classify(one.shops.names.text(shop));
                auto [known, added] = slot_of_name.try_emplace(&account);
                if (added) {
                    auto [at, fresh] =
                        slot_of_account.try_emplace(account, result.summary.totals.size());
                    if (fresh) {
                        result.summary.totals[account];
                    }
                    known->second = Slot{at->second, is_income_kamoku(account, rules.types)};
                }
                return known->second;
            };
            if (layout == nullptr) {
                one.slot_of_shop.reserve(one.shops.names.size());
                for (std::uint32_t shop = 0; shop < one.shops.names.size(); ++shop) {
                    one.slot_of_shop.push_back(slot_of(shop));
                }
            } else {
                // Only the transactions' shop names are classified, in the order of their rows,
                // so the accounts are met in the summary's order.
                one.slot_of_shop.assign(one.shops.names.size(), Slot{});
                std::vector<std::uint8_t> classified(one.shops.names.size());
                for (std::size_t r = 0; r < rows; ++r) {
                    const std::uint32_t shop = one.shops.of_row[r];
                    if (one.transaction[r] != 0 && classified[shop] == 0) {
                        one.slot_of_shop[shop] = slot_of(shop);
                        classified[shop] = 1;
                    }
                }
            }
            if (helper) {
                read_money();
            } else {
                read_dates_and_money();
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
        result.summary.unreadable_amounts += unreadable;
    }

    // The months from the first to the last with a dated row.
    int first = 0;
    int last = -1;
    for (std::size_t d = 0; d < read.size(); ++d) {
        for (std::uint32_t r : read[d].implausible) {
            result.implausible_dates += counts(read[d], kept, d, r);
        }
        const std::vector<PackedDate>& dates = read[d].dates;
        for (std::size_t r = 0; r < dates.size(); ++r) {
            const PackedDate date = dates[r];
            if (date == UNKNOWN_DATE || !counts(read[d], kept, d, r)) {
                continue;
            }
            const int index = month_index(packed_month(date));
            if (last < first) {
                first = last = index;
            } else {
                first = std::min(first, index);
                last = std::max(last, index);
            }
        }
    }
    for (int index = first; index <= last; ++index) {
        result.months.push_back((index / 12) * 100 + index % 12 + 1);
    }
    const std::size_t unknown_column = result.months.size();
    if (date_keywords != nullptr) {
        result.by_month.assign(result.summary.totals.size(),
                               std::vector<AccountTotals>(unknown_column + 1));
    }

    std::vector<AccountTotals*> month_rows;
    for (auto& row : result.by_month) {
        month_rows.push_back(row.data());
    }
    // Then the rows are added, dataset after dataset, each in stored order, as the summary adds
    // them.
    for (std::size_t d = 0; d < inputs.size(); ++d) {
        const ReadDataset& one = read[d];
        const Dataset& dataset = *inputs[d].dataset;
        const ColumnRoles& money_roles = roles[d];
        const std::size_t rows = dataset.data.size();
        for (std::size_t r = 0; r < rows; ++r) {
            if (!counts(one, kept, d, r)) {
                continue;
            }
            const Slot& slot = one.slot_of_shop[one.shops.of_row[r]];
            double expense = 0.0;
            double income = 0.0;
            if (!one.money.empty()) {
                const RowMoney& money = one.money[r];
                if (slot.income_account) {
                    income = money.own + money.income;
                } else {
                    expense = money.own;
                    income = money.income;
                }
            } else {
                const RowView row = dataset.data[r];
                double& own_side = slot.income_account ? income : expense;
                add_amounts(row, money_roles.payment, own_side);
                add_amounts(row, money_roles.income, income);
                add_amounts(row, money_roles.amount, own_side);
            }
            AccountTotals& totals = result.summary.totals.entry(slot.index).second;
            totals.expense += expense;
            totals.income += income;
            if (date_keywords != nullptr) {
                const PackedDate date = one.dates[r];
                const std::size_t column =
                    date == UNKNOWN_DATE
                        ? unknown_column
                        : static_cast<std::size_t>(month_index(packed_month(date)) - first);
                AccountTotals& cell = month_rows[slot.index][column];
                cell.expense += expense;
                cell.income += income;
            }
        }
    }
    return result;
}

void write_months(const YearTotals& totals, const Rules& rules, CsvWriter& out) {
    const std::size_t columns = totals.months.size() + 1;
    std::vector<std::string> header = {"科目", "区分"};
    for (int month : totals.months) {
        header.push_back(month_label(month));
    }
    header.push_back(UNKNOWN_DATE_HEADER);
    header.push_back("合計");
    out.write_row(header);

    std::unordered_map<std::string_view, std::size_t> index_of;
    for (std::size_t i = 0; i < totals.summary.totals.size(); ++i) {
        index_of.emplace(totals.summary.totals.entry(i).first, i);
    }
    // Three sides: expense, income, excluded; per column and overall, accounts in output order
    // as the summary's 総合計 is formed.
    std::vector<double> column_sums[3];
    for (auto& sums : column_sums) {
        sums.assign(columns, 0.0);
    }
    double grand[3] = {0.0, 0.0, 0.0};
    static const char* const SIDE_NAMES[3] = {"支出", "収入", "集計外"};
    std::vector<double> values[3];

    auto write_line = [&](const std::string& name, const std::string& side,
                          const std::vector<double>& cells, double total) {
        std::vector<std::string> row = {name, side};
        row.reserve(columns + 3);
        for (double value : cells) {
            row.push_back(format_amount(value));
        }
        row.push_back(format_amount(total));
        out.write_row(row);
    };

    for (const std::string& account : summary_account_order(totals.summary)) {
        const std::size_t index = index_of.at(account);
        const AccountTotals& sum = totals.summary.totals.entry(index).second;
        const bool excluded = is_excluded(rules.types, account);
        double total[3] = {sum.expense, sum.income, 0.0};
        if (excluded) {
            total[2] = sum.expense + sum.income;
            total[0] = total[1] = 0.0;
        }
        for (auto& side : values) {
            side.assign(columns, 0.0);
        }
        for (std::size_t c = 0; c < columns; ++c) {
            const AccountTotals& cell = totals.by_month[index][c];
            if (excluded) {
                values[2][c] = cell.expense + cell.income;
            } else {
                values[0][c] = cell.expense;
                values[1][c] = cell.income;
            }
        }
        for (int side = 0; side < 3; ++side) {
            if (total[side] != 0.0) {
                write_line(account, SIDE_NAMES[side], values[side], total[side]);
            }
            for (std::size_t c = 0; c < columns; ++c) {
                column_sums[side][c] += values[side][c];
            }
            grand[side] += total[side];
        }
    }
    static const char* const TOTAL_NAMES[3] = {"支出合計", "収入合計", "集計外合計"};
    for (int side = 0; side < 3; ++side) {
        write_line(TOTAL_NAMES[side], "", column_sums[side], grand[side]);
    }
}

}  // namespace torvane
