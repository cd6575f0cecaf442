#include "app/stored_options.h"

#include "app/integer_text.h"
#include "app/settings_file.h"
#include "platform/directory.h"

#include <algorithm>

namespace tf {

namespace {

void ApplyFlag(bool &option, const std::string &value) {
    if (value == "1")
        option = true;
    else if (value == "0")
        option = false;
}

} // namespace

void ApplyStoredSettings(const SettingsFile &settings, GeneralOptions &options) {
    const std::string fallback = settings.defaultTaskListPath();
    const std::string list =
        settings.SettingsList().empty() ? "" : settings.ReadSetting("Defaultlist");
    options.listBox = !list.empty() ? list : FileExists(fallback) ? fallback : "";
    if (settings.SettingsList().empty())
        return;

    ApplyFlag(options.log, settings.ReadSetting("log"));
    const std::string days = settings.ReadSetting("logdays");
    if (!days.empty())
        options.days = std::clamp(ParseInteger(days).value_or(kDefaultLogDays), 0, 100);
    const std::string logType = settings.ReadSetting("logtype");
    if (logType == "0")
        options.onlyErrors = true;
    else if (logType == "1")
        options.onlyErrors = false;
    ApplyFlag(options.infoPanel, settings.ReadSetting("infopanel"));
    ApplyFlag(options.toTrash, settings.ReadSetting("deletetobin"));
    ApplyFlag(options.saveList, settings.ReadSetting("savelist"));
    ApplyFlag(options.showResult, settings.ReadSetting("showresult"));
    const std::string share = settings.ReadSetting(kRemovalShareKey);
    if (!share.empty())
        options.removalShare =
            std::clamp(ParseInteger(share).value_or(kDefaultRemovalShare), 0, 100);
}

} // namespace tf
