/*
 * Builds the option string from the chosen type's code plus at most one option code; boxes of
 * other types are ignored, so moveRename has no effect on a Copy.
 */
#include "dialogs/copy_codes.h"

#include "tasks/task_row.h"

namespace tf {

std::string PendingCopyCodesFor(const CopyChoice &choice) {
    switch (choice.type) {
    case CopyType::Synchronize:
        return std::string(code::Syn) + (choice.removeUnmatched ? code::Rem : "");
    case CopyType::Copy:
        return std::string(code::Cop) + (choice.copyRename ? code::Ren : "");
    case CopyType::Move:
        return std::string(code::Mov) + (choice.moveRename ? code::Ren : "");
    case CopyType::Mutual:
        break;
    }
    return std::string(code::Mut) + (choice.remember ? code::Mem : "");
}

} // namespace tf
