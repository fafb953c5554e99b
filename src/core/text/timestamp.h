// Local date-time texts in the ISO form the datasets and the project file store.
#pragma once

#include <chrono>
#include <string>

namespace torvane {

// The time in the local zone as YYYY-MM-DDTHH:MM:SS.ffffff, the point and fraction left out when
// the microseconds are zero; no zone.
std::string format_iso_timestamp(std::chrono::system_clock::time_point time);

}  // namespace torvane
