/*
 * Chooses what Help and Website open: the build setting if it has text, otherwise the file address
 * of a help page looked for around the program's folder.
 */
#include "app/help_address.h"

#include "app/data_folder.h"
#include "platform/directory.h"

#include <QDir>
#include <QUrl>

namespace tf {
namespace {

std::string ConfiguredOrHelpPage(const char *configured) {
    const std::string address = configured;
    return address.empty() ? InstalledHelpPage(ProgramFolder()) : address;
}

} // namespace

std::string InstalledHelpPage(const std::string &programFolder) {
    if (programFolder.empty())
        return {};
    const std::string folder = WithTrailingSlash(programFolder);
    for (const std::string &candidate :
         {folder + "help.html", folder + "../share/tandemfold/help.html"}) {
        // The page beside the program wins if both exist. cleanPath() folds the "..", so
        // "/usr/bin/../share" becomes "/usr/share".
        if (FileExists(candidate))
            return QUrl::fromLocalFile(QDir::cleanPath(QString::fromUtf8(candidate)))
                .toString()
                .toStdString();
    }
    return {};
}

std::string HelpAddress() {
    return ConfiguredOrHelpPage(TANDEMFOLD_HELP_URL);
}
std::string HomeAddress() {
    return ConfiguredOrHelpPage(TANDEMFOLD_HOME_URL);
}

} // namespace tf
