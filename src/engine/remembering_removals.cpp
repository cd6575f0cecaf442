#include "engine/remembering_walk.h"

#include "engine/engine_context.h"
#include "engine/entry_removal.h"
#include "engine/removal_guard.h"
#include "engine/status_lines.h"

#include <algorithm>

namespace tf::remembering {

bool RememberingWalk::removeDeleted(const HeldRemoval &removal) {
    return RemoveAndTell(ctx_, removal.path,
                         removal.deletedInSource ? "(deleted in source since the last run) "
                                                 : "(deleted in target since the last run) ",
                         {removal.folder, FilesWithin{removal.files, true}});
}

void RememberingWalk::removeOrHold(HeldRemoval removal) {
    if (ctx_.dryRun)
        removeDeleted(removal);
    else
        held_.push_back(std::move(removal));
}

void RememberingWalk::removeHeld(const std::string &sourceFolder, const std::string &targetFolder) {
    // A walk that was stopped removes nothing more: the memory still names
    // what it held back, and the next run decides it again.
    if (held_.empty() || ctx_.state.StopTaskRequested)
        return;
    // Folder by folder, so that each folder's memory forgets in one step.
    std::stable_sort(held_.begin(), held_.end(), [](const HeldRemoval &a, const HeldRemoval &b) {
        return a.relative < b.relative;
    });
    for (const bool fromSource : {true, false}) {
        const auto takesFromThisSide = [fromSource](const HeldRemoval &removal) {
            return removal.deletedInSource != fromSource;
        };
        std::int64_t removals = 0;
        for (const HeldRemoval &removal : held_)
            if (takesFromThisSide(removal))
                removals += removal.files;
        // A side the user agreed to empty has had its question already; a
        // few removals (empty folders take no file) are never asked about.
        if (!emptiedSideAllowed_ &&
            !RemovalsConfirmed(ctx_, fromSource ? sourceFolder : targetFolder, removals,
                               fromSource ? sourceFiles_ : targetFiles_))
            continue;
        for (auto first = held_.begin(); first != held_.end();) {
            const auto last = std::find_if(first, held_.end(), [first](const HeldRemoval &r) {
                return r.relative != first->relative;
            });
            RememberedFolder rows = memory_.folder(first->relative);
            const std::size_t before = rows.size();
            for (auto removal = first; removal != last; ++removal) {
                ctx_.pump.letMessagesRun();
                if (StopRequestedAt(ctx_, "Stopped by user when synchronize ", removal->path, ""))
                    break;
                if (!takesFromThisSide(*removal))
                    continue;
                // The user may have changed it while the walk went on: what
                // changed since the walk saw it stays, and the next run
                // decides it again.
                if (!stillAsRemembered(*removal)) {
                    AddStatusLine(ctx_, "Changed during the run, not removed: " + removal->path,
                                  kImageInformation);
                    continue;
                }
                // Decided from both sides' folders as the walk listed them.
                const std::string below = removal->relative.empty() ? "" : removal->relative + "/";
                if (!SidesInPlaceBefore(ctx_, WithTrailingSlash(sourceFolder) + below,
                                        WithTrailingSlash(targetFolder) + below))
                    return;
                // One that fails keeps its entry, and is tried again next time.
                if (removeDeleted(*removal))
                    rows.erase(removal->name);
            }
            if (rows.size() != before)
                save(first->relative, rows);
            if (ctx_.state.StopTaskRequested)
                return;
            first = last;
        }
    }
}

bool RememberingWalk::stillAsRemembered(const HeldRemoval &removal) {
    const bool sourceSide = !removal.deletedInSource;
    const RememberedFolder &rows = memory_.folder(removal.relative);
    const auto remembered = rows.find(removal.name);
    DirEntry now;
    if (remembered == rows.end() || !lookUp(removal.path, now) || (now.special && !asLink(now)) ||
        (now.isLink() && now.isFolder() && !asLink(now)) ||
        changedSince(now, remembered->second, sourceSide))
        return false;
    std::int64_t files = 0;
    return !asFolder(now) ||
           unchangedBelow(WithTrailingSlash(removal.path), Child(removal.relative, removal.name),
                          sourceSide, files);
}

bool RememberingWalk::unchangedBelow(const std::string &folder, const std::string &relative,
                                     bool sourceSide, std::int64_t &files) {
    std::vector<DirEntry> entries;
    if (!ReadFolder(ctx_, sourceSide ? TreeSide::Source : TreeSide::Target, folder, entries))
        return false;
    takeLinksAsLinks(folder, entries);
    const bool systemEntries = HoldsVolumeSystemEntries(folder, entries);
    const RememberedFolder &remembered = memory_.folder(relative);
    for (const DirEntry &entry : entries) {
        if (NotWalked(entry.name, systemEntries))
            continue;
        // Anything the memory does not know, filtered out or new, keeps the
        // folder.
        const auto found = remembered.find(entry.name);
        if (found == remembered.end() || (entry.special && !asLink(entry)) ||
            (entry.isLink() && entry.isFolder() && !asLink(entry)) ||
            changedSince(entry, found->second, sourceSide))
            return false;
        if (!asFolder(entry))
            ++files;
        else if (!unchangedBelow(folder + entry.name + "/", Child(relative, entry.name), sourceSide,
                                 files))
            return false;
    }
    return true;
}

} // namespace tf::remembering
