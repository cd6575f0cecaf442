#include "engine/remembering_walk.h"

#include "engine/engine_context.h"
#include "engine/status_lines.h"

#include <algorithm>
#include <string_view>

namespace tf::remembering {

std::vector<Slot> RememberingWalk::slotsOf(const Side &source, const Side &target,
                                           const RememberedFolder &before, bool ignoresCase) {
    // The names of both sides and of the memory, sorted once as views: no
    // copy of a name and no node for each one. Where case is ignored the
    // folded names are kept here, never moved (the room is reserved).
    const std::size_t count = source.entries.size() + target.entries.size() + before.size();
    std::vector<std::string> folded;
    if (ignoresCase)
        folded.reserve(count);
    const auto key = [&](const std::string &name) -> std::string_view {
        if (!ignoresCase)
            return name;
        folded.push_back(FoldedName(name));
        return folded.back();
    };
    std::vector<std::pair<std::string_view, Slot>> named;
    named.reserve(count);
    for (const DirEntry &entry : source.entries)
        if (!NotWalked(entry.name, source.systemEntries))
            named.emplace_back(key(entry.name), Slot{&entry, nullptr, nullptr, nullptr});
    for (const DirEntry &entry : target.entries)
        if (!NotWalked(entry.name, target.systemEntries))
            named.emplace_back(key(entry.name), Slot{nullptr, &entry, nullptr, nullptr});
    for (const auto &[name, entry] : before)
        named.emplace_back(key(name), Slot{nullptr, nullptr, &name, &entry});
    // Stable: of two source names that fold alike, the first listed keeps
    // its place.
    std::stable_sort(named.begin(), named.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<Slot> slots;
    slots.reserve(named.size());
    for (auto part = named.begin(); part != named.end();) {
        Slot slot;
        const std::string_view name = part->first;
        for (; part != named.end() && part->first == name; ++part) {
            const Slot &found = part->second;
            if (found.source && slot.source) {
                ctx_.state.ErrorOccurred = true;
                AddStatusLine(ctx_,
                              "Can not copy, the target can not hold two names that differ only "
                              "in case: " +
                                  source.folder + found.source->name,
                              kImageError);
            } else if (found.source) {
                slot.source = found.source;
            } else if (found.target) {
                slot.target = found.target;
            } else {
                slot.rememberedName = found.rememberedName;
                slot.remembered = found.remembered;
            }
        }
        slots.push_back(slot);
    }
    return slots;
}

} // namespace tf::remembering
