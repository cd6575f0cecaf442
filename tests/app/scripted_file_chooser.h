/*
 * Dialogs with a single answer all draw from one queue through next(), while openFiles draws from
 * its own. A test fills the queues first, triggers the code that asks, then reads the recorded
 * fields. A call that finds its queue empty fails the test and returns the same empty result as a
 * cancel, so the calling code still runs on.
 */
#pragma once
// A FileChooser that hands out scripted answers and records where it started.

#include "platform/file_chooser.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace tf::test {

class ScriptedFileChooser : public FileChooser {
  public:
    std::deque<std::string> answers;                // "" is a cancel
    std::deque<std::vector<std::string>> fileLists; // for openFiles; none is a cancel
    std::string lastOpenFolder;
    std::string lastFilter;
    std::string lastFolderTitle;
    // Raised before the queue is looked at, so an unscripted call counts too.
    int asked = 0;

    std::string openFile(const std::string &, const std::string &folder,
                         const std::string &filter) override {
        lastOpenFolder = folder;
        lastFilter = filter;
        return next();
    }
    // Records the filter only; lastOpenFolder keeps the folder of the last openFile call.
    std::string saveFile(const std::string &, const std::string &, const std::string &,
                         const std::string &filter, const std::string &) override {
        lastFilter = filter;
        return next();
    }
    std::vector<std::string> openFiles(const std::string &, const std::string &filter) override {
        lastFilter = filter;
        ++asked;
        if (fileLists.empty()) {
            ADD_FAILURE() << "unscripted file dialog";
            return {};
        }
        std::vector<std::string> files = fileLists.front();
        fileLists.pop_front();
        return files;
    }
    std::string chooseFolder(const std::string &title) override {
        lastFolderTitle = title;
        return next();
    }

  private:
    std::string next() {
        ++asked;
        if (answers.empty()) {
            ADD_FAILURE() << "unscripted file dialog";
            return {};
        }
        std::string answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

} // namespace tf::test
