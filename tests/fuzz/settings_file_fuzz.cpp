// The settings file as the program reads it at start-up: any file loads, the
// stored options stay in their ranges, the window placement reads as numbers
// or not at all, and a value written is the value read after the next start.

#include "app/integer_text.h"
#include "app/settings_file.h"
#include "app/stored_options.h"
#include "fuzz_support.h"
#include "platform/atomic_file.h"
#include "platform/prompter.h"

using namespace tf;

namespace {

class NoPrompter : public Prompter {
  public:
    bool question(const std::string &, const std::string &) override { return false; }
    void warning(const std::string &, const std::string &) override { ++warnings; }
    void information(const std::string &, const std::string &) override {}
    void error(const std::string &, const std::string &) override {}
    AbortRetryIgnore abortRetryIgnore(const std::string &, const std::string &) override {
        return AbortRetryIgnore::Abort;
    }
    int warnings = 0;
};

const char *const kKeys[] = {"log",      "logdays",    "logtype",     "infopanel", "deletetobin",
                             "savelist", "showresult", "Defaultlist", "Maximize",  "Left",
                             "Top",      "Width",      "Height"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string folder = fuzz::ScratchFolder() + "/";
    NoPrompter prompter;
    SettingsFile settings(folder, prompter);
    fuzz::Check(WriteFileAtomically(settings.path(), fuzz::Bytes(data, size)),
                "the scratch folder takes the input");
    settings.load();

    GeneralOptions options;
    ApplyStoredSettings(settings, options);
    fuzz::Check(options.days >= 0 && options.days <= 100, "log days stay within 0..100");
    for (const char *key : kKeys)
        ParseInteger(settings.ReadSetting(key));

    const std::size_t pick = size == 0 ? 0 : data[0];
    const std::string key = kKeys[pick % std::size(kKeys)];
    const std::string value = "value " + std::to_string(pick);
    settings.WriteSetting(key, value);
    fuzz::Check(prompter.warnings == 0, "the settings file can be written");
    SettingsFile next(folder, prompter);
    next.load();
    fuzz::Check(next.ReadSetting(key) == value, "a value written is read at the next start");
    return 0;
}
