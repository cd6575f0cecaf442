/*
 * Turns the codes in an option string into a mode number and a display word by testing them in a
 * fixed order, where the first match returns.
 */
#include "engine/copy_type.h"

#include "engine/run_state.h"
#include "tasks/task_row.h"

namespace tf {

std::optional<CopyType> CopyTypeOf(const std::string &options) {
    if (HasOption(options, code::Syn))
        return CopyType{HasOption(options, code::Rem) ? kModeSynchronizeRemove : kModeSynchronize,
                        "Synchronize "};
    // Rem is not looked at here, so beside Mut it changes nothing.
    if (HasOption(options, code::Mut))
        return CopyType{kModeMutualSynchronize, "Mutual Synchronize "};
    if (HasOption(options, code::Cop))
        return CopyType{HasOption(options, code::Ren) ? kModeCopyRename : kModeCopy, "Copy "};
    if (HasOption(options, code::Mov))
        return CopyType{HasOption(options, code::Ren) ? kModeMoveRename : kModeMove, "Move "};
    return std::nullopt;
}

} // namespace tf
