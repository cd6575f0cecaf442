#include "app/dialog_file_chooser.h"

#include "platform/directory.h"

#include <QFileDialog>
#include <QMessageBox>

namespace tf {
namespace {

QString Q(const std::string &text) {
    return QString::fromUtf8(text);
}

std::string Chosen(const QStringList &files) {
    return files.isEmpty() ? std::string() : files.first().toStdString();
}

} // namespace

std::string DialogFileChooser::openFile(const std::string &title, const std::string &folder,
                                        const std::string &filter) {
    QFileDialog dialog(owner_, Q(title), Q(folder), Q(filter));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return dialog.exec() == QDialog::Accepted ? Chosen(dialog.selectedFiles()) : std::string();
}

std::string DialogFileChooser::saveFile(const std::string &title, const std::string &folder,
                                        const std::string &proposedName, const std::string &filter,
                                        const std::string &defaultSuffix) {
    QFileDialog dialog(owner_, Q(title), Q(folder), Q(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(Q(defaultSuffix));
    dialog.selectFile(Q(proposedName));
    // A file can only be saved into a folder that exists: the dialog asks
    // again rather than leave the save to fail after it has closed.
    for (;;) {
        if (dialog.exec() != QDialog::Accepted)
            return {};
        const std::string chosen = Chosen(dialog.selectedFiles());
        const std::string folder = ParentFolder(chosen);
        if (chosen.empty() || folder.empty() || DirectoryExists(folder))
            return chosen;
        QMessageBox box(QMessageBox::Warning, Q(title), Q("The folder does not exist: " + folder),
                        QMessageBox::Ok, &dialog);
        box.setTextFormat(Qt::PlainText);
        box.exec();
        dialog.selectFile(Q(BaseName(chosen)));
    }
}

std::vector<std::string> DialogFileChooser::openFiles(const std::string &title,
                                                      const std::string &filter) {
    QFileDialog dialog(owner_, Q(title), QString(), Q(filter));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setFilter(dialog.filter() | QDir::Hidden);
    std::vector<std::string> chosen;
    if (dialog.exec() == QDialog::Accepted)
        for (const QString &file : dialog.selectedFiles())
            chosen.push_back(file.toStdString());
    return chosen;
}

std::string DialogFileChooser::chooseFolder(const std::string &title) {
    QFileDialog dialog(owner_, Q(title));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    return dialog.exec() == QDialog::Accepted ? Chosen(dialog.selectedFiles()) : std::string();
}

} // namespace tf
