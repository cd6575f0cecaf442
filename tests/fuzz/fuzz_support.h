#pragma once
// What the fuzz targets share: a check that stops the run on a broken rule,
// and a scratch folder for the parsers that read real files.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tf::fuzz {

// Reports what failed and aborts, so that the fuzzer keeps the input and a
// replay fails.
void Check(bool holds, const char *rule);

// A folder that lives as long as the process; on tmpfs where there is one,
// since the targets write and sync files on every input.
const std::string &ScratchFolder();

// The input as text.
inline std::string_view Bytes(const std::uint8_t *data, std::size_t size) {
    return {reinterpret_cast<const char *>(data), size};
}

} // namespace tf::fuzz
