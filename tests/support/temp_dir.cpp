/*
 * Creates, fills and inspects real files for tests. TempDir owns a uniquely named folder from
 * construction to destruction, and the free functions work on plain path strings such as those its
 * operator/ returns. Setup failures throw, so a test stops early, while cleanup uses the
 * error_code overloads and does not throw on a file system error.
 */
#include "support/temp_dir.h"

#include "platform/directory.h"
#include "platform/temporary_file.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace tf::test {

TempDir::TempDir() {
    std::string base = fs::temp_directory_path().string() + "/tandemfold-test-XXXXXX";
    // mkdtemp replaces the six X's in place, so it needs a writable, NUL-terminated copy of the
    // template.
    std::vector<char> buf(base.begin(), base.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

TempDir::~TempDir() {
    // Tests leave read-only entries behind; give write permission back first.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // The permission has to be added before increment, which opens the folder to descend into
        // it. Links are left out because fs::permissions follows them and would change a folder
        // outside the tree.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

void MakeFolders(const std::string &path) {
    fs::create_directories(path);
}

void WriteFile(const std::string &path, const std::string &content) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void SetWriteTime(const std::string &path, long long seconds, long nanoseconds) {
    timespec times[2];
    times[0].tv_sec = seconds;
    times[0].tv_nsec = nanoseconds;
    // Access and write time get the same stamp. With AT_SYMLINK_NOFOLLOW a link is stamped itself,
    // not its target.
    times[1] = times[0];
    if (utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        throw std::runtime_error("utimensat failed on " + path);
}

std::string TreeListing(const std::string &root) {
    std::vector<std::string> lines;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        std::string rel = fs::relative(it->path(), root).string();
        // Links are tested first because is_directory follows them and would list a link to a
        // folder as "d".
        if (it->is_symlink())
            lines.push_back("l " + rel);
        else if (it->is_directory())
            lines.push_back("d " + rel);
        else
            lines.push_back("f " + rel + " " + std::to_string(it->file_size()));
    }
    // Directory iteration has no fixed order. The kind letter leads each line, so folders sort
    // before files and files before links.
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (auto &l : lines)
        out += l + "\n";
    return out;
}

bool HasTemporaryIn(const std::string &folder) {
    FolderReader reader(folder);
    DirEntry e;
    while (reader.next(e))
        if (IsTemporaryName(e.name))
            return true;
    return false;
}

FileTime UtcTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    // tm counts years from 1900 and months from 0: March 2024 is stored as 124 and 2. timegm then
    // reads the fields as UTC, whatever the local time zone.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return kUnixEpochTicks + FileTime(timegm(&t)) * kTicksPerSecond;
}

} // namespace tf::test
