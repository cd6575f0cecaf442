#include "platform/folder_acl_answers.h"

#include "platform/file_metadata.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace tf {
namespace {

constexpr int kNotAsked = -1;
// One copy asks; the others into the folder wait for its answer rather
// than ask the same question beside it.
constexpr int kBeingAsked = -2;

struct HeldAnswer {
    std::string folder;
    int holders = 0;
    int answer = kNotAsked;
};

// Few at a time: one per level of the walks under way.
std::mutex heldLock;
std::condition_variable answered;
std::vector<HeldAnswer> held;

// "/a/b/" and "/a/b" are one folder.
std::string FolderKey(const std::string &folder) {
    std::string key = folder.empty() ? "." : folder;
    while (key.size() > 1 && key.back() == '/')
        key.pop_back();
    return key;
}

std::vector<HeldAnswer>::iterator Find(const std::string &key) {
    return std::find_if(held.begin(), held.end(),
                        [&](const HeldAnswer &answer) { return answer.folder == key; });
}

} // namespace

HeldFolderAclAnswer::HeldFolderAclAnswer(const std::string &folder) : folder_(FolderKey(folder)) {
    const std::lock_guard<std::mutex> lock(heldLock);
    const auto found = Find(folder_);
    if (found != held.end())
        ++found->holders;
    else
        held.push_back({folder_, 1, kNotAsked});
}

HeldFolderAclAnswer::~HeldFolderAclAnswer() {
    const std::lock_guard<std::mutex> lock(heldLock);
    const auto found = Find(folder_);
    if (found != held.end() && --found->holders == 0)
        held.erase(found);
}

bool GivesAclsToNewFiles(const std::string &folder) {
    const std::string key = FolderKey(folder);
    {
        std::unique_lock<std::mutex> lock(heldLock);
        auto found = Find(key);
        if (found == held.end())
            return FolderGivesAcls(key);
        answered.wait(lock, [&] {
            found = Find(key);
            return found == held.end() || found->answer != kBeingAsked;
        });
        if (found == held.end())
            return FolderGivesAcls(key);
        if (found->answer >= 0)
            return found->answer == 1;
        found->answer = kBeingAsked;
    }
    // Asked without the lock: a question to a share may take long.
    const bool gives = FolderGivesAcls(key);
    {
        const std::lock_guard<std::mutex> lock(heldLock);
        const auto found = Find(key);
        if (found != held.end())
            found->answer = gives ? 1 : 0;
    }
    answered.notify_all();
    return gives;
}

} // namespace tf
