#include "platform/folder_acl_answers.h"

#include "platform/file_metadata.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace tf {
namespace {

struct HeldAnswer {
    std::string folder;
    int holders = 0;
    int answer = -1; // not asked yet
};

// Few at a time: one per level of the walks under way.
std::mutex heldLock;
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
        held.push_back({folder_, 1, -1});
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
        const std::lock_guard<std::mutex> lock(heldLock);
        const auto found = Find(key);
        if (found == held.end())
            return FolderGivesAcls(key);
        if (found->answer >= 0)
            return found->answer == 1;
    }
    // Asked without the lock: a question to a share may take long.
    const bool gives = FolderGivesAcls(key);
    const std::lock_guard<std::mutex> lock(heldLock);
    const auto found = Find(key);
    if (found != held.end() && found->answer < 0)
        found->answer = gives ? 1 : 0;
    return gives;
}

} // namespace tf
