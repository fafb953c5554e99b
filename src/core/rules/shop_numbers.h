// The shop name of every row of a dataset, numbered in order of first appearance, so that the
// commands that classify rows classify each distinct name once and look rows up by number.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/datasets/dataset.h"
#include "core/rules/types.h"
#include "core/text/string_index.h"

namespace torvane {

struct ShopNumbers {
    StringIndex names;                  // number -> shop name ("" included when met)
    std::vector<std::uint32_t> of_row;  // the number of each row's shop name, in row order
};

// Finds each row's shop name as get_shop_name_from_row does. A large dataset is read by two
// threads, each taking half of the rows; the numbers are the same as when read by one.
ShopNumbers number_shop_names(const Dataset& dataset,
                              const std::vector<std::string>& shop_keywords);
// The same by the rules: a known layout's shop columns, else the shop keywords.
ShopNumbers number_shop_names(const Dataset& dataset, const Rules& rules);

}  // namespace torvane
