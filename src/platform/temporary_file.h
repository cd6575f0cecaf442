#pragma once
// Files this layer makes under a temporary name: the names, which walks pass
// over, and the lock that tells a temporary in use from the leftover of a
// copy that was killed.

#include <string>
#include <sys/types.h>

namespace tf {

// A new name that IsTemporaryName knows, for an entry made under a temporary
// name; random, so a clash with another one is rare and retried, and
// tagged with this machine (temporary_on_share.h).
std::string RandomTemporaryName();

// True for the temporary names this layer writes, so that walks can pass them over.
bool IsTemporaryName(const std::string &name);

// Creates a new empty file under a temporary name (one that IsTemporaryName
// knows) in folder, with the permission bits mode less the umask. Returns a
// descriptor open for writing and sets temporaryPath, or -1 with errno. The
// file counts as in use while the descriptor is open.
int CreateTemporaryFile(const std::string &folder, mode_t mode, std::string &temporaryPath);

void DiscardTemporary(const std::string &temporaryPath);

// Whether folder takes a new file (a probe made and removed): a folder that
// takes none (immutable) refuses a link with the same EPERM as a file system
// that has no links.
bool TakesNewFiles(const std::string &folder);

enum class TemporaryHold { Free, Held, CannotTell };

// Whether a copy in progress holds the temporary file at path. One that is
// Free is removed when remove is set (error tells when that failed); the
// look and the removal happen under the same lock, so no copy can take the
// file up in between. CannotTell where the file system cannot lock or the
// file cannot be opened (error tells why).
TemporaryHold RemoveUnheldTemporary(const std::string &path, bool remove, int &error);

} // namespace tf
