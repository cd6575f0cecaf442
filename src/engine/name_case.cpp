/*
 * Folds names for comparison and finds whether a target folder ignores case. An answer is looked
 * for by remote volume first, then by device number, and only then asked of the file system and
 * kept.
 */
#include "engine/name_case.h"

#include "platform/side_file_system.h"

#include <QString>

namespace tf {

namespace {

bool IsAscii(const std::string &name) {
    for (unsigned char c : name)
        if (c >= 0x80)
            return false;
    return true;
}

std::string AsciiFolded(std::string name) {
    for (char &c : name)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return name;
}

bool IsUtf8(const std::string &name) {
    const QByteArray bytes = QByteArray::fromRawData(name.data(), qsizetype(name.size()));
    // Bytes that are not valid UTF-8 decode to U+FFFD, which encodes differently, so the round
    // trip no longer matches.
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

} // namespace

std::string FoldedName(const std::string &name) {
    // "É.TXT" in UTF-8 becomes "é.txt"; with É as the single byte 0xC9, that byte stays and only
    // "TXT" is folded.
    if (IsAscii(name) || !IsUtf8(name))
        return AsciiFolded(name);
    return QString::fromUtf8(name.data(), qsizetype(name.size())).toCaseFolded().toStdString();
}

bool TargetCaseRule::ignoresCase(const std::string &targetFolder) {
    SideFileSystem &side = SideAt(targetFolder);
    const std::string remoteVolume = side.isLocal() ? std::string() : side.volumeRoot(targetFolder);
    if (!remoteVolume.empty()) {
        const auto known = byRemoteVolume_.find(remoteVolume);
        if (known != byRemoteVolume_.end())
            return known->second;
    }
    DirEntry folder;
    // Returns before anything is kept, so the folder is looked up again on the next call.
    if (side.lookUp(targetFolder, folder) != 0)
        return false; // not made yet (a dry run): nothing there to meet
    const auto known = byDevice_.find(folder.device);
    if (known != byDevice_.end())
        return known->second;
    const bool ignores =
        side.ignoresCase(targetFolder, side.fileSystemType(targetFolder), mayProbe_);
    byDevice_.emplace(folder.device, ignores);
    if (!remoteVolume.empty())
        byRemoteVolume_.emplace(remoteVolume, ignores);
    return ignores;
}

} // namespace tf
