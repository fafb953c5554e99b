// Every kept fuzz input (the findings under regressions/ and the seed corpus) runs through its
// harness's entry function in the normal tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_entries.h"

namespace torvane::fuzz {
namespace {

namespace fs = std::filesystem;

// Collects the regular files directly inside `folder`, in the order the directory yields them. A
// missing folder gives an empty list instead of an error, so an entry with no findings under
// regressions/ still runs its seeds.
std::vector<fs::path> files_in(const fs::path& folder) {
    std::vector<fs::path> files;
    if (fs::is_directory(folder)) {
        for (const auto& item : fs::directory_iterator(folder)) {
            if (item.is_regular_file()) {
                files.push_back(item.path());
            }
        }
    }
    return files;
}

// Reads the whole file in binary mode, so every byte (CR, NUL) reaches the entry function
// unchanged.
std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class FuzzInputs : public ::testing::TestWithParam<std::string> {};

TEST_P(FuzzInputs, EveryKeptInputPasses) {
    const FuzzEntry& entry = fuzz_entry(GetParam());
    const fs::path root = TORVANE_FUZZ_DIR;
    const std::vector<fs::path> seeds = files_in(root / "corpus" / entry.name);
    // A missing seed corpus fails the test without stopping it; the regressions still run below.
    EXPECT_FALSE(seeds.empty()) << "no seed corpus for " << entry.name;
    std::vector<fs::path> inputs = files_in(root / "regressions" / entry.name);
    // Inputs run in this order: regressions first, then seeds.
    inputs.insert(inputs.end(), seeds.begin(), seeds.end());
    for (const fs::path& input : inputs) {
        SCOPED_TRACE(input.string());
        const std::string bytes = read_bytes(input);
        // Any exception escaping the entry is a finding. The failure names the file through
        // SCOPED_TRACE, and the loop goes on with the next input.
        EXPECT_NO_THROW(entry.run(bytes));
    }
}

std::vector<std::string> entry_names() {
    std::vector<std::string> names;
    for (const FuzzEntry& entry : fuzz_entries()) {
        names.emplace_back(entry.name);
    }
    return names;
}

// Each entry's name becomes its test name, so entry names must be valid googletest parameter
// names: letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Harness, FuzzInputs, ::testing::ValuesIn(entry_names()),
                         [](const auto& param_info) { return param_info.param; });

}  // namespace
}  // namespace torvane::fuzz
