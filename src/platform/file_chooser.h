#pragma once
// The open, save and folder dialogs. The windows use QFileDialog; tests hand
// in the next answer. An empty result means the user cancelled.

#include <string>
#include <vector>

namespace tf {

class FileChooser {
  public:
    virtual ~FileChooser() = default;
    // filter in Qt form, e.g. "Task List(*.tsk);;All Files(*.*)".
    virtual std::string openFile(const std::string &title, const std::string &folder,
                                 const std::string &filter) = 0;
    virtual std::string saveFile(const std::string &title, const std::string &folder,
                                 const std::string &proposedName, const std::string &filter,
                                 const std::string &defaultSuffix) = 0;
    // Several existing files at once, hidden ones shown; none when cancelled.
    virtual std::vector<std::string> openFiles(const std::string &title,
                                               const std::string &filter) = 0;
    virtual std::string chooseFolder(const std::string &title) = 0;
};

} // namespace tf
