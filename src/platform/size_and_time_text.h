#pragma once
// The display texts of a file size and a last-write time, as the compare
// window, tandemfold-cli compare and a run's figures show them.

#include "platform/file_time.h"

#include <cstdint>
#include <string>

namespace tf {

// "512Bytes", "1.5KB", "1MB", "2.25GB": two decimals at most, halves to even,
// the decimal separator of the locale's LC_NUMERIC, no blank before the unit.
std::string SizeText(std::uint64_t bytes);

// Local time as "2012/3/7 9:05:03": no leading zeros except in the minute
// and the second.
std::string FileTimeText(FileTime fileTime);

} // namespace tf
