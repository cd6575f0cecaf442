#pragma once
// The main window's open and save dialogs for task lists. The open dialog is
// shared with the Settings window's "File" button, which points it at the
// data folder; that starting folder stays for later uses of the dialog.

#include <string>

namespace tf {

class FileChooser;

class TaskListDialogs {
  public:
    explicit TaskListDialogs(FileChooser &chooser) : chooser_(chooser) {}

    // An existing file chosen by the user; "" when cancelled.
    std::string OpenDialog1();
    // The file to save to (the user confirmed overwriting); "" when cancelled.
    std::string SaveDialog1();

    std::string openFolder; // where OpenDialog1 starts; "" for the dialog's own choice

  private:
    FileChooser &chooser_;
};

} // namespace tf
