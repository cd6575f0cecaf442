#pragma once
// The open, save and folder dialogs of the windows.

#include "platform/file_chooser.h"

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
    QWidget *owner_;
};

} // namespace tf
