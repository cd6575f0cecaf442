#pragma once
// "Settings.sts": the window placement and the general options, as pairs of a
// key line ("[logdays]") and the value line after it. The lines are read once
// at start-up and kept in memory; every change rewrites the whole file.

#include "platform/text_file.h"

#include <string>
#include <utility>
#include <vector>

namespace tf {

class Prompter;

class SettingsFile {
  public:
    // dataFolder ends with "/".
    SettingsFile(std::string dataFolder, Prompter &prompter);

    const std::string &DataFolder() const { return dataFolder_; }
    std::string path() const { return dataFolder_ + "Settings.sts"; }
    // The task list used when no other is set: DataFolder + "Tasks.tsk".
    std::string defaultTaskListPath() const { return dataFolder_ + "Tasks.tsk"; }
    // The log of the runs: DataFolder + "logs.log".
    std::string logPath() const { return dataFolder_ + "logs.log"; }

    // Reads the file. A file that is missing leaves the list empty, so the
    // designed defaults apply. One that is there but cannot be read (not a
    // plain file, unreadable, implausibly large) does too, and the user is
    // told: that file is then never written while the program runs, so that
    // the settings it may still hold are not replaced by the defaults.
    void load();
    // The file is there but could not be read (load told the user).
    bool unreadable() const { return unreadable_; }

    const std::vector<std::string> &SettingsList() const { return file_.lines; }

    // The line after the first line that contains "[key]"; "" when there is
    // no such line or it is the last one.
    std::string ReadSetting(const std::string &key) const;

    // Stores one value and rewrites the file; warns when the file cannot be written.
    void WriteSetting(const std::string &key, const std::string &value);
    // Stores several values in order and rewrites the file once.
    void WriteSettings(const std::vector<std::pair<std::string, std::string>> &values);

  private:
    void store(const std::string &key, const std::string &value);
    void save();

    std::string dataFolder_;
    Prompter &prompter_;
    TextFile file_;
    bool unreadable_ = false;
};

// The list a start-up loads: the "Defaultlist" setting, else the default list.
std::string StartupTaskListPath(const SettingsFile &settings);

} // namespace tf
