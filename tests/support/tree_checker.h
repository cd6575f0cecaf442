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

// What copies that did not end left below target: a temporary file
// ("temporary /sub/x"), or a file whose content is not that of the file of
// the same path below source ("partial /sub/a.txt"), one line each. Empty
// when every file target holds is a complete copy, however few there are.
std::string PartialCopies(const std::string &source, const std::string &target);

// The paths of the files below root ("/sub/a.txt").
std::vector<std::string> FilesBelow(const std::string &root);

} // namespace tf::test
