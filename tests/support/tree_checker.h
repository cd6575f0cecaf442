#pragma once
// Compares two trees on what a faithful copy keeps: for every entry below
// the two roots its kind, owner, group, permission bits, last-write time in
// nanoseconds (files, folders and links; never the access time), extended
// attributes of every namespace with the ACLs, the target text of a link,
// and which names are one file (hard links).

#include <string>
#include <vector>

namespace tf::test {

// One readable line per difference ("/sub/a.txt: mode 0644 / 0600"); empty
// when the trees are alike. Values are given as "a's / b's".
std::vector<std::string> TreeDifferences(const std::string &a, const std::string &b);

} // namespace tf::test
