#include "app/settings_file.h"

#include "platform/directory.h"
#include "platform/prompter.h"

#include <cstdint>

namespace tf {
namespace {

// A real settings file holds a dozen short lines; anything near this size is
// not one, and reading it would only delay the start.
constexpr std::uint64_t kMaxSettingsBytes = std::uint64_t(4) << 20;

std::string KeyLine(const std::string &key) {
    return "[" + key + "]";
}

// Index of the first line that contains the key line anywhere; -1 when none.
long FindKeyLine(const std::vector<std::string> &lines, const std::string &key) {
    const std::string keyLine = KeyLine(key);
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find(keyLine) != std::string::npos)
            return static_cast<long>(i);
    return -1;
}

} // namespace

SettingsFile::SettingsFile(std::string dataFolder, Prompter &prompter)
    : dataFolder_(std::move(dataFolder)), prompter_(prompter) {}

void SettingsFile::load() {
    file_ = TextFile{};
    if (!FileExists(path()))
        return;
    TextFile read;
    if (ReadTextFile(path(), read, kMaxSettingsBytes) == ReadResult::Ok) {
        file_ = std::move(read);
        return;
    }
    unreadable_ = true;
    prompter_.error("Can not read the settings file: " + path(), "Error");
}

std::string SettingsFile::ReadSetting(const std::string &key) const {
    const long at = FindKeyLine(file_.lines, key);
    if (at < 0 || static_cast<std::size_t>(at) + 1 >= file_.lines.size())
        return {};
    return file_.lines[at + 1];
}

void SettingsFile::store(const std::string &key, const std::string &value) {
    auto &lines = file_.lines;
    const long at = FindKeyLine(lines, key);
    if (at < 0) {
        lines.push_back(KeyLine(key));
        lines.push_back(value);
        return;
    }
    const std::size_t next = static_cast<std::size_t>(at) + 1;
    // The value line is replaced; a key line right after ours is another
    // setting and stays.
    if (next < lines.size() && (lines[next].empty() || lines[next][0] != '['))
        lines.erase(lines.begin() + next);
    lines.insert(lines.begin() + next, value);
}

void SettingsFile::save() {
    if (unreadable_)
        return;
    const std::string target = path();
    const bool written = WriteTextFile(target, file_.lines, file_.encoding);
    if (!written || !FileExists(target))
        prompter_.warning("Can not save settings to: " + dataFolder_, "Warning");
}

void SettingsFile::WriteSetting(const std::string &key, const std::string &value) {
    store(key, value);
    save();
}

void SettingsFile::WriteSettings(const std::vector<std::pair<std::string, std::string>> &values) {
    for (const auto &[key, value] : values)
        store(key, value);
    save();
}

std::string StartupTaskListPath(const SettingsFile &settings) {
    const std::string stored = settings.ReadSetting("Defaultlist");
    return stored.empty() ? settings.defaultTaskListPath() : stored;
}

} // namespace tf
