#include "core/text/timestamp.h"

#include <cstdio>
#include <ctime>

namespace torvane {

std::string format_iso_timestamp(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    // Floor to whole seconds so that times before the epoch keep a non-negative fraction.
    auto seconds = floor<std::chrono::seconds>(time);
    auto micros = duration_cast<microseconds>(time - seconds).count();
    std::time_t t = system_clock::to_time_t(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    char text[64];
    std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    std::string out(text, n);
    if (micros != 0) {
        char fraction[24];
        std::snprintf(fraction, sizeof fraction, ".%06ld", static_cast<long>(micros));
        out += fraction;
    }
    return out;
}

}  // namespace torvane
