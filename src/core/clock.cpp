/*
 * Builds the injectable clocks and turns a time point into local broken-down time and the ISO-like
 * text the header describes.
 */
#include "core/clock.h"

#include <cstdio>

namespace torvane {

Clock system_clock() {
    return [] { return std::chrono::system_clock::now(); };
}

Clock fixed_clock(TimePoint when) {
    return [when] { return when; };
}

std::tm local_tm(TimePoint when) {
    // Flooring first makes to_time_t drop the fraction instead of possibly rounding it, so the
    // seconds agree with the microseconds taken below.
    std::time_t seconds =
        std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(when));
    std::tm local{};
    localtime_r(&seconds, &local);
    return local;
}

std::string local_iso_timestamp(TimePoint when) {
    auto seconds = std::chrono::floor<std::chrono::seconds>(when);
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(when - seconds).count();
    std::tm local = local_tm(when);
    char text[40];
    std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    std::string out(text, n);
    // A time exactly on a second, e.g. 12:00:00.000000, is written as 12:00:00 with no fraction.
    if (micros != 0) {
        char fraction[24];
        std::snprintf(fraction, sizeof fraction, ".%06ld", static_cast<long>(micros));
        out += fraction;
    }
    return out;
}

}  // namespace torvane
