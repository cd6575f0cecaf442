#pragma once
// What a new entry does when its name is taken in the target folder, and the
// renames and free names that rule needs.

#include "platform/op_result.h"

#include <functional>
#include <string>

namespace tf {

enum class OnCollision {
    Overwrite, // an existing destination is replaced (folders are merged)
    RenameNew, // the existing destination stays; the new entry gets "name (2).ext", ...
    // The name was free when its folder was read: a file that has taken it
    // since stays, and the copy fails ("an entry of that name appeared ...").
    KeepExisting,
};

// A copy with KeepExisting refused with EEXIST says that something has
// taken the name since its folder was read; any other result, or a copy
// with another collision, is as it was.
OpResult NameTakenSince(OpResult result, OnCollision collision = OnCollision::KeepExisting);

// The first free name for 'path' in its folder: "name (2).ext", "name (3).ext", ...
std::string FreeNameFor(const std::string &path);
// The same where taken tells which names are taken, and isFolder whether
// path is a folder (whose name keeps any dot in it).
std::string FreeNameFor(const std::string &path, bool isFolder,
                        const std::function<bool(const std::string &)> &taken);

// Renames from to to unless to is taken: 0, or the errno (EEXIST when taken).
// Where the file system cannot promise that, a check then a rename is the
// best there is.
int RenameNoReplace(const std::string &from, const std::string &to);

} // namespace tf
