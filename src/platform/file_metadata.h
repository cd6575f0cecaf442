#pragma once
// What a faithful copy carries beyond content, times and permission bits:
// the owner and group, and the extended attributes, which hold the POSIX
// ACLs, file capabilities, security labels and the user's own tags.

#include <map>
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

// What a failure err to set the attribute 'name' on a copy means: 0 when it
// is passed over quietly (a namespace this process may not set) or when the
// target's file system cannot hold it (notKept is then set); else err.
int AttributeSetFailure(const char *name, int err, bool &notKept);

// Whether this process may give files away (root, or CAP_CHOWN).
bool MayChangeOwner();

// Extended attributes by name, with their values.
using ExtendedAttributes = std::map<std::string, std::string>;

// The extended attributes of the entry at path (a link is followed), those
// this process may read. 0 or errno; a file system without extended
// attributes gives none.
int ReadExtendedAttributes(const std::string &path, ExtendedAttributes &attributes);

// Gives the entry target (a path that is no link) exactly the extended
// attributes wanted: those only present has are removed, the others set
// where they differ. notKept tells of attributes its file system cannot
// hold. 0 or errno.
int MatchAttributes(const std::string &target, const ExtendedAttributes &wanted,
                    const ExtendedAttributes &present, bool &notKept);

// True when folder has a default ACL, which new entries in it take over.
bool FolderGivesAcls(const std::string &folder);

} // namespace tf
