#include "engine/metadata_take_over.h"

#include "engine/engine_context.h"
#include "engine/file_ops.h"
#include "engine/status_lines.h"
#include "engine/write_time.h"
#include "platform/directory.h"
#include "platform/metadata_update.h"
#include "platform/op_result.h"
#include "platform/side_copy.h"

namespace tf {

namespace {

// Whatever is set on a file moves its ctime on, and a copy or an update is
// the last thing to touch its target: a target that changed after its
// source's last change holds that change already. Only the others are worth
// the look at both sides' extended attributes, which a run over many
// unchanged files must not pay per file. Equal times count as newer: two
// changes within one tick of the clock look alike. Where a side tells no
// such time (a server), the look would cost a round trip per unchanged
// file: only the read-only attribute, which the listings show, is taken
// over then, and the rest comes with the file's next copy.
bool SourceMetadataNewer(const DirEntry &source, const DirEntry &target) {
    if (source.metadataChanged == DirEntry::kMetadataChangeUnknown ||
        target.metadataChanged == DirEntry::kMetadataChangeUnknown)
        return false;
    return source.metadataChanged >= target.metadataChanged;
}

} // namespace

void TakeOverMetadata(EngineContext &ctx, FolderFileSystems &fileSystems,
                      const std::string &sourceFile, const DirEntry &source,
                      const std::string &targetFile, const DirEntry &target) {
    if (target.isLink())
        return;
    if (SourceMetadataNewer(source, target)) {
        const MetadataUpdate update =
            UpdateMetadataAcross(sourceFile, targetFile, ctx.dryRun, fileSystems.targetHolds());
        OpResult noted;
        noted.extendedAttributesNotKept = update.attributesNotKept;
        NoteAttributesNotKept(ctx, noted, targetFile);
        if (update.error != 0)
            AddErrorLine(ctx, "Can not update attributes of " + targetFile,
                         ErrorReason(update.error));
        if (update.changed) {
            ++ctx.state.UpdatedCount;
            AddStatusLine(
                ctx, (ctx.dryRun ? "Would update attributes " : "Updated attributes ") + targetFile,
                kImageInformation);
        }
        if (update.permissionsAlike)
            return;
    }
    TakeOverAttributes(ctx, targetFile, target.attributes, source.attributes);
}

} // namespace tf
