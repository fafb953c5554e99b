// Fixed moments for tests, given in local time so that the texts written from them do not depend
// on the machine's time zone.
#pragma once

#include <chrono>
#include <ctime>

#include "core/clock.h"

namespace torvane::testing {

inline TimePoint local_time_point(int year, int month, int day, int hour, int minute, int second,
                                  int microseconds = 0) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&t)) +
           std::chrono::microseconds(microseconds);
}

}  // namespace torvane::testing
