// The entry functions of the fuzz harnesses: each feeds one input to one reader of the core the
// way the program feeds it a file or a reply, and checks what the reader promises. The same
// functions run in the libFuzzer harnesses and, over the kept inputs, in the regression tests.
#pragma once

#include <string_view>
#include <vector>

namespace torvane::fuzz {

struct FuzzEntry {
    std::string_view name;  // also the harness name and the folder of its corpus and regressions
    void (*run)(std::string_view bytes);
};

// Every entry. A reader's documented failures are caught; anything else (an unexpected exception,
// a broken promise reported as std::logic_error, a sanitizer report) escapes as a finding.
const std::vector<FuzzEntry>& fuzz_entries();

// The entry of that name; throws std::invalid_argument for an unknown name.
const FuzzEntry& fuzz_entry(std::string_view name);

}  // namespace torvane::fuzz
