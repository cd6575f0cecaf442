/*
 * Answers questions about a server's files over SFTP: listings, looks at entries, links, free
 * space, and whether names fold case. A call that needs the server takes the shared connection
 * from client(), turns its path text into a server path, and returns failures as errno values,
 * with errorOf() asking once more where the server was vague. listFolder and the look-ups send
 * their requests together before waiting for the answers. mutex_ guards the connection, the last
 * open's failure, the task roots and the cached file system id; close() resets them, and the next
 * call may connect again.
 */
#include "remote/remote_file_system.h"

#include "platform/temporary_file.h"
#include "remote/remote_entries.h"
#include "remote/sftp_asked.h"
#include "remote/sftp_folder_listing.h"

#include <cerrno>
#include <sys/stat.h>

namespace tf {

namespace {

// A listing fetched beforehand and handed out entry by entry. Unopened, it stands for a folder
// that could not be read; opened with an error, for one whose entries are there though some looks
// at links were lost.
class RemoteFolderReading final : public FolderReading {
  public:
    RemoteFolderReading(int error, std::vector<DirEntry> entries, FolderPlace place)
        : error_(error), entries_(std::move(entries)), place_(place) {}
    bool isOpen() const override { return opened_; }
    bool next(DirEntry &entry) override {
        if (at_ >= entries_.size())
            return false;
        entry = std::move(entries_[at_++]);
        return true;
    }
    int error() const override { return error_; }
    bool place(FolderPlace &where) const override {
        if (!opened_)
            return false;
        where = place_;
        return true;
    }
    void setOpened(bool opened) { opened_ = opened; }

  private:
    int error_;
    std::vector<DirEntry> entries_;
    std::size_t at_ = 0;
    FolderPlace place_;
    bool opened_ = true;
};

// The text of an address's server part: what every path text of the side
// begins with.
std::string TextPrefix(const SftpAddress &server, bool addressed) {
    if (!addressed)
        return "";
    SftpAddress top = server;
    // volumeRoot puts its "/" right after this text, so neither the address's path nor its
    // fromLogin mark may stay in it.
    top.fromLogin = false;
    top.path.clear();
    return FormatSftpAddress(top);
}

} // namespace

// prefix_ and device_ are worked out from the member server_, as the parameter has been moved from
// by then. This needs server_ to stay declared before both in the class.
RemoteFileSystem::RemoteFileSystem(SftpAddress server, SshOptions options, bool addressed,
                                   std::string refused)
    : server_(std::move(server)), options_(std::move(options)), addressed_(addressed),
      prefix_(TextPrefix(server_, addressed)), device_(StableHash("sftp:" + ServerName(server_))),
      refused_(std::move(refused)) {}

RemoteFileSystem::~RemoteFileSystem() {
    close();
}

// Swaps the client out under the lock but closes its connection outside it, so that other calls
// need not wait for that. Emptying failure_ lets client() try again. The task roots go too:
// noteTaskRoot has to be called again before isMountTop or trashTop can find them.
void RemoteFileSystem::close() {
    std::shared_ptr<SftpClient> client;
    {
        std::lock_guard lock(mutex_);
        client.swap(client_);
        failure_ = {};
        taskRoots_.clear();
        fileSystemId_.clear();
    }
    if (client)
        client->connection().close();
}

// Opens the connection when there is neither a client nor a recorded failure. The lock is held
// through the open, so threads that arrive together wait for one connection instead of each making
// their own. After a failed open, calls get ENOTCONN at once until close().
std::shared_ptr<SftpClient> RemoteFileSystem::client(int &error) {
    std::lock_guard lock(mutex_);
    if (!refused_.empty()) {
        error = ENOTCONN;
        return nullptr;
    }
    if (!client_ && failure_.ok()) {
        // Keeps the connection and the client working on it together. connection is declared first
        // because client is built from it and must be destroyed before it.
        struct Held {
            std::unique_ptr<SftpConnection> connection;
            SftpClient client;
            explicit Held(std::unique_ptr<SftpConnection> c)
                : connection(std::move(c)), client(*connection) {}
            ~Held() { connection->close(); }
        };
        SftpError why;
        if (std::unique_ptr<SftpConnection> opened = SftpConnection::Open(server_, options_, why)) {
            auto held = std::make_shared<Held>(std::move(opened));
            // This pointer aims at the client but shares ownership of the whole Held, so a caller
            // still using it keeps the connection object alive after close() has dropped client_.
            client_ = std::shared_ptr<SftpClient>(held, &held->client);
        } else {
            failure_ = why;
            // An ok failure_ means that no open has failed yet, so a failure without a reason must
            // be given one here; otherwise each following call would try to connect again.
            if (failure_.ok())
                failure_ = {ENOTCONN, "could not connect to " + ServerName(server_), false};
        }
    }
    if (client_) {
        // A dropped connection stays in client_, so calls go on failing with ECONNRESET until
        // close() instead of quietly reconnecting.
        const SftpError lost = client_->connection().failure();
        if (lost.ok())
            return client_;
        error = ECONNRESET;
        return nullptr;
    }
    error = ENOTCONN;
    return nullptr;
}

std::string RemoteFileSystem::unreachable(const std::string &) {
    int error = 0;
    // client() locks mutex_ itself, and a std::mutex cannot be locked twice by one thread, so the
    // lock below comes after it. Another thread may call close() in between, which leaves neither
    // a failure nor a client: the last case below.
    const std::shared_ptr<SftpClient> c = client(error);
    if (c)
        return "";
    std::lock_guard lock(mutex_);
    if (!refused_.empty())
        return refused_;
    if (!failure_.ok())
        return failure_.message;
    return client_ ? client_->connection().failure().message
                   : "the connection to " + ServerName(server_) + " is closed";
}

std::string RemoteFileSystem::serverPath(const std::string &text) const {
    if (!addressed_)
        return text;
    SftpAddress address;
    if (!ParseSftpAddress(text, address))
        return {};
    return address.serverPath();
}

// A lost connection, and any code but EIO, is answered without asking further. For a bare EIO,
// what lies at path decides by step: a refused rmdir of an existing folder becomes ENOTEMPTY, a
// refused mkdir on a taken name EEXIST. path must therefore be the entry that the step would trip
// over, such as the new name in a rename.
int RemoteFileSystem::errorOf(SftpClient &c, const SftpError &error, const std::string &path,
                              Step step) {
    if (error.ok())
        return 0;
    if (error.connectionLost)
        return ECONNRESET;
    if (error.code != EIO)
        return error.code;
    // The server said only that it failed (version 3 has no more words):
    // one more look says which of the usual reasons it was.
    if (step == Step::Write) {
        const SftpResult<SftpFileSystemStats> space = c.statvfs(path);
        if (space.ok() && space.value.availableBlocks == 0)
            return ENOSPC;
        return EIO;
    }
    // Not following links lets a link that leads nowhere still count as a taken name.
    const SftpResult<SftpAttributes> there = c.lstat(path);
    if (!there.ok())
        return there.error.connectionLost ? ECONNRESET : EIO;
    const bool folder = there.value.isDirectory();
    switch (step) {
    case Step::List:
        return folder ? EIO : ENOTDIR;
    case Step::Make:
    case Step::Replace:
        return step == Step::Replace && folder ? EISDIR : EEXIST;
    case Step::Remove:
        return folder ? EISDIR : EIO;
    case Step::RemoveFolder:
        return folder ? ENOTEMPTY : ENOTDIR;
    case Step::Write:
        break;
    }
    return EIO;
}

std::unique_ptr<FolderReading> RemoteFileSystem::listFolder(const std::string &folder,
                                                            EntryDetail) {
    int error = 0;
    const std::shared_ptr<SftpClient> c = client(error);
    if (!c) {
        auto failed =
            std::make_unique<RemoteFolderReading>(error, std::vector<DirEntry>{}, FolderPlace{});
        failed->setOpened(false);
        return failed;
    }
    const std::string path = serverPath(folder);
    // The folder's canonical path, asked with its listing, names its entries.
    AskedText real = AskRealpath(*c, path);
    SftpResult<std::vector<SftpDirEntry>> listed = ListFolder(*c, path);
    SftpResult<std::string> canonical = real.get();
    if (!listed.ok() || !canonical.ok()) {
        const SftpError &why = listed.ok() ? canonical.error : listed.error;
        auto failed = std::make_unique<RemoteFolderReading>(errorOf(*c, why, path, Step::List),
                                                            std::vector<DirEntry>{}, FolderPlace{});
        // Being unopened keeps an unreadable folder apart from an empty one, which is opened and
        // merely has no entries.
        failed->setOpened(false);
        return failed;
    }
    // A link is listed as what it leads to: those looks go out together.
    struct LinkLook {
        std::size_t index;
        AskedAttributes target;
        AskedText real;
    };
    std::vector<LinkLook> links;
    std::vector<DirEntry> entries(listed.value.size());
    for (std::size_t i = 0; i < listed.value.size(); ++i) {
        const SftpDirEntry &e = listed.value[i];
        entries[i].name = e.name;
        const std::string child = ServerChild(canonical.value, e.name);
        // A link has only its name for now; the second loop fills it, once the looks at the
        // folder's other links are under way too. A folder with 200 links thus does not wait 200
        // times in a row.
        if (e.attributes.isSymbolicLink())
            links.push_back({i, AskStat(*c, child), AskRealpath(*c, child)});
        else
            FillRemoteEntry(entries[i], e.attributes, false, false, device_, child);
    }
    int failure = 0;
    for (LinkLook &look : links) {
        SftpResult<SftpAttributes> target = look.target.get();
        SftpResult<std::string> real = look.real.get();
        const SftpDirEntry &e = listed.value[look.index];
        const std::string child = ServerChild(canonical.value, e.name);
        // A lost answer says nothing about where the link leads. The entries are still handed out,
        // but error() then tells that the connection dropped on the way.
        if (target.error.connectionLost || real.error.connectionLost)
            failure = ECONNRESET;
        if (target.ok() && real.ok())
            FillRemoteEntry(entries[look.index], target.value, true, false, device_, real.value);
        else
            FillRemoteEntry(entries[look.index], e.attributes, true, true, device_, child);
    }
    return std::make_unique<RemoteFolderReading>(failure, std::move(entries),
                                                 FolderPlace{device_, StableHash(canonical.value)});
}

// Links are not followed and no canonical path is asked for, so this costs less than listFolder.
// On failure names is left empty.
int RemoteFileSystem::listNames(const std::string &folder, std::vector<std::string> &names) {
    names.clear();
    int error = 0;
    const std::shared_ptr<SftpClient> c = client(error);
    if (!c)
        return error;
    const std::string path = serverPath(folder);
    SftpResult<std::vector<SftpDirEntry>> listed = ListFolder(*c, path);
    if (!listed.ok())
        return errorOf(*c, listed.error, path, Step::List);
    for (SftpDirEntry &e : listed.value)
        names.push_back(std::move(e.name));
    return 0;
}

namespace {

// The looks at one entry that lookUp may need, all in flight.
struct AskedLook {
    std::string path; // on the server
    Links links = Links::Followed;
    AskedAttributes itself, target;
    AskedText real;
};

// Sends the looks without waiting; TakeLook collects them. For /srv/a/b not followed, REALPATH is
// asked of /srv/a and TakeLook adds b again, so that a link b is not resolved. A bare name has no
// parent and asks for "." instead.
AskedLook AskLook(SftpClient &c, std::string path, Links links) {
    AskedLook look;
    look.links = links;
    look.itself = AskLstat(c, path);
    if (links == Links::Followed)
        look.target = AskStat(c, path);
    // A link itself lies in its folder; what it leads to lies where the
    // server's REALPATH of it says.
    const std::string parent = ParentFolder(path);
    look.real = AskRealpath(c, links == Links::Followed ? path
                               : parent.empty()         ? std::string(".")
                                                        : parent);
    look.path = std::move(path);
    return look;
}

// Waits for one AskLook's answers and fills entry, whose name the caller sets. A failed lstat
// decides the result whatever the others said. A link whose target cannot be reached still gives
// 0, filled from its own attributes, unless the connection was lost.
int TakeLook(AskedLook &look, DirEntry &entry, std::uint64_t device) {
    SftpResult<SftpAttributes> own = look.itself.get();
    SftpResult<SftpAttributes> led =
        look.target.valid() ? look.target.get() : SftpResult<SftpAttributes>();
    SftpResult<std::string> canonical = look.real.get();
    if (!own.ok())
        return own.error.connectionLost ? ECONNRESET : own.error.code;
    const bool isLink = own.value.isSymbolicLink();
    if (look.links == Links::NotFollowed) {
        const std::string at =
            canonical.ok() ? ServerChild(canonical.value, BaseName(look.path)) : look.path;
        FillRemoteEntry(entry, own.value, isLink, false, device, at);
        return 0;
    }
    if (isLink && !(led.ok() && canonical.ok())) {
        if (led.error.connectionLost || canonical.error.connectionLost)
            return ECONNRESET;
        FillRemoteEntry(entry, own.value, true, true, device, look.path);
        return 0;
    }
    FillRemoteEntry(entry, isLink ? led.value : own.value, isLink, false, device,
                    canonical.ok() ? canonical.value : look.path);
    return 0;
}

} // namespace

int RemoteFileSystem::lookUp(const std::string &text, DirEntry &entry, Links links) {
    int error = 0;
    const std::shared_ptr<SftpClient> c = client(error);
    if (!c)
        return error;
    entry.name = BaseName(text);
    // Every look that may be needed goes out at once: one round trip.
    AskedLook look = AskLook(*c, serverPath(text), links);
    return TakeLook(look, entry, device_);
}

// The first loop sends the looks and the second takes the answers, so the paths share the waiting.
// entries and results keep the size and order of texts, and one missing entry does not stop the
// others.
void RemoteFileSystem::lookUpTogether(const std::vector<std::string> &texts,
                                      std::vector<DirEntry> &entries, std::vector<int> &results) {
    entries.assign(texts.size(), DirEntry());
    results.assign(texts.size(), 0);
    int error = 0;
    const std::shared_ptr<SftpClient> c = client(error);
    if (!c) {
        results.assign(texts.size(), error);
        return;
    }
    std::vector<AskedLook> looks;
    looks.reserve(texts.size());
    for (const std::string &text : texts)
        looks.push_back(AskLook(*c, serverPath(text), Links::Followed));
    for (std::size_t i = 0; i < texts.size(); ++i) {
        entries[i].name = BaseName(texts[i]);
        results[i] = TakeLook(looks[i], entries[i], device_);
    }
}

int RemoteFileSystem::readMetadata(const std::string &text, EntryMetadata &metadata, Links links,
                                   bool) {
    int error = 0;
    const std::shared_ptr<SftpClient> c = client(error);
    if (!c)
        return error;
    const std::string path = serverPath(text);
    // Extended attributes are not reached over SFTP: they stay unread.
    const SftpResult<SftpAttributes> attrs =
        links == Links::Followed ? c->stat(path) : c->lstat(path);
    if (!attrs.ok())
        return attrs.error.connectionLost ? ECONNRESET : attrs.error.code;
    FillRemoteMetadata(metadata, attrs.value);
    return 0;
}

int RemoteFileSystem::readLink(const std::string &text, std::string &target) {
    int error = 0;
    const std::shared_ptr<SftpClient> c = client(error);
    if (!c)
        return error;
    const std::string path = serverPath(text);
    SftpResult<std::string> read = c->readlink(path);
    if (!read.ok()) {
        // No link there: what readlink(2) says of that.
        if (read.error.code == EIO) {
            const SftpResult<SftpAttributes> there = c->lstat(path);
            return there.ok() ? EINVAL : errorOf(*c, there.error, path, Step::List);
        }
        return read.error.connectionLost ? ECONNRESET : read.error.code;
    }
    target = std::move(read.value);
    return 0;
}

// Links are not followed here, so that a link put where the file was is refused instead of being
// taken for the file it leads to.
bool RemoteFileSystem::lookUpMadeFile(const std::string &path, MadeFile &made) {
    DirEntry entry;
    if (lookUp(path, entry, Links::NotFollowed) != 0 || entry.isFolder() || entry.isLink() ||
        entry.special)
        return false;
    made.path = path;
    made.device = entry.device;
    made.inode = entry.inode;
    made.size = std::int64_t(entry.size);
    made.lastWrite = TimespecFromFileTime(entry.lastWrite);
    return true;
}

// No answer gives nullopt, not 0, so unknown space is not mistaken for a full disk.
std::optional<std::uint64_t> RemoteFileSystem::freeBytes(const std::string &text) {
    int error = 0;
    const std::shared_ptr<SftpClient> c = client(error);
    if (!c)
        return std::nullopt;
    const SftpResult<SftpFileSystemStats> space = c->statvfs(serverPath(text));
    if (!space.ok())
        return std::nullopt;
    return space.value.bytesAvailable();
}

std::string RemoteFileSystem::volumeRoot(const std::string &) {
    return prefix_ + "/";
}

void RemoteFileSystem::noteTaskRoot(const std::string &root) {
    std::string path = serverPath(root);
    // "/srv/data/" is kept as "/srv/data", while a lone "/" stays. isMountTop trims the same way,
    // since it looks for an exact match.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    std::lock_guard lock(mutex_);
    taskRoots_.insert(path);
}

namespace {

// A server's folder is known by its path alone: where it lies is what a
// look at the path finds now.
class RemoteFolderHold final : public FolderHold {
  public:
    RemoteFolderHold(RemoteFileSystem &side, std::string folder)
        : side_(side), folder_(std::move(folder)) {}
    bool place(FolderPlace &where) const override {
        DirEntry entry;
        // lookUp also gives 0 for a link that leads nowhere, so dangling has to be checked
        // besides.
        if (side_.lookUp(folder_, entry, Links::Followed) != 0 || entry.dangling)
            return false;
        where = {entry.device, entry.inode};
        return true;
    }

  private:
    // Only a reference: the side must outlive the holds it gives out.
    RemoteFileSystem &side_;
    std::string folder_;
};

} // namespace

bool RemoteFileSystem::isVolumeRoot(const std::string &) {
    // Where the server's disks begin is not told over SFTP.
    return false;
}

std::vector<std::string> RemoteFileSystem::mountPointsBelow(const std::string &) {
    return {};
}

std::shared_ptr<const FolderHold> RemoteFileSystem::holdFolder(const std::string &folder) {
    return std::make_shared<const RemoteFolderHold>(*this, folder);
}

bool RemoteFileSystem::isMountTop(const std::string &folder) {
    // A task's root holds the side's trash (moveToTrash): passed over there
    // as at the top of a disk.
    std::string path = serverPath(folder);
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    std::lock_guard lock(mutex_);
    return taskRoots_.count(path) > 0;
}

std::string RemoteFileSystem::identityOfServer(SftpClient &c) {
    // The server's name and, where it tells one, the number of the file
    // system that holds its login folder: a server that another one took
    // the name of, or a disk put in place of the old one, is another.
    std::string id = "sftp:" + ServerName(server_);
    const SftpResult<SftpFileSystemStats> stats = c.statvfs(".");
    if (stats.ok())
        id += ":" + std::to_string(stats.value.id);
    return id;
}

// The answer is kept until close(). The lock is let go before client(), which takes it itself; two
// threads may thus both ask at first, and the later one stores its answer over the other's.
std::string RemoteFileSystem::fileSystemId(const std::string &) {
    {
        std::lock_guard lock(mutex_);
        if (!fileSystemId_.empty())
            return fileSystemId_;
    }
    int error = 0;
    const std::shared_ptr<SftpClient> c = client(error);
    if (!c)
        return "";
    std::string id = identityOfServer(*c);
    std::lock_guard lock(mutex_);
    fileSystemId_ = id;
    return id;
}

int RemoteFileSystem::copiesAtOnce(const std::string &) {
    // Measured through the delay relay at 10 ms, 500 files in 10 folders:
    // 32, 64, 128, 256 and 512 copies at once all took 1.36-1.39 s, the
    // walk's own round trips per folder being what it waits for.
    int copies = 64;
    int error = 0;
    const std::shared_ptr<SftpClient> c = client(error);
    // Each copy holds a handle on the server at most: half of what it
    // allows leaves the rest to the listings and the reads.
    if (c && c->connection().limits().maxOpenHandles > 0)
        copies = int(std::min<std::uint64_t>(copies, c->connection().limits().maxOpenHandles / 2));
    return std::max(copies, 1);
}

FileTime RemoteFileSystem::timeGrid(const std::string &, const std::string &, bool) {
    // Version 3 keeps whole seconds, whatever the server's disk keeps.
    return kTicksPerSecond;
}

// Finds out by making an empty file and looking for it under its upper-case name. That writes to
// the server, so without mayWrite nothing is tried. false means either that case counts or that it
// could not be found out.
bool RemoteFileSystem::ignoresCase(const std::string &folder, const std::string &, bool mayWrite) {
    if (!mayWrite)
        return false;
    int error = 0;
    const std::shared_ptr<SftpClient> c = client(error);
    if (!c)
        return false;
    // A probe of a name in lower case, looked for in upper case.
    std::string name = RandomTemporaryName();
    for (char &ch : name)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    std::string upper = name;
    for (char &ch : upper)
        ch = char(std::toupper(static_cast<unsigned char>(ch)));
    const std::string base = serverPath(folder);
    const std::string probe = ServerChild(base, name);
    SftpAttributes mode;
    mode.flags = sftp::kAttrPermissions;
    mode.permissions = 0600;
    // Exclusive creation makes the probe this call's own file, so removing it below cannot delete
    // an entry that was there before.
    const SftpResult<std::string> opened =
        c->open(probe, sftp::kOpenWrite | sftp::kOpenCreate | sftp::kOpenExclusive, mode);
    if (!opened.ok())
        return false;
    c->close(opened.value);
    const bool folds = c->lstat(ServerChild(base, upper)).ok();
    c->remove(probe);
    return folds;
}

} // namespace tf
