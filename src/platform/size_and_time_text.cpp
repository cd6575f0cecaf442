#include "platform/size_and_time_text.h"

#include <cmath>
#include <cstdio>

namespace tf {

namespace {

// Two decimals, halves to even (the default rounding mode of nearbyint), in
// the shortest form of up to 15 significant digits.
std::string RoundedText(double value) {
    const double rounded = std::nearbyint(value * 100.0) / 100.0;
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", rounded);
    return text;
}

} // namespace

std::string SizeText(std::uint64_t bytes) {
    const double k = static_cast<double>(bytes) / 1024.0;
    if (k < 1)
        return std::to_string(bytes) + "Bytes";
    if (k < 1024)
        return RoundedText(k) + "KB";
    if (k < 1048576)
        return RoundedText(k / 1024) + "MB";
    return RoundedText(k / 1048576) + "GB";
}

std::string FileTimeText(FileTime fileTime) {
    const CalendarFields t = LocalCalendarFields(fileTime);
    char text[64];
    std::snprintf(text, sizeof text, "%d/%d/%d %d:%02d:%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return text;
}

} // namespace tf
