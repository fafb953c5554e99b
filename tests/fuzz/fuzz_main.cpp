// One libFuzzer harness; TORVANE_FUZZ_ENTRY names the entry it drives.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto run = torvane::fuzz::fuzz_entry(TORVANE_FUZZ_ENTRY).run;
    run(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
