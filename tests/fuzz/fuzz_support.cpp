#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace tf::fuzz {

void Check(bool holds, const char *rule) {
    if (holds)
        return;
    std::fprintf(stderr, "fuzz check failed: %s\n", rule);
    std::abort();
}

namespace {

// Plain characters, so that the folder is still named when the removal runs
// at exit, after the program's strings are gone.
char scratchPath[4096];

void RemoveScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(scratchPath, ignored);
}

} // namespace

const std::string &ScratchFolder() {
    static const std::string folder = [] {
        const char *tmp = std::getenv("TMPDIR");
        const std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : tmp ? tmp : "/tmp";
        std::snprintf(scratchPath, sizeof scratchPath, "%s/tandemfold-fuzz-XXXXXX", base.c_str());
        if (!mkdtemp(scratchPath)) {
            std::perror("mkdtemp");
            std::abort();
        }
        std::atexit(RemoveScratchFolder);
        return std::string(scratchPath);
    }();
    return folder;
}

} // namespace tf::fuzz
