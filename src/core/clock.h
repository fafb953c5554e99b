// The program's clock, injected wherever a time is written, and the local texts written from it.
#pragma once

#include <chrono>
#include <ctime>
#include <functional>
#include <string>

namespace torvane {

using TimePoint = std::chrono::system_clock::time_point;

// Gives the time now. The program passes the real clock; tests pass a fixed one so that written
// files can be compared byte for byte.
using Clock = std::function<TimePoint()>;

// The system clock.
Clock system_clock();

// A clock that always gives `when`.
Clock fixed_clock(TimePoint when);

// `when` broken down in the local time zone.
std::tm local_tm(TimePoint when);

// Local date and time as YYYY-MM-DDTHH:MM:SS[.ffffff], microseconds, the fraction left out when
// zero, no zone: the form of a dataset's creation time.
std::string local_iso_timestamp(TimePoint when);

}  // namespace torvane
