/*
 * Reads two trees into maps keyed by the path below each root, then reports where the maps
 * disagree. ReadTree fills a Tree with the lstat data, extended attributes and link text of each
 * entry; CompareEntries works on pairs with the same path, and LinkGroups turns inode numbers into
 * name lists that can be compared between trees. A separate check, PartialCopies, skips the maps
 * and compares file contents directly.
 */
#include "support/tree_checker.h"

#include "platform/temporary_file.h"
#include "support/temp_dir.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <map>
#include <set>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>

namespace tf::test {

namespace {

// One entry as the comparison sees it; its inode only serves to group names.
struct Entry {
    struct stat st {};
    std::map<std::string, std::string> attributes;
    std::string linkText;
};

using Tree = std::map<std::string, Entry>; // by path below the root, "/a/b"

// The first call, with no buffer, only asks for the size; the second fetches the bytes. The value
// is cut to what the second call returned, and an error in either gives an empty string. The l
// variants read a link's own attributes instead of its target's.
std::string ReadAttributeValue(const std::string &path, const char *name) {
    const ssize_t size = lgetxattr(path.c_str(), name, nullptr, 0);
    std::string value(std::size_t(size > 0 ? size : 0), '\0');
    const ssize_t got = lgetxattr(path.c_str(), name, value.data(), value.size());
    value.resize(std::size_t(got > 0 ? got : 0));
    return value;
}

std::map<std::string, std::string> ReadAttributes(const std::string &path) {
    std::map<std::string, std::string> attributes;
    const ssize_t size = llistxattr(path.c_str(), nullptr, 0);
    if (size <= 0)
        return attributes;
    std::string names(std::size_t(size), '\0');
    const ssize_t got = llistxattr(path.c_str(), names.data(), names.size());
    names.resize(std::size_t(got > 0 ? got : 0));
    // The kernel returns the names back to back, each ended by a NUL. For "user.a" and "user.b"
    // the offsets are 0 and 7, and 14 ends the loop.
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1)
        if (names[at] != 0)
            attributes[names.data() + at] = ReadAttributeValue(path, names.data() + at);
    return attributes;
}

// Recurses depth first, with relative empty for the root itself, so a child's key is "/a" and a
// grandchild's "/a/b". Each level keeps its directory stream open until its subfolders are done.
void ReadTree(const std::string &root, const std::string &relative, Tree &tree) {
    DIR *dir = opendir((root + relative).c_str());
    if (!dir)
        return;
    while (const dirent *d = readdir(dir)) {
        const std::string name = d->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = relative + "/" + name;
        Entry entry;
        // lstat describes a link itself, so a link to a folder is recorded as a link and not
        // descended into; a link that points back up the tree cannot cause endless recursion.
        if (lstat((root + path).c_str(), &entry.st) != 0)
            continue;
        entry.attributes = ReadAttributes(root + path);
        if (S_ISLNK(entry.st.st_mode)) {
            char text[4096];
            const ssize_t n = readlink((root + path).c_str(), text, sizeof text);
            // readlink adds no terminating NUL, so the length has to come from its return value.
            entry.linkText.assign(text, std::size_t(n > 0 ? n : 0));
        }
        // Read before the entry is moved into the map.
        const bool folder = S_ISDIR(entry.st.st_mode);
        tree.emplace(path, std::move(entry));
        if (folder)
            ReadTree(root, path, tree);
    }
    closedir(dir);
}

std::string Kind(mode_t mode) {
    if (S_ISDIR(mode))
        return "folder";
    if (S_ISLNK(mode))
        return "link";
    if (S_ISREG(mode))
        return "file";
    return "special";
}

// The mask drops the file type but keeps set-user-ID, set-group-ID and sticky next to the
// permission bits: 0100644 becomes "0644" and 0104755 becomes "4755".
std::string Octal(mode_t mode) {
    char text[16];
    std::snprintf(text, sizeof text, "%04o", unsigned(mode & 07777));
    return text;
}

std::string Nanoseconds(const timespec &time) {
    char text[40];
    // The fraction is padded to nine digits, so 7 ns after second 5 reads "5.000000007" and not
    // "5.7".
    std::snprintf(text, sizeof text, "%lld.%09ld", static_cast<long long>(time.tv_sec),
                  time.tv_nsec);
    return text;
}

// An ACL in the kernel's layout as getfacl writes it, "u::rw-,u:65534:r--,...".
std::string AclText(const std::string &bytes) {
    // Reads a little-endian number of size bytes, highest byte first: 06 00 gives 0, then 6. The
    // cast to unsigned char keeps bytes from 0x80 up from being sign-extended.
    const auto number = [&bytes](std::size_t at, int size) {
        std::uint32_t value = 0;
        for (int i = size - 1; i >= 0; --i)
            value = (value << 8) | static_cast<unsigned char>(bytes[at + std::size_t(i)]);
        return value;
    };
    std::string text;
    // Entries of 8 bytes follow a 4-byte header: tag in two bytes, permissions in two, id in four.
    // An incomplete entry at the end is not read.
    for (std::size_t at = 4; at + 8 <= bytes.size(); at += 8) {
        const std::uint32_t tag = number(at, 2), permissions = number(at + 2, 2),
                            id = number(at + 4, 4);
        const char *tagText = tag == 0x01 || tag == 0x02   ? "u"
                              : tag == 0x04 || tag == 0x08 ? "g"
                              : tag == 0x10                ? "m"
                                                           : "o";
        // Only tags 0x02 and 0x08 print their id. Tag 0x01 with permissions 6 gives "u::rw-", and
        // tag 0x02 with permissions 4 and id 65534 gives "u:65534:r--".
        text += std::string(text.empty() ? "" : ",") + tagText + ":" +
                (tag == 0x02 || tag == 0x08 ? std::to_string(id) : "") + ":" +
                (permissions & 4 ? "r" : "-") + (permissions & 2 ? "w" : "-") +
                (permissions & 1 ? "x" : "-");
    }
    return text;
}

std::string Printable(const std::string &name, const std::string &value) {
    if (name.rfind("system.posix_acl_", 0) == 0)
        return AclText(value);
    std::string text;
    for (unsigned char c : value) {
        // The backslash is escaped too, so a literal "\x00" in a value cannot be mistaken for a
        // NUL byte. A newline becomes "\x0a", which keeps each difference on one line.
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            text += char(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            text += escaped;
        }
    }
    return text;
}

void CompareAttributes(const std::string &path, const Entry &a, const Entry &b,
                       std::vector<std::string> &differences) {
    // The union of both name sets, so an attribute that only one side has is reported as well.
    std::set<std::string> names;
    for (const auto &[name, value] : a.attributes)
        names.insert(name);
    for (const auto &[name, value] : b.attributes)
        names.insert(name);
    for (const std::string &name : names) {
        const auto inA = a.attributes.find(name), inB = b.attributes.find(name);
        const bool hasA = inA != a.attributes.end(), hasB = inB != b.attributes.end();
        // The raw bytes decide, not the printed text. Presence is checked separately, so an empty
        // value still differs from a missing attribute.
        if (hasA && hasB && inA->second == inB->second)
            continue;
        differences.push_back(path + ": " + name + " " +
                              (hasA ? Printable(name, inA->second) : "(none)") + " / " +
                              (hasB ? Printable(name, inB->second) : "(none)"));
    }
}

void CompareEntries(const std::string &path, const Entry &a, const Entry &b,
                    std::vector<std::string> &differences) {
    const auto differ = [&](const std::string &what, const std::string &inA,
                            const std::string &inB) {
        if (inA != inB)
            differences.push_back(path + ": " + what + " " + inA + " / " + inB);
    };
    differ("kind", Kind(a.st.st_mode), Kind(b.st.st_mode));
    // Entries of different kinds share little worth comparing, so the kind line stands alone.
    if (Kind(a.st.st_mode) != Kind(b.st.st_mode))
        return;
    differ("owner", std::to_string(a.st.st_uid), std::to_string(b.st.st_uid));
    differ("group", std::to_string(a.st.st_gid), std::to_string(b.st.st_gid));
    if (!S_ISLNK(a.st.st_mode))
        differ("mode", Octal(a.st.st_mode), Octal(b.st.st_mode));
    // Only regular files are compared by size; a folder's size depends on the file system and how
    // it was filled.
    if (S_ISREG(a.st.st_mode))
        differ("size", std::to_string(a.st.st_size), std::to_string(b.st.st_size));
    differ("time", Nanoseconds(a.st.st_mtim), Nanoseconds(b.st.st_mtim));
    differ("link text", a.linkText, b.linkText);
    CompareAttributes(path, a, b, differences);
}

// For each name that is not a folder, the names of the same tree that are
// the same file, itself included ("/a /b/c").
std::map<std::string, std::string> LinkGroups(const Tree &tree) {
    // Inode numbers differ between two trees, so each file is identified by its names instead. The
    // map iterates in path order, so equal groups give equal strings.
    std::map<std::pair<dev_t, ino_t>, std::string> namesOfInode;
    for (const auto &[path, entry] : tree)
        if (!S_ISDIR(entry.st.st_mode)) {
            std::string &names = namesOfInode[{entry.st.st_dev, entry.st.st_ino}];
            names += (names.empty() ? "" : " ") + path;
        }
    // This needs a second pass: a group's string is complete only once every path has been seen.
    std::map<std::string, std::string> groups;
    for (const auto &[path, entry] : tree)
        if (!S_ISDIR(entry.st.st_mode))
            groups[path] = namesOfInode[{entry.st.st_dev, entry.st.st_ino}];
    return groups;
}

} // namespace

std::vector<std::string> TreeDifferences(const std::string &a, const std::string &b) {
    Tree treeA, treeB;
    ReadTree(a, "", treeA);
    ReadTree(b, "", treeB);
    std::vector<std::string> differences;
    for (const auto &[path, entry] : treeA) {
        const auto other = treeB.find(path);
        if (other == treeB.end())
            differences.push_back(path + ": only in " + a);
        else
            CompareEntries(path, entry, other->second, differences);
    }
    for (const auto &[path, entry] : treeB)
        if (!treeA.count(path))
            differences.push_back(path + ": only in " + b);
    const auto groupsA = LinkGroups(treeA), groupsB = LinkGroups(treeB);
    for (const auto &[path, names] : groupsA) {
        const auto other = groupsB.find(path);
        // Names missing from b were already reported above. If /a and /b are one file in a but b
        // holds only /a, the result has "/b: only in" and also a line for /a, with "/a /b" against
        // "/a".
        if (other != groupsB.end() && other->second != names)
            differences.push_back(path + ": one file with " + names + " / " + other->second);
    }
    return differences;
}

std::vector<std::string> FilesBelow(const std::string &root) {
    std::vector<std::string> files;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        if (it->is_regular_file(error))
            files.push_back(it->path().string().substr(root.size()));
    return files;
}

std::string PartialCopies(const std::string &source, const std::string &target) {
    std::string found;
    for (const std::string &file : FilesBelow(target)) {
        // Temporary names are checked first, since their content would otherwise be compared with
        // a source path that need not exist. A missing source file reads as "", so a non-empty
        // target file without a counterpart counts as partial.
        if (IsTemporaryName(std::filesystem::path(file).filename().string()))
            found += "temporary " + file + "\n";
        else if (ReadFile(target + file) != ReadFile(source + file))
            found += "partial " + file + "\n";
    }
    return found;
}

} // namespace tf::test
