/*
 * Turns times into local text and parses such text back. The formatters share one helper, and the
 * two parsers set their result only on success.
 */
#include "platform/time_stamp.h"

#include <cctype>
#include <cstring>

namespace tf {

namespace {

std::string Format(std::time_t t, const char *format) {
    std::tm local{};
    localtime_r(&t, &local);
    char buf[128];
    // strftime returns 0 when the text does not fit, which gives an empty string.
    size_t n = std::strftime(buf, sizeof buf, format, &local);
    return std::string(buf, n);
}

} // namespace

std::string ShortDateText(std::time_t t) {
    return Format(t, "%x");
}
std::string LongTimeText(std::time_t t) {
    return Format(t, "%X");
}
std::string TimeStampText(std::time_t t) {
    return ShortDateText(t) + " " + LongTimeText(t);
}
std::string TimeStampNow() {
    return TimeStampText(std::time(nullptr));
}
std::string NameTimeStamp(std::time_t t) {
    return Format(t, "%Y-%m-%d %H%M%S");
}

bool ParseShortDate(const std::string &text, std::time_t &midnight) {
    std::tm tm{};
    const char *end = strptime(text.c_str(), "%x", &tm);
    if (!end)
        return false;
    // Blanks after the date are accepted, but any other trailing text is refused.
    while (*end && std::isspace((unsigned char)*end))
        ++end;
    if (*end)
        return false;
    tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
    // With -1, mktime works out whether daylight saving applies. The 0 left by the initialiser
    // would mean standard time and shift summer dates by the daylight saving offset.
    tm.tm_isdst = -1;
    std::time_t t = mktime(&tm);
    if (t == std::time_t(-1))
        return false;
    midnight = t;
    return true;
}

bool ParseTimeStamp(const std::string &text, std::time_t &t) {
    std::tm tm{};
    const char *end = strptime(text.c_str(), "%x %X", &tm);
    if (!end || *end)
        return false;
    tm.tm_isdst = -1;
    const std::time_t read = mktime(&tm);
    if (read == std::time_t(-1))
        return false;
    t = read;
    return true;
}

} // namespace tf
