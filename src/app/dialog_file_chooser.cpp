/*
 * Runs the file dialogs modally and returns the choice as byte paths, or an empty result when the
 * user cancels. Each dialog opens where startFolder() says, and what it selects passes through
 * LocalPathOf(). An accepted choice then goes to remember(), whose lastFolder_ decides where the
 * next dialog starts.
 */
#include "app/dialog_file_chooser.h"

#include "platform/directory.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

namespace tf {
namespace {

QString Q(const std::string &text) {
    return QString::fromUtf8(text);
}

// Folder names are file system bytes, so they go through Qt's file name decoding, the reverse of
// the encodeName() used elsewhere here.
QString FolderText(const std::string &folder) {
    return QFile::decodeName(QByteArray::fromStdString(folder));
}

std::vector<std::string> ChosenPaths(const QFileDialog &dialog) {
    std::vector<std::string> paths;
    for (const QUrl &url : dialog.selectedUrls())
        paths.push_back(LocalPathOf(url));
    return paths;
}

std::string FirstChosen(const QFileDialog &dialog) {
    const std::vector<std::string> paths = ChosenPaths(dialog);
    return paths.empty() ? std::string() : paths.front();
}

} // namespace

std::string LocalPathOf(const QUrl &url) {
    // A file on another host has no path of ours to take the bytes from.
    if (!url.isLocalFile() || !url.host().isEmpty())
        return QFile::encodeName(url.toLocalFile()).toStdString();
    // The fully encoded path is plain ASCII, so toLatin1() loses nothing, and decoding restores
    // the exact bytes: "%E9" becomes the single byte 0xE9.
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
}

std::string DialogFileChooser::startFolder(const std::string &folder) const {
    if (!folder.empty())
        return folder;
    // The remembered folder may have been removed since, in which case the home folder is used.
    if (!lastFolder_.empty() && DirectoryExists(lastFolder_))
        return lastFolder_;
    return QFile::encodeName(QDir::homePath()).toStdString();
}

void DialogFileChooser::remember(const std::string &folder) {
    // A path without a parent folder must not wipe out the folder remembered before.
    if (!folder.empty())
        lastFolder_ = folder;
}

std::string DialogFileChooser::openFile(const std::string &title, const std::string &folder,
                                        const std::string &filter) {
    QFileDialog dialog(owner_, Q(title), FolderText(startFolder(folder)), Q(filter));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const std::string chosen = FirstChosen(dialog);
    remember(ParentFolder(chosen));
    return chosen;
}

std::string DialogFileChooser::saveFile(const std::string &title, const std::string &folder,
                                        const std::string &proposedName, const std::string &filter,
                                        const std::string &defaultSuffix) {
    QFileDialog dialog(owner_, Q(title), FolderText(startFolder(folder)), Q(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Added when the typed name has no suffix: with "tsk", "list" comes back as "list.tsk".
    dialog.setDefaultSuffix(Q(defaultSuffix));
    dialog.selectFile(Q(proposedName));
    // A file can only be saved into a folder that exists: the dialog asks
    // again rather than leave the save to fail after it has closed.
    for (;;) {
        if (dialog.exec() != QDialog::Accepted)
            return {};
        const std::string chosen = FirstChosen(dialog);
        const std::string folder = ParentFolder(chosen);
        // Only a named folder that is missing causes another round; an empty choice or a path
        // without a folder is returned as it is.
        if (chosen.empty() || folder.empty() || DirectoryExists(folder)) {
            remember(folder);
            return chosen;
        }
        QMessageBox box(QMessageBox::Warning, Q(title), Q("The folder does not exist: " + folder),
                        QMessageBox::Ok, &dialog);
        box.setTextFormat(Qt::PlainText);
        box.exec();
        // Only the file name is put forward again, without the missing folder: "/gone/a.tsk" is
        // offered as "a.tsk".
        dialog.selectFile(Q(BaseName(chosen)));
    }
}

std::vector<std::string> DialogFileChooser::openFiles(const std::string &title,
                                                      const std::string &filter) {
    QFileDialog dialog(owner_, Q(title), FolderText(startFolder()), Q(filter));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    // Lets names that start with a dot be listed and picked as well.
    dialog.setFilter(dialog.filter() | QDir::Hidden);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    std::vector<std::string> chosen = ChosenPaths(dialog);
    // One folder stands for the whole selection, taken from its first file.
    if (!chosen.empty())
        remember(ParentFolder(chosen.front()));
    return chosen;
}

std::string DialogFileChooser::chooseFolder(const std::string &title) {
    QFileDialog dialog(owner_, Q(title), FolderText(startFolder()));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const std::string chosen = FirstChosen(dialog);
    // The chosen folder itself is remembered, not its parent, so the next dialog opens inside it.
    remember(chosen);
    return chosen;
}

} // namespace tf
