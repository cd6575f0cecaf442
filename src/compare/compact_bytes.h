#pragma once
// Numbers and names packed into a byte string, each number in as few bytes
// as it needs (seven bits a byte, the last byte without its top bit), for
// what the comparison keeps of a walk between its two sides.

#include <cstdint>
#include <string>
#include <string_view>

namespace tf {

inline void AppendNumber(std::string &bytes, std::uint64_t number) {
    while (number >= 0x80) {
        bytes += static_cast<char>((number & 0x7F) | 0x80);
        number >>= 7;
    }
    bytes += static_cast<char>(number);
}

inline void AppendName(std::string &bytes, std::string_view name) {
    AppendNumber(bytes, name.size());
    bytes += name;
}

// Takes a number off the front of bytes; false when they end before it does
// (or it does not fit in 64 bits).
inline bool TakeNumber(std::string_view &bytes, std::uint64_t &number) {
    number = 0;
    for (unsigned shift = 0; shift < 64 && !bytes.empty(); shift += 7) {
        const auto byte = static_cast<unsigned char>(bytes.front());
        bytes.remove_prefix(1);
        number |= std::uint64_t(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            return true;
    }
    return false;
}

// The name is a view into bytes.
inline bool TakeName(std::string_view &bytes, std::string_view &name) {
    std::uint64_t size = 0;
    if (!TakeNumber(bytes, size) || size > bytes.size())
        return false;
    name = bytes.substr(0, size);
    bytes.remove_prefix(size);
    return true;
}

} // namespace tf
