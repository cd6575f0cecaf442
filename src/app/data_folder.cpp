#include "app/data_folder.h"

#include "platform/app_data_folder.h"
#include "platform/directory.h"

#include <QLockFile>

#include <cerrno>
#include <csignal>

namespace tf {

std::string ProgramFolder() {
    const std::string executable = ExecutablePath();
    return executable.empty() ? std::string() : ParentFolder(executable);
}

std::string DataCandidateFolder(const std::string &programFolder) {
    if (programFolder.empty())
        return programFolder;
    const bool installed =
        FileExists(WithTrailingSlash(programFolder) + "../share/tandemfold/help.html");
    return installed ? std::string() : programFolder;
}

std::string ChooseDataFolder(const std::string &programFolder, const std::string &appDataFolder) {
    const std::string own =
        programFolder.empty() ? std::string() : WithTrailingSlash(programFolder);
    if (!own.empty()) {
        const std::string probe = own + "_testwrite";
        // A probe folder left behind by an earlier start is taken as proof
        // that the folder was writable then; it is not ours to remove.
        if (FileExists(own + "Settings.sts") || DirectoryExists(probe))
            return own;
        if (CreateFolder(probe)) {
            RemoveEmptyFolder(probe);
            return own;
        }
    }

    // A new account may have no ~/.local/share yet. The base-directory rules
    // ask a program that writes there to create it, private to the user.
    CreateFolderPath(appDataFolder, 0700);
    std::string folder = appDataFolder.empty() ? own : WithTrailingSlash(appDataFolder);
    // Failures are not reported here: the first write into the folder reports them.
    folder += "Brackwater";
    if (!DirectoryExists(folder))
        CreateFolder(folder);
    folder += "/Tandemfold/";
    if (!DirectoryExists(folder))
        CreateFolder(folder);
    return folder;
}

std::string InstanceLockFileOf(const std::string &dataFolder) {
    return dataFolder + "Tandemfold.lock";
}

bool WindowProgramRunsOn(const std::string &dataFolder) {
    const QLockFile lock(QString::fromStdString(InstanceLockFileOf(dataFolder)));
    qint64 pid = 0;
    QString host, application;
    if (!lock.getLockInfo(&pid, &host, &application) || pid <= 0)
        return false;
    return kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

} // namespace tf
