#include "remote/remote_sides.h"

#include "remote/remote_file_system.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <unistd.h>

namespace tf {

namespace {

struct Sides {
    std::mutex mutex;
    SshOptions options;
    // By user, host and port: the sides live as long as the process, so that
    // a reference that SideAt gave stays good.
    std::map<std::tuple<std::string, std::string, int>, std::unique_ptr<RemoteFileSystem>> byServer;
    std::string testRoot;
    std::unique_ptr<RemoteFileSystem> testSide;
    std::atomic<bool> testing{false};
};

Sides &All() {
    static Sides sides;
    return sides;
}

bool BeginsWith(const std::string &text, const std::string &start) {
    return text.size() >= start.size() && text.compare(0, start.size(), start) == 0;
}

} // namespace

void SetRemoteSshOptions(const SshOptions &options) {
    std::lock_guard lock(All().mutex);
    All().options = options;
}

SshOptions SshOptionsForThisTerminal() {
    SshOptions options;
    options.batchMode = !isatty(STDIN_FILENO);
    return options;
}

SideFileSystem *RemoteSideOf(const std::string &path) {
    Sides &sides = All();
    if (sides.testing) {
        std::lock_guard lock(sides.mutex);
        if (sides.testSide && BeginsWith(path, sides.testRoot))
            return sides.testSide.get();
    }
    if (!IsSftpAddress(path))
        return nullptr;
    SftpAddress address;
    std::string why;
    if (!ParseSftpAddress(path, address, &why)) {
        // An address that may not reach ssh has a side all the same, whose
        // every call fails with why: one for each such server part.
        const std::string rest = path.substr(7);
        address = {};
        address.host = rest.substr(0, rest.find('/'));
        address.port = -1;
    }
    std::lock_guard lock(sides.mutex);
    auto &side = sides.byServer[{address.user, address.host, address.port}];
    if (!side)
        side = std::make_unique<RemoteFileSystem>(address, sides.options, true, why);
    return side.get();
}

void CloseRemoteSides() {
    Sides &sides = All();
    std::lock_guard lock(sides.mutex);
    for (auto &[server, side] : sides.byServer)
        side->close();
    if (sides.testSide)
        sides.testSide->close();
}

void ReachOverSftpForTest(const std::string &root, const SftpAddress &server,
                          const SshOptions &options) {
    Sides &sides = All();
    std::lock_guard lock(sides.mutex);
    sides.testRoot = root;
    sides.testSide.reset();
    if (!root.empty())
        sides.testSide = std::make_unique<RemoteFileSystem>(server, options, false);
    sides.testing = !root.empty();
}

} // namespace tf
