// tandemfold-cli compare as a real process: what it says of folders it cannot
// read, as a user without privileges meets them, and how it writes names
// that hold tabs and line breaks.
#include "cli_process.h"
#include "platform/text_file.h"
#include "support/mounts.h"
#include "support/temp_dir.h"
#include "tasks/task_list_file.h"

#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace tf;
using tf::test::CliResult;
using tf::test::RunCli;
using tf::test::TempDir;

namespace {

constexpr uid_t kNobody = 65534;

TaskRow Task(const std::string &source, const std::string &target) {
    TaskRow row;
    row.name = "compared";
    row.source = source;
    row.target = target;
    row.options = "[Syn][FD]";
    return row;
}

} // namespace

// A folder without read permission (on the source side), and one that can be
// listed but whose entries cannot be looked at (on the target side): each is
// named with the reason, and the comparison does not pass for complete.
TEST(CliCompare, FoldersThatCannotBeReadAreNamedAndMakeTheStatusOne) {
    TempDir dir;
    const std::string src = dir / "src", dst = dir / "dst";
    for (const std::string &side : {src, dst}) {
        test::WriteFile(side + "/open/a.txt", "a");
        test::SetWriteTime(side + "/open/a.txt", 1700000000);
    }
    test::WriteFile(src + "/locked/secret.txt", "s");
    test::WriteFile(dst + "/sealed/x.txt", "x");
    const std::string list = dir / "list.tsk";
    ASSERT_TRUE(WriteTaskListFile(list, {Task(src, dst)}));
    // Everything else is open to the unprivileged user.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(list.c_str(), 0644), 0);
    ASSERT_EQ(chmod((src + "/locked").c_str(), 0000), 0);
    ASSERT_EQ(chmod((dst + "/sealed").c_str(), 0600), 0);
    const std::optional<uid_t> user = geteuid() == 0 ? std::optional<uid_t>(kNobody) : std::nullopt;

    const CliResult r = RunCli({"compare", list}, dir, user);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(r.errorLines(),
              (std::vector<std::string>{
                  "tandemfold-cli: Can not read folder " + src + "/locked (Permission denied)",
                  "tandemfold-cli: Can not read folder " + dst + "/sealed (Permission denied)"}));
    const std::vector<std::string> lines = r.lines();
    ASSERT_EQ(lines.size(), 6u) << r.out;
    EXPECT_EQ(lines[2], "Total Subfolders\t2\t2");
    EXPECT_EQ(lines[3], "Total Files\t1\t1");
    EXPECT_EQ(lines[5], "Different Files\t0\t0");

    // The same trees, all readable: complete, and the status says so.
    ASSERT_EQ(chmod((src + "/locked").c_str(), 0755), 0);
    ASSERT_EQ(chmod((dst + "/sealed").c_str(), 0755), 0);
    const CliResult readable = RunCli({"compare", list}, dir, user);
    EXPECT_EQ(readable.status, 0) << readable.err;
    EXPECT_EQ(readable.err, "");
}

// One listed file per line and three fields per file, whatever its name holds.
TEST(CliCompare, ListedPathsAreEscaped) {
    TempDir dir;
    const std::string src = dir / "src";
    const std::vector<std::pair<std::string, std::string>> names = {
        {"tab\there", "tab\\there"},
        {"line\nbreak", "line\\nbreak"},
        {"carriage\rreturn", "carriage\\rreturn"},
        {"back\\slash\\n", "back\\\\slash\\\\n"},
        {"plain", "plain"},
    };
    for (const auto &name : names)
        test::WriteFile(src + "/" + name.first, "x");
    test::MakeFolders(dir / "dst");
    const std::string list = dir / "list.tsk";
    ASSERT_TRUE(WriteTaskListFile(list, {Task(src, dir / "dst")}));

    const CliResult r = RunCli({"compare", list, "--list", "source"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    // Split at line feeds alone: a carriage return is no line end here.
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; start < r.out.size(); start = end + 1) {
        end = r.out.find('\n', start);
        lines.push_back(r.out.substr(start, end - start));
    }
    ASSERT_EQ(lines.size(), 6 + names.size()) << r.out;
    std::set<std::string> listed, expected;
    for (std::size_t i = 6; i < lines.size(); ++i) {
        const std::size_t tab = lines[i].find('\t');
        // Path, time, size and why the file is listed.
        EXPECT_EQ(std::count(lines[i].begin(), lines[i].end(), '\t'), 3) << lines[i];
        EXPECT_TRUE(lines[i].ends_with("\tonly in source")) << lines[i];
        listed.insert(lines[i].substr(0, tab));
    }
    for (const auto &name : names)
        expected.insert(src + "/" + name.second);
    EXPECT_EQ(listed, expected);
}

// A FAT copy read an hour off (another time zone, summer time) is identical
// when the settings take whole hours on FAT for the same time, as they do
// by default, and differs when they do not.
TEST(CliCompare, FatTimesWholeHoursApartFollowTheSettings) {
    test::UseUtcTimeZone utc; // before mounting: fusefat reads times in its own zone
    test::FatVolume fat(16);
    TF_SKIP_UNLESS_MOUNTED(fat);
    TempDir dir;
    const std::string src = dir / "src", dst = fat.path() + "/dst";
    test::WriteFile(src + "/a.txt", "a");
    test::SetWriteTime(src + "/a.txt", 1700000000);
    test::WriteFile(dst + "/a.txt", "a");
    test::SetWriteTime(dst + "/a.txt", 1700000000 + 3600);
    const std::string list = dir / "list.tsk";
    ASSERT_TRUE(WriteTaskListFile(list, {Task(src, dst)}));
    test::MakeFolders(dir / "data");
    for (const bool sameTime : {true, false}) {
        SCOPED_TRACE(sameTime);
        if (!sameTime)
            test::WriteFile(dir / "data/Settings.sts", "[fathourshift]\r\n0\r\n");
        const CliResult r = RunCli({"compare", list, "--data-folder", dir / "data"}, dir);
        EXPECT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> lines = r.lines();
        ASSERT_EQ(lines.size(), 6u) << r.out;
        EXPECT_EQ(lines[5], sameTime ? "Different Files\t0\t0" : "Different Files\t1\t1");
    }
}
