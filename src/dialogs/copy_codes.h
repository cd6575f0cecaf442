#pragma once
// The copy part of a task's option string, as the wizard's first page sets it.

#include <string>

namespace tf {

enum class CopyType { Synchronize, Mutual, Copy, Move };

// The first page's choice and its three option boxes. The Copy and Move
// rename boxes are separate: each keeps its state while the other is chosen.
struct CopyChoice {
    CopyType type = CopyType::Synchronize;
    bool removeUnmatched = false; // "[Rem]", with Synchronize only
    bool copyRename = true;       // "[Ren]" with Copy
    bool moveRename = true;       // "[Ren]" with Move
    bool remember = false;        // "[Mem]", with Mutual only
};

// "[Syn]" or "[Syn][Rem]", "[Mut]" or "[Mut][Mem]", "[Cop]" or "[Cop][Ren]", "[Mov]" or
// "[Mov][Ren]".
std::string PendingCopyCodesFor(const CopyChoice &choice);

} // namespace tf
