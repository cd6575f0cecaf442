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

// The keys the Settings window has always stored, in their order; a days
// value that is no number ends the reading there, as it always has.
void ApplyWindowKeys(const SettingsFile &settings, GeneralOptions &options) {
    ApplyFlag(options.log, settings.ReadSetting("log"));
    const std::string days = settings.ReadSetting("logdays");
    if (!days.empty()) {
        const std::optional<int> value = ParseInteger(days);
        if (!value)
            return;
        options.days = std::clamp(*value, 0, 100);
    }
    const std::string logType = settings.ReadSetting("logtype");
    if (logType == "0")
        options.onlyErrors = true;
    else if (logType == "1")
        options.onlyErrors = false;
    ApplyFlag(options.infoPanel, settings.ReadSetting("infopanel"));
    ApplyFlag(options.toTrash, settings.ReadSetting("deletetobin"));
    ApplyFlag(options.saveList, settings.ReadSetting("savelist"));
    ApplyFlag(options.showResult, settings.ReadSetting("showresult"));
}

} // namespace

void ApplyStoredSettings(const SettingsFile &settings, GeneralOptions &options) {
    const std::string fallback = settings.defaultTaskListPath();
    const std::string list =
        settings.SettingsList().empty() ? "" : settings.ReadSetting("Defaultlist");
    options.listBox = !list.empty() ? list : FileExists(fallback) ? fallback : "";
    if (settings.SettingsList().empty())
        return;

    ApplyWindowKeys(settings, options);
    // These are read on their own: a bad days value written by hand must not
    // turn them back to their defaults.
    if (const std::optional<int> share = ParseInteger(settings.ReadSetting(kRemovalShareKey)))
        options.removalShare = std::clamp(*share, 0, 100);
    ApplyFlag(options.fatHourShift, settings.ReadSetting(kFatHourShiftKey));
}

} // namespace tf
