#pragma once
// The guard on large removals: a synchronization with removal whose target
// would lose more than the share of its files that the Settings window
// names (and at least a handful of files) asks before its walk begins. It
// catches the half-mounted or wrongly chosen source that is not empty.

#include <cstdint>
#include <string>

namespace tf {

struct EngineContext;
struct LiveCount;

// Fewer removals than this never ask, whatever their share.
inline constexpr std::int64_t kRemovalsWorthAsking = 10;

// Whether removing `removals` of the target's `targetFiles` files is more
// than sharePercent % of them (0: never).
bool IsLargeRemoval(std::int64_t removals, std::int64_t targetFiles, int sharePercent);

// Waits, letting window messages run, until count is complete. False when
// the task was asked to stop meanwhile.
bool AwaitCount(EngineContext &ctx, const LiveCount &count);

// Decides from the task's complete count whether its walk may begin: true
// when the removals are not large or the answer is Yes. Otherwise an error
// line says why, and false: nothing has been removed. A count that met a
// side whose file system changed stops the task as the walk would.
bool LargeRemovalConfirmed(EngineContext &ctx, const std::string &target, const LiveCount &count);

// The same decision for `removals` of the `targetFiles` files in target,
// counted by whoever is about to remove them.
bool RemovalsConfirmed(EngineContext &ctx, const std::string &target, std::int64_t removals,
                       std::int64_t targetFiles);

} // namespace tf
