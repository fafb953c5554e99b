// Values that many test files compare with, defined once: the test programs are compiled several
// files to a unit, where a second definition of one name would clash.
#pragma once

#include <string>

#include "core/ai/key_file.h"

namespace torvane::testing {

// The UTF-8 byte-order mark the CSV files begin with.
inline const std::string BOM = "\xEF\xBB\xBF";

// API keys whose texts the tests look for where they must never appear.
inline const ApiKeys TEST_KEYS{"sk-OPENAI-SECRET-1", "GEMINI-SECRET-2"};

}  // namespace torvane::testing
