#pragma once
// A task's copy type, read from the codes of its option string.

#include <cstdint>
#include <optional>
#include <string>

namespace tf {

struct CopyType {
    std::int32_t mode; // the CopyModeCode the walks work by
    std::string word;  // as the opening line names it: "Synchronize ", "Copy ", ...
};

// The first of "[Syn]", "[Mut]", "[Cop]", "[Mov]" that the options hold,
// refined by "[Rem]" or "[Ren]"; nullopt when they hold none of them.
std::optional<CopyType> CopyTypeOf(const std::string &options);

} // namespace tf
