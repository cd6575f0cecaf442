#pragma once
// Temporary files on a network or FUSE volume. A copy in progress holds its
// temporary locked, but a lock taken on another machine is not seen here
// (sshfs, some CIFS mounts): one that nobody here holds may still be that
// machine's copy in progress, which its removal would make fail. So each
// temporary name carries a tag of the machine that made it: one of this
// machine's is a leftover as soon as nobody here holds it.

#include <chrono>
#include <string>

namespace tf {

// How long a temporary on such a volume must have gone unwritten before it
// is taken for a leftover.
inline constexpr std::chrono::seconds kShareTemporaryQuietTime = std::chrono::hours(1);

// A short tag of this machine (from its machine id, else its host name),
// the same in every run; empty when neither can be read.
const std::string &ThisMachineTag();

// True when path lies on a network or FUSE volume and was written to (or its
// status changed) less than kShareTemporaryQuietTime ago, or cannot be looked
// at: it may be another machine's copy in progress. A temporary whose name
// carries this machine's tag is never such a copy.
bool MayBeCopyInProgressElsewhere(const std::string &path);

} // namespace tf
