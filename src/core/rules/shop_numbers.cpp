#include "core/rules/shop_numbers.h"

#include <algorithm>
#include <exception>
#include <thread>

#include "core/rules/classify.h"

namespace torvane {

namespace {

// Below this many rows a second thread costs more than it saves.
constexpr std::size_t PARALLEL_ROWS = 200'000;

// Rows go in groups: the group's names are hashed and their slots asked for first, so the
// lookups of a group wait for memory together rather than one after another.
void number_rows(const RowStore& rows, const ShopNameFinder& finder, std::size_t begin,
                 std::size_t end, StringIndex& names, std::uint32_t* of_row) {
    constexpr std::size_t GROUP = 8;
    std::string_view name[GROUP];
    std::uint64_t hash[GROUP];
    for (std::size_t r = begin; r < end; r += GROUP) {
        const std::size_t count = std::min(GROUP, end - r);
        for (std::size_t k = 0; k < count; ++k) {
            name[k] = finder.find(rows[r + k]);
            hash[k] = StringIndex::hash(name[k]);
            names.prefetch(hash[k]);
        }
        for (std::size_t k = 0; k < count; ++k) {
            of_row[r + k] = names.insert(name[k], hash[k]).first;
        }
    }
}

}  // namespace

namespace {

ShopNumbers number_with(const Dataset& dataset, const ShopNameFinder& finder) {
    const RowStore& rows = dataset.data;
    ShopNumbers shops;
    shops.of_row.resize(rows.size());
    std::uint32_t* of_row = shops.of_row.data();
    if (rows.size() < PARALLEL_ROWS) {
        number_rows(rows, finder, 0, rows.size(), shops.names, of_row);
        return shops;
    }
    // The second half is numbered on its own; its names then join the first half's in their own
    // order of first appearance, which is their order of first appearance in the whole.
    const std::size_t middle = rows.size() / 2;
    StringIndex later;
    std::exception_ptr error;
    std::thread second([&] {
        try {
            number_rows(rows, finder, middle, rows.size(), later, of_row);
        } catch (...) {
            error = std::current_exception();
        }
    });
    try {
        number_rows(rows, finder, 0, middle, shops.names, of_row);
    } catch (...) {
        second.join();
        throw;
    }
    second.join();
    if (error) {
        std::rethrow_exception(error);
    }
    std::vector<std::uint32_t> renumbered(later.size());
    for (std::uint32_t n = 0; n < later.size(); ++n) {
        renumbered[n] = shops.names.insert(later.text(n)).first;
    }
    for (std::size_t r = middle; r < rows.size(); ++r) {
        of_row[r] = renumbered[of_row[r]];
    }
    return shops;
}

}  // namespace

ShopNumbers number_shop_names(const Dataset& dataset,
                              const std::vector<std::string>& shop_keywords) {
    return number_with(dataset, ShopNameFinder(dataset.headers, shop_keywords));
}

ShopNumbers number_shop_names(const Dataset& dataset, const Rules& rules) {
    return number_with(dataset, ShopNameFinder(dataset.headers, rules));
}

}  // namespace torvane
