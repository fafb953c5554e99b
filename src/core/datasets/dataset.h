// One imported table and the ordered map of all of them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/datasets/row_store.h"
#include "core/ordered_map.h"

namespace torvane {

struct Dataset {
    Row headers;          // the first record exactly as read
    RowStore data;        // later non-blank records exactly as read; may be ragged
    std::string created;  // local ISO date-time of the import
    std::string hash;     // fingerprint at import; "" for the merged view

    // A record read from a project file is kept as stored: it may lack "created" or "hash"
    // (then they are written back absent too) and may carry further members, kept as (name, JSON
    // text of the value in the project file's layout, nested lines indented from level 0) in the
    // order read, and written back after the four fields.
    bool has_created = true;
    bool has_hash = true;
    std::vector<std::pair<std::string, std::string>> extra_members;
};

// Dataset name -> Dataset, in the order of the selector and of the project file.
using DatasetMap = OrderedMap<std::string, Dataset>;

}  // namespace torvane
