/*
 * Turns a difference reason into a few words. The switch has no default, so that a compiler can
 * warn when a new enumerator has no text.
 */
#include "compare/difference_reason.h"

namespace tf {

std::string DifferenceReasonText(DifferenceReason reason) {
    switch (reason) {
    case DifferenceReason::OnlyInSource:
        return "only in source";
    case DifferenceReason::OnlyInTarget:
        return "only in target";
    case DifferenceReason::FolderInSource:
        return "a folder in source";
    case DifferenceReason::FolderInTarget:
        return "a folder in target";
    case DifferenceReason::DifferentSize:
        return "different size";
    case DifferenceReason::NewerInSource:
        return "newer in source";
    case DifferenceReason::NewerInTarget:
        return "newer in target";
    case DifferenceReason::Identical:
        return "identical";
    }
    // Reached only by a value that is none of the enumerators.
    return {};
}

} // namespace tf
