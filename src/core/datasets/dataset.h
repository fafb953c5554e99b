// One imported table and the ordered map of all of them.
#pragma once

#include <string>
#include <vector>

#include "core/datasets/row_store.h"
#include "core/ordered_map.h"

namespace torvane {

struct Dataset {
    Row headers;          // the first record exactly as read
    RowStore data;        // later non-blank records exactly as read; may be ragged
    std::string created;  // local ISO date-time of the import
    std::string hash;     // fingerprint at import; "" for the merged view
};

// Dataset name -> Dataset, in the order of the selector and of the project file.
using DatasetMap = OrderedMap<std::string, Dataset>;

}  // namespace torvane
