#include "core/export/dedupe.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <unordered_map>

#include "core/datasets/layouts.h"
#include "core/datasets/merged_view.h"
#include "core/rules/classify.h"
#include "core/rules/shop_numbers.h"
#include "core/text/number.h"
#include "core/text/string_index.h"

namespace torvane {

namespace {

// The number in a money cell, as get_numeric_value reads it, or nullopt when the cell holds none.
std::optional<double> money_cell(std::string_view cell) {
    if (cell.empty()) {
        return std::nullopt;
    }
    std::string text;
    if (cell.find(',') != std::string_view::npos) {
        text.reserve(cell.size());
        for (char c : cell) {
            if (c != ',') {
                text.push_back(c);
            }
        }
        cell = text;
    }
    return parse_decimal(cell);
}

// Adds sign * value of each number the row has under `columns` (ascending).
void add_cells(const RowView& row, const std::vector<std::size_t>& columns, double sign,
               double& sum, bool& read) {
    for (std::size_t column : columns) {
        if (column >= row.size()) {
            break;
        }
        if (std::optional<double> value = money_cell(row[column])) {
            sum += sign * *value;
            read = true;
        }
    }
}

// What one dataset gives the keys: each row's date, amount and shop name's number, read under
// the dataset's header (its first record) as the summary and the month grid read them.
struct DatasetKeys {
    std::vector<PackedDate> dates;
    std::vector<std::optional<double>> amounts;
    ShopNumbers shops;
    bool has_money_column = false;

    // Whether row r has a key of its own: a whole date and an amount.
    bool keyed(std::size_t r) const {
        return dates[r] != UNKNOWN_DATE && dates[r] % 100 != 0 && amounts[r].has_value();
    }
};

// Each row's signed amount from the money columns the summary adds (found as the summary finds
// them, under the same header), and whether the header names any.
// The keys' amounts of a statement of a known layout: a transaction row's money by the layout's
// columns and sign rule, as the summary adds it; a row the layout takes for no transaction, or
// whose money cells hold no amount, has none (it is compared by all its cells).
std::vector<std::optional<double>> layout_key_amounts(const Dataset& dataset,
                                                      const LayoutColumns& layout) {
    std::vector<std::optional<double>> amounts(dataset.data.size());
    for (std::size_t r = 0; r < amounts.size(); ++r) {
        const RowView row = dataset.data[r];
        if (!is_transaction_row(row, layout)) {
            continue;
        }
        bool read = false;
        for (const std::vector<std::size_t>* columns : {&layout.out, &layout.in}) {
            for (std::size_t c : *columns) {
                read = read || (c < row.size() &&
                                read_amount_cell(row[c]).kind == AmountCell::Kind::Number);
            }
        }
        const LayoutMoney money = layout_row_money(row, layout);
        if (read && std::isfinite(money.in - money.out)) {
            amounts[r] = money.in - money.out + 0.0;
        }
    }
    return amounts;
}

std::vector<std::optional<double>> key_amounts(const Dataset& dataset, const Rules& rules,
                                               bool& has_money_column) {
    if (!rules.layouts.empty()) {
        if (const std::optional<LayoutColumns> layout =
                recognise_layout(dataset.headers, rules.layouts)) {
            has_money_column = !layout->out.empty() || !layout->in.empty();
            return layout_key_amounts(dataset, *layout);
        }
    }
    const ColumnRoles roles =
        find_column_roles(dataset.headers, rules.payment_keywords, rules.income_keywords);
    has_money_column = !roles.empty();
    std::vector<std::optional<double>> amounts(dataset.data.size());
    for (std::size_t r = 0; r < amounts.size(); ++r) {
        amounts[r] = signed_row_amount(dataset.data[r], roles);
    }
    return amounts;
}

DatasetKeys read_keys(const Dataset& dataset, std::string_view name, const Rules& rules,
                      const std::vector<std::string>& date_keywords) {
    DatasetKeys keys;
    keys.dates = row_dates(dataset, name, date_keywords);
    keys.amounts = key_amounts(dataset, rules, keys.has_money_column);
    keys.shops = number_shop_names(dataset, rules);
    return keys;
}

// The cells of a row as one text that tells every row apart: each cell after its length.
std::string all_cells_text(const RowView& row) {
    std::string text;
    for (std::string_view cell : row) {
        text += std::to_string(cell.size());
        text += ':';
        text += cell;
    }
    return text;
}

// The date of the base key of a row compared by all its cells (no packed date is negative).
constexpr PackedDate ALL_CELLS = -1;

// A key without its occurrence number: the company, the date, the amount's bits and the number of
// the shop name's matching form among all datasets; for a row compared by all its cells, the
// company, ALL_CELLS, 0 and the number of the row's cells among all such rows.
struct BaseKey {
    std::uint32_t company;
    PackedDate date;
    std::uint64_t amount_bits;
    std::uint32_t shop;
    friend bool operator==(const BaseKey&, const BaseKey&) = default;
};

struct BaseKeyHash {
    std::size_t operator()(const BaseKey& key) const {
        std::uint64_t h = key.amount_bits * 0x9E3779B97F4A7C15ull;
        h ^= (static_cast<std::uint64_t>(static_cast<std::uint32_t>(key.date)) << 32 | key.shop) *
             0xC2B2AE3D27D4EB4Full;
        h ^= static_cast<std::uint64_t>(key.company) * 0x165667B19E3779F9ull;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

// Numbers for distinct base keys (0, 1, 2, ...): open addressing over 8-byte slots (part of the
// hash and the number), the keys kept in the order numbered.
class KeyIndex {
  public:
    explicit KeyIndex(std::size_t expected) {
        std::size_t size = 16;
        while (size < expected * 2) {
            size *= 2;
        }
        slots_.assign(size, Slot{});
    }

    // The key's number and whether it was new.
    std::pair<std::uint32_t, bool> insert(const BaseKey& key) {
        if ((keys_.size() + 1) * 2 > slots_.size()) {
            grow();
        }
        const std::size_t hash = BaseKeyHash{}(key);
        const std::uint32_t tag = static_cast<std::uint32_t>(hash >> 32) | 1;  // 0: free slot
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            Slot& slot = slots_[at];
            if (slot.tag == 0) {
                slot = {tag, static_cast<std::uint32_t>(keys_.size())};
                keys_.push_back(key);
                return {slot.number, true};
            }
            if (slot.tag == tag && keys_[slot.number] == key) {
                return {slot.number, false};
            }
        }
    }

  private:
    struct Slot {
        std::uint32_t tag = 0;
        std::uint32_t number = 0;
    };

    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.size() * 2, Slot{});
        const std::size_t mask = slots_.size() - 1;
        for (const Slot& slot : old) {
            if (slot.tag == 0) {
                continue;
            }
            std::size_t at = BaseKeyHash{}(keys_[slot.number]) & mask;
            while (slots_[at].tag != 0) {
                at = (at + 1) & mask;
            }
            slots_[at] = slot;
        }
    }

    std::vector<Slot> slots_;
    std::vector<BaseKey> keys_;
};

std::uint64_t amount_bits(double amount) {
    amount += 0.0;  // -0 and 0 are one amount
    std::uint64_t bits;
    std::memcpy(&bits, &amount, sizeof bits);
    return bits;
}

}  // namespace

std::optional<double> signed_row_amount(const RowView& row, const ColumnRoles& roles) {
    double sum = 0.0;
    bool read = false;
    add_cells(row, roles.payment, -1.0, sum, read);
    add_cells(row, roles.income, 1.0, sum, read);
    add_cells(row, roles.amount, -1.0, sum, read);
    if (!read || !std::isfinite(sum)) {
        return std::nullopt;
    }
    return sum + 0.0;
}

std::vector<std::optional<RowKey>> row_keys(const Dataset& dataset, std::string_view name,
                                            const Rules& rules,
                                            const std::vector<std::string>& date_keywords) {
    const DatasetKeys keys = read_keys(dataset, name, rules, date_keywords);
    std::vector<std::string> forms;
    for (std::uint32_t shop = 0; shop < keys.shops.names.size(); ++shop) {
        forms.push_back(matching_form(keys.shops.names.text(shop)));
    }
    std::vector<std::optional<RowKey>> out(dataset.data.size());
    std::unordered_map<std::string, std::uint32_t> count;
    for (std::size_t r = 0; r < out.size(); ++r) {
        if (!keys.keyed(r)) {
            continue;
        }
        RowKey key{keys.dates[r], *keys.amounts[r], forms[keys.shops.of_row[r]], 0};
        char head[32];
        std::snprintf(head, sizeof head, "%d|%016llx|", key.date,
                      static_cast<unsigned long long>(amount_bits(key.amount)));
        key.occurrence = ++count[head + key.shop];
        out[r] = std::move(key);
    }
    return out;
}

std::vector<std::uint32_t> DedupeResult::holders(RowPlace kept_row) const {
    std::vector<std::uint32_t> out = {kept_row.dataset};
    for (const HeldBackRow& row : held_back) {
        if (row.kept == kept_row &&
            std::find(out.begin(), out.end(), row.place.dataset) == out.end()) {
            out.push_back(row.place.dataset);
        }
    }
    return out;
}

DedupeResult dedupe_rows(const std::vector<DedupeInput>& inputs, const Rules& rules,
                         const std::vector<std::string>& date_keywords) {
    DedupeResult result;
    result.kept.resize(inputs.size());

    std::unordered_map<std::string, std::uint32_t> company_of;
    StringIndex forms;
    StringIndex row_texts;
    std::size_t all_rows = 0;
    for (const DedupeInput& input : inputs) {
        all_rows += input.dataset->data.size();
    }
    KeyIndex key_ids(all_rows);
    // Per key: the rows that hold its occurrences 1, 2, ... so far (the most any dataset had);
    // the first inline, the further ones by (key, occurrence).
    std::vector<RowPlace> first_holder;
    std::vector<std::uint32_t> held_count;
    std::unordered_map<std::uint64_t, RowPlace> later_holders;
    // Per key: the dataset last seen with it and its occurrences there.
    std::vector<std::uint32_t> seen_in;
    std::vector<std::uint32_t> occurrences;

    for (std::uint32_t d = 0; d < inputs.size(); ++d) {
        const Dataset& dataset = *inputs[d].dataset;
        const std::uint32_t company =
            company_of
                .try_emplace(company_identifier(inputs[d].name),
                             static_cast<std::uint32_t>(company_of.size()))
                .first->second;
        const DatasetKeys keys = read_keys(dataset, inputs[d].name, rules, date_keywords);
        if (!keys.has_money_column) {
            result.without_money.push_back(d);
        }
        std::vector<std::uint32_t> form_of_shop;
        form_of_shop.reserve(keys.shops.names.size());
        for (std::uint32_t shop = 0; shop < keys.shops.names.size(); ++shop) {
            form_of_shop.push_back(forms.insert(matching_form(keys.shops.names.text(shop))).first);
        }
        const std::size_t rows = dataset.data.size();
        std::vector<std::uint8_t>& kept = result.kept[d];
        kept.assign(rows, 1);
        for (std::uint32_t r = 0; r < rows; ++r) {
            const bool keyed = keys.keyed(r);
            const BaseKey base =
                keyed ? BaseKey{company, keys.dates[r], amount_bits(*keys.amounts[r]),
                                form_of_shop[keys.shops.of_row[r]]}
                      : BaseKey{company, ALL_CELLS, 0,
                                row_texts.insert(all_cells_text(dataset.data[r])).first};
            const auto [id, fresh] = key_ids.insert(base);
            if (fresh) {
                first_holder.push_back({});
                held_count.push_back(0);
                seen_in.push_back(d);
                occurrences.push_back(0);
            } else if (seen_in[id] != d) {
                seen_in[id] = d;
                occurrences[id] = 0;
            }
            const std::uint32_t occurrence = ++occurrences[id];
            const std::uint64_t later_key = static_cast<std::uint64_t>(id) << 32 | occurrence;
            if (occurrence <= held_count[id]) {
                kept[r] = 0;
                const RowPlace holder =
                    occurrence == 1 ? first_holder[id] : later_holders.at(later_key);
                result.held_back.push_back(
                    {{d, r},
                     holder,
                     keys.dates[r],
                     keys.amounts[r].value_or(0.0),
                     std::string(keys.shops.names.text(keys.shops.of_row[r])),
                     keys.amounts[r].has_value()});
                continue;
            }
            held_count[id] = occurrence;
            if (occurrence == 1) {
                first_holder[id] = {d, r};
            } else {
                later_holders.emplace(later_key, RowPlace{d, r});
            }
        }
    }
    return result;
}

std::vector<PresentRow> present_rows(const DatasetMap& datasets, const std::string& name,
                                     const Rules& rules,
                                     const std::vector<std::string>& date_keywords) {
    const Dataset* imported = datasets.find(name);
    if (imported == nullptr) {
        return {};
    }
    std::vector<DedupeInput> inputs = same_company_datasets(datasets, name);
    if (inputs.empty()) {
        return {};
    }
    inputs.push_back({name, imported});
    const DedupeResult result = dedupe_rows(inputs, rules, date_keywords);
    const std::uint32_t last = static_cast<std::uint32_t>(inputs.size() - 1);
    std::vector<PresentRow> out;
    for (const HeldBackRow& row : result.held_back) {
        if (row.place.dataset == last) {
            out.push_back({row.place.row, row.date, row.amount, row.shop_name,
                           std::string(inputs[row.kept.dataset].name), row.kept.row,
                           row.has_amount});
        }
    }
    return out;
}

std::vector<DedupeInput> same_company_datasets(const DatasetMap& datasets,
                                               const std::string& name) {
    const std::string company = company_identifier(name);
    std::vector<DedupeInput> inputs;
    for (const auto& [other, dataset] : datasets) {
        if (other != name && !other.starts_with('_') && company_identifier(other) == company) {
            inputs.push_back({other, &dataset});
        }
    }
    return inputs;
}

std::size_t rows_already_present(const DatasetMap& datasets, const std::string& name,
                                 const Rules& rules,
                                 const std::vector<std::string>& date_keywords) {
    return present_rows(datasets, name, rules, date_keywords).size();
}

std::string no_money_column_dedupe_note(std::string_view name) {
    return "「" + std::string(name) + "」には金額の列がないため、行をすべての列で比べました";
}

std::string rows_already_present_note(std::size_t rows) {
    return std::to_string(rows) + "行は読み込み済みのデータセットにもあります";
}

std::string packed_date_text(PackedDate date) {
    if (date == UNKNOWN_DATE) {
        return "";
    }
    char text[16];
    if (date % 100 == 0) {
        std::snprintf(text, sizeof text, "%04d-%02d", date / 10000, date / 100 % 100);
    } else {
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", date / 10000, date / 100 % 100,
                      date % 100);
    }
    return text;
}

std::string signed_amount_text(double amount) {
    std::string magnitude = format_amount(std::abs(amount));
    return amount < 0 ? "-" + magnitude : magnitude;
}

void write_dedupe_report(const DedupeResult& result, const std::vector<DedupeInput>& inputs,
                         CsvWriter& out) {
    out.write_row(DEDUPE_REPORT_HEADER);
    for (const HeldBackRow& row : result.held_back) {
        out.write_row({std::string(inputs[row.place.dataset].name),
                       std::to_string(row.place.row + 1), packed_date_text(row.date),
                       row.has_amount ? signed_amount_text(row.amount) : "", row.shop_name,
                       std::string(inputs[row.kept.dataset].name),
                       std::to_string(row.kept.row + 1)});
    }
}

}  // namespace torvane
