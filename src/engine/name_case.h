#pragma once
// Names on targets that ignore case: which names are one name there, and
// whether a target folder is such a place.

#include <cstdint>
#include <map>
#include <string>

namespace tf {

// The form a case-ignoring file system compares: Unicode simple case folding
// of a UTF-8 name; for a name that is not UTF-8, its ASCII letters folded.
std::string FoldedName(const std::string &name);

// Whether the target folders of one task ignore case, asked once per volume
// the task writes to (a later task may meet another disk under the same
// device number).
class TargetCaseRule {
  public:
    explicit TargetCaseRule(bool mayProbe) : mayProbe_(mayProbe) {}
    bool ignoresCase(const std::string &targetFolder);

  private:
    bool mayProbe_;
    std::map<std::uint64_t, bool> byDevice_;
    // A side of another machine tells one file system for all its entries:
    // its answer is kept by the side's top, which costs no look.
    std::map<std::string, bool> byRemoteVolume_;
};

} // namespace tf
