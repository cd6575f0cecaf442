#pragma once
// What a faithful copy carries beyond content, times and permission bits:
// the owner and group, and the extended attributes, which hold the POSIX
// ACLs, file capabilities, security labels and the user's own tags.

#include <string>
#include <sys/stat.h>

namespace tf {

// Gives the open file or folder 'to' the owner and group in st where this
// process may change them (root, or CAP_CHOWN); otherwise it stays the
// user's own. madeHere: this process has just made 'to'. A change of owner
// clears the set-user-ID and set-group-ID bits and a file capability, so
// those are set after it.
void KeepOwner(int to, const struct stat &st, bool madeHere);

// The same for the symbolic link 'name' in the folder dir, which this
// process has just made: the link itself changes owner, never what it leads to.
void KeepLinkOwner(int dir, const std::string &name, const struct stat &st);

// Copies the extended attributes of the open 'from' onto the open 'to'.
// Those of the security and trusted namespaces that this process may not
// set are skipped quietly. With dropInheritedAcls, 'to' may hold ACLs taken
// over from its folder's default ACL: those the source has not go. Returns
// 0, or the errno of a failure that leaves the copy incomplete; notKept is
// set when the target's file system cannot hold an attribute, which is no
// failure.
int CopyExtendedAttributes(int from, int to, bool dropInheritedAcls, bool &notKept);

// True when folder has a default ACL, which new entries in it take over.
bool FolderGivesAcls(const std::string &folder);

} // namespace tf
