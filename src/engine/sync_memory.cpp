#include "engine/sync_memory.h"

#include "engine/remembered_folder_bytes.h"
#include "platform/file_lock.h"
#include "platform/name_collision.h"
#include "platform/time_stamp.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <sqlite3.h>
#include <sys/stat.h>

namespace tf {

namespace {

// A row for each folder, its entries in one value (remembered_folder_bytes.h).
const char *const kSchema = "CREATE TABLE IF NOT EXISTS task(source BLOB NOT NULL, target BLOB "
                            "NOT NULL, label BLOB NOT NULL, volumes BLOB NOT NULL);"
                            "CREATE TABLE IF NOT EXISTS folder(path BLOB NOT NULL PRIMARY KEY, "
                            "entries BLOB NOT NULL) WITHOUT ROWID;";

std::string ColumnText(sqlite3_stmt *statement, int column) {
    const auto *bytes = static_cast<const char *>(sqlite3_column_blob(statement, column));
    return bytes ? std::string(bytes, std::size_t(sqlite3_column_bytes(statement, column)))
                 : std::string();
}

// Names are bytes, not always UTF-8: kept as blobs, compared byte by byte.
void BindBytes(sqlite3_stmt *statement, int index, const std::string &bytes) {
    sqlite3_bind_blob(statement, index, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
}

std::string Why(sqlite3 *db) {
    return db ? sqlite3_errmsg(db) : "out of memory";
}

std::string Child(const std::string &folder, const std::string &name) {
    return folder.empty() ? name : folder + "/" + name;
}

} // namespace

std::string TaskFileName(const std::string &source, const std::string &target) {
    // Paths may be long and hold any byte: the name is a digest of them.
    QByteArray both = QByteArray::fromStdString(source);
    both.append('\0');
    both.append(QByteArray::fromStdString(target));
    return QCryptographicHash::hash(both, QCryptographicHash::Sha1).toHex().toStdString();
}

std::string MemoryFolderOf(const std::string &dataFolder) {
    return dataFolder + "Sync memory";
}

std::string MemoryFileFor(const std::string &dataFolder, const std::string &source,
                          const std::string &target) {
    return MemoryFolderOf(dataFolder) + "/" + TaskFileName(source, target) + ".db";
}

bool MemoryLock::take(const std::string &memoryFile, bool create) {
    if (create) {
        const std::string folder = memoryFile.substr(0, memoryFile.rfind('/'));
        mkdir(folder.c_str(), 0700); // a folder that cannot be made is said by the store
    }
    return lock_.take(LockFilePath(memoryFile), create) != LockTry::Busy;
}

bool MoveDamagedStoreAside(const std::string &file, std::string &keptAs, std::string &problem) {
    keptAs = file + " (damaged " + NameTimeStamp(std::time(nullptr)) + ")";
    struct stat st;
    if (lstat(keptAs.c_str(), &st) == 0)
        keptAs = FreeNameFor(keptAs);
    // The store itself last: until it has gone, the next run finds it damaged
    // again and moves the rest.
    for (const char *suffix : {"-wal", "-journal", "-shm", ""}) {
        const std::string from = file + suffix;
        if (lstat(from.c_str(), &st) != 0 && errno == ENOENT)
            continue;
        if (const int error = RenameNoReplace(from, keptAs + suffix)) {
            problem = "can not move " + from + " aside: " + strerror(error);
            return false;
        }
    }
    return true;
}

SyncMemory::~SyncMemory() {
    for (sqlite3_stmt *statement : {removeFolder_, removeTree_, replace_})
        sqlite3_finalize(statement);
    // The write-ahead log guards a run in progress. Once the run is over the
    // store goes back to a single file, so that a dry run, which only reads,
    // finds nothing to set up beside it.
    if (db_ && !readOnly_) {
        std::string ignored;
        run("PRAGMA journal_mode=DELETE", ignored);
    }
    sqlite3_close(db_);
}

std::unique_ptr<SyncMemory> SyncMemory::Open(const std::string &file, const MemoryKey &key,
                                             bool readOnly, std::string &problem, bool *damaged) {
    std::unique_ptr<SyncMemory> memory(new SyncMemory);
    memory->readOnly_ = readOnly;
    if (memory->open(file, key, problem))
        return memory;
    if (damaged && memory->db_) {
        const int code = sqlite3_errcode(memory->db_);
        *damaged = memory->damaged_ || code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
    }
    return nullptr;
}

bool SyncMemory::open(const std::string &file, const MemoryKey &key, std::string &problem) {
    struct stat st;
    const bool there = lstat(file.c_str(), &st) == 0;
    if (readOnly_ && !there && errno == ENOENT)
        return true; // nothing remembered yet, and a dry run makes nothing
    // SQLite takes a file of no bytes for a new store, and a store made
    // here always holds its header from its first run on.
    foundEmpty_ = there && S_ISREG(st.st_mode) && st.st_size == 0;
    if (!readOnly_) {
        const std::string folder = file.substr(0, file.rfind('/'));
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            problem = std::string("can not create its folder: ") + strerror(errno);
            return false;
        }
    }
    const int flags = readOnly_ ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    if (sqlite3_open_v2(file.c_str(), &db_, flags | SQLITE_OPEN_NOFOLLOW, nullptr) != SQLITE_OK) {
        problem = Why(db_);
        return false;
    }
    sqlite3_busy_timeout(db_, 5000);
    // Read whole before anything is written: a damaged store is kept aside
    // as it was found.
    bool holds = false;
    if (!holdsTables(holds, problem) || (holds && (!passesCheck(problem) || !load(key, problem))))
        return false;
    // WAL: a run killed at any moment leaves the last committed folder in
    // place; NORMAL syncs are enough for that, a process that dies loses
    // nothing that was committed.
    if (!readOnly_ && !run("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", problem))
        return false;
    // A store of an earlier form keeps its tables under the names of today's
    // with other columns: they go, and today's are made in their place.
    if (!readOnly_ && !holds &&
        !run("DROP TABLE IF EXISTS entry; DROP TABLE IF EXISTS task;", problem))
        return false;
    if (!readOnly_ && !run(kSchema, problem))
        return false;
    // The memory of another source, target or disk says nothing of this
    // one: acting on it could remove what was never removed on the other side.
    if (!remembers_) {
        folders_.clear();
        if (!readOnly_ && !forget(problem))
            return false;
    }
    key_ = key;
    return readOnly_ || ((!formerKey_ || rekey(problem)) && prepare(problem));
}

bool SyncMemory::rekey(std::string &problem) {
    sqlite3_stmt *statement = nullptr;
    bool written = sqlite3_prepare_v2(db_, "UPDATE task SET volumes = ?", -1, &statement,
                                      nullptr) == SQLITE_OK;
    if (written) {
        BindBytes(statement, 1, key_.volumes);
        written = sqlite3_step(statement) == SQLITE_DONE;
    }
    if (!written)
        problem = Why(db_);
    sqlite3_finalize(statement);
    return written;
}

bool SyncMemory::run(const char *sql, std::string &problem) {
    char *error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) == SQLITE_OK)
        return true;
    problem = error ? error : Why(db_);
    sqlite3_free(error);
    return false;
}

bool SyncMemory::holdsTables(bool &holds, std::string &problem) {
    sqlite3_stmt *statement = nullptr;
    // A store made before its folders were kept a row each holds no such
    // table: it remembers nothing, and its old rows go.
    const bool read =
        sqlite3_prepare_v2(db_, "SELECT count(*) FROM sqlite_schema WHERE name = 'folder'", -1,
                           &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW;
    holds = read && sqlite3_column_int(statement, 0) > 0;
    sqlite3_finalize(statement);
    if (!read)
        problem = Why(db_);
    return read;
}

bool SyncMemory::passesCheck(std::string &problem) {
    // One finding is enough to tell; a store of a few MiB is checked in a
    // few milliseconds.
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db_, "PRAGMA quick_check(1)", -1, &statement, nullptr) != SQLITE_OK ||
        sqlite3_step(statement) != SQLITE_ROW) {
        problem = Why(db_);
        sqlite3_finalize(statement);
        return false;
    }
    std::string finding = ColumnText(statement, 0);
    sqlite3_finalize(statement);
    if (finding == "ok")
        return true;
    // A line of its own in an error line's reason would break the line.
    const std::string where = "*** in database main ***\n";
    if (finding.rfind(where, 0) == 0)
        finding.erase(0, where.size());
    std::replace(finding.begin(), finding.end(), '\n', ' ');
    damaged_ = true;
    problem = "its check fails: " + finding;
    return false;
}

bool SyncMemory::load(const MemoryKey &key, std::string &problem) {
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT source, target, label, volumes FROM task", -1, &statement,
                           nullptr) != SQLITE_OK) {
        problem = Why(db_);
        return false;
    }
    int step = sqlite3_step(statement);
    if (step == SQLITE_ROW) {
        const std::string volumes = ColumnText(statement, 3);
        formerKey_ = !key.formerVolumes.empty() && volumes == key.formerVolumes;
        remembers_ =
            ColumnText(statement, 0) == key.source && ColumnText(statement, 1) == key.target &&
            ColumnText(statement, 2) == key.targetLabel && (volumes == key.volumes || formerKey_);
        formerKey_ = formerKey_ && remembers_;
        step = sqlite3_step(statement);
    }
    sqlite3_finalize(statement);
    if (step != SQLITE_DONE) {
        problem = Why(db_);
        return false;
    }
    if (!remembers_)
        return true;
    if (sqlite3_prepare_v2(db_, "SELECT path, entries FROM folder", -1, &statement, nullptr) !=
        SQLITE_OK) {
        problem = Why(db_);
        return false;
    }
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        RememberedFolder &rows =
            folders_.try_emplace(ColumnText(statement, 0), &pool_).first->second;
        const auto *bytes = static_cast<const unsigned char *>(sqlite3_column_blob(statement, 1));
        if (!DecodeRememberedFolder(bytes, std::size_t(sqlite3_column_bytes(statement, 1)), rows)) {
            damaged_ = true;
            problem = "the record of folder \"" + ColumnText(statement, 0) + "\" is malformed";
            sqlite3_finalize(statement);
            return false;
        }
    }
    sqlite3_finalize(statement);
    if (step != SQLITE_DONE) {
        problem = Why(db_);
        return false;
    }
    return true;
}

bool SyncMemory::forget(std::string &problem) {
    return run("BEGIN IMMEDIATE; DROP TABLE IF EXISTS entry; DELETE FROM folder; DELETE FROM task; "
               "COMMIT;",
               problem);
}

bool SyncMemory::markRecorded(std::string &problem) {
    if (remembers_)
        return true;
    sqlite3_stmt *statement = nullptr;
    bool written = sqlite3_prepare_v2(
                       db_, "INSERT INTO task(source, target, label, volumes) VALUES(?, ?, ?, ?)",
                       -1, &statement, nullptr) == SQLITE_OK;
    if (written) {
        BindBytes(statement, 1, key_.source);
        BindBytes(statement, 2, key_.target);
        BindBytes(statement, 3, key_.targetLabel);
        BindBytes(statement, 4, key_.volumes);
        written = sqlite3_step(statement) == SQLITE_DONE;
    }
    if (!written)
        problem = Why(db_);
    sqlite3_finalize(statement);
    remembers_ = written;
    return written;
}

bool SyncMemory::prepare(std::string &problem) {
    const std::pair<const char *, sqlite3_stmt **> statements[] = {
        {"DELETE FROM folder WHERE path = ?", &removeFolder_},
        // A folder's tree: the folder itself and every path that begins with
        // it and "/" ("0" is the byte after "/").
        {"DELETE FROM folder WHERE path = ?1 OR (path >= ?2 AND path < ?3)", &removeTree_},
        {"INSERT OR REPLACE INTO folder(path, entries) VALUES(?, ?)", &replace_}};
    for (auto [sql, statement] : statements)
        if (sqlite3_prepare_v2(db_, sql, -1, statement, nullptr) != SQLITE_OK) {
            problem = Why(db_);
            return false;
        }
    return true;
}

const RememberedFolder &SyncMemory::folder(const std::string &relativeFolder) const {
    static const RememberedFolder none;
    const auto found = folders_.find(relativeFolder);
    return found == folders_.end() ? none : found->second;
}

bool SyncMemory::saveFolder(const std::string &relativeFolder, const RememberedFolder &rows,
                            std::string &problem) {
    const RememberedFolder &before = folder(relativeFolder);
    // A run that changed nothing writes nothing.
    if (rows == before)
        return true;
    if (!run("BEGIN IMMEDIATE", problem))
        return false;
    const auto step = [this](sqlite3_stmt *statement) {
        const bool done = sqlite3_step(statement) == SQLITE_DONE;
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        return done;
    };
    bool written = true;
    for (const auto &[name, entry] : before) {
        const auto now = rows.find(name);
        if (!entry.folder || (now != rows.end() && now->second.folder))
            continue;
        // What lay below a folder that is gone must not be found again
        // below a new folder of the same name.
        const std::string tree = Child(relativeFolder, name);
        BindBytes(removeTree_, 1, tree);
        BindBytes(removeTree_, 2, tree + "/");
        BindBytes(removeTree_, 3, tree + "0");
        written = written && step(removeTree_);
    }
    if (rows.empty()) {
        BindBytes(removeFolder_, 1, relativeFolder);
        written = written && step(removeFolder_);
    } else if (written) {
        BindBytes(replace_, 1, relativeFolder);
        BindBytes(replace_, 2, EncodeRememberedFolder(rows));
        written = step(replace_);
    }
    if (!written)
        problem = Why(db_);
    if (written && run("COMMIT", problem)) {
        folders_[relativeFolder] = rows;
        return true;
    }
    std::string ignored;
    run("ROLLBACK", ignored);
    return false;
}

} // namespace tf
