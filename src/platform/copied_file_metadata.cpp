#include "platform/file_operation_steps.h"

#include "platform/file_metadata.h"
#include "platform/volume.h"
#include "platform/volume_answers.h"

#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace tf {

// The permission bits a copy is made with: its final ones, which spares a
// network share a second call to set them, except that its owner may write
// it until its extended attributes are set (those of the user namespace
// need write permission).
mode_t CreationMode(const struct stat &st) {
    return (st.st_mode & 0777) | S_IWUSR;
}

// Read from the kernel's account of the process rather than set to 0 and
// back: copies on other threads must never create a file while it is 0.
mode_t ProcessUmask() {
    static const mode_t mask = [] {
        if (std::FILE *status = std::fopen("/proc/self/status", "re")) {
            char line[256];
            unsigned value = 0;
            bool found = false;
            while (!found && std::fgets(line, sizeof line, status))
                found = std::sscanf(line, "Umask: %o", &value) == 1;
            std::fclose(status);
            if (found)
                return mode_t(value);
        }
        mode_t m = umask(0);
        umask(m);
        return m;
    }();
    return mask;
}

// The order matters: a change of owner clears the set-user-ID bits and the
// file capability, so the owner comes first; the bits come after the ACL,
// which sets some of them; the times come last.
int GiveCopyMetadata(int in, const struct stat &st, int out, mode_t createdMode, bool inheritsAcls,
                     bool &attributesNotKept) {
    KeepOwner(out, st, true);
    if (int xattrErr = CopyExtendedAttributes(in, out, inheritsAcls, attributesNotKept))
        return xattrErr;
    // Some file systems (FAT) keep no permission bits: that is not a failure.
    // (A file made without set-user-ID bits differs from one that has them.)
    if (createdMode != (st.st_mode & 07777) || inheritsAcls)
        fchmod(out, st.st_mode & 07777);
    timespec times[2] = {st.st_atim, st.st_mtim};
    futimens(out, times);
    return 0;
}

namespace {

// fusefat stamps the current time on a renamed file. Other file systems keep
// it, and on a network share setting it again would cost a round trip per
// file. The answer belongs to the volume and is asked once, by whichever
// copy comes first: asked by folder, each of the copies in flight looked at
// its folder again, a round trip each on a share, which forgets a folder's
// state at every rename in it.
bool RenameStampsTime(dev_t volume, const std::string &folder) {
    static VolumeAnswers answers;
    if (const std::optional<bool> known = answers.find(volume))
        return *known;
    const bool stamps = FileSystemTypeName(folder.empty() ? "." : folder).compare(0, 3, "FAT") == 0;
    answers.note(volume, stamps);
    return stamps;
}

} // namespace

void RestoreTimes(const Place &place, const std::string &name, const struct stat &st,
                  dev_t volume) {
    if (!RenameStampsTime(volume, place.path))
        return;
    timespec times[2] = {st.st_atim, st.st_mtim};
    utimensat(place.dir, place.entry(name).c_str(), times, 0);
}

} // namespace tf
