#pragma once
// The open, save and folder dialogs of the windows. Each dialog starts in the
// folder that the user last chose in any of them, else in the home folder,
// unless its caller names a folder.

#include "platform/file_chooser.h"

class QUrl;
class QWidget;

namespace tf {

class DialogFileChooser : public FileChooser {
  public:
    explicit DialogFileChooser(QWidget *owner = nullptr) : owner_(owner) {}
    void setOwner(QWidget *owner) { owner_ = owner; }

    std::string openFile(const std::string &title, const std::string &folder,
                         const std::string &filter) override;
    std::string saveFile(const std::string &title, const std::string &folder,
                         const std::string &proposedName, const std::string &filter,
                         const std::string &defaultSuffix) override;
    std::vector<std::string> openFiles(const std::string &title,
                                       const std::string &filter) override;
    std::string chooseFolder(const std::string &title) override;

  private:
    // Where a dialog starts: folder when the caller gave one.
    std::string startFolder(const std::string &folder = {}) const;
    void remember(const std::string &folder);

    QWidget *owner_;
    std::string lastFolder_;
};

// The path, as bytes, of a local address that a dialog gave. A file name that
// is not UTF-8 reaches the dialog's text as U+FFFD and is lost there; its
// address keeps every byte.
std::string LocalPathOf(const QUrl &url);

} // namespace tf
