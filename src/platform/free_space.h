#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace tf {

// Bytes available to the caller on the file system that holds path (or its
// nearest existing ancestor). nullopt when it cannot be told.
std::optional<std::uint64_t> AvailableBytes(const std::string &path);

} // namespace tf
