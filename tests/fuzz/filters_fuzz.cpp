// The source filters of a task: any option string and any name are matched
// without failing, and the rules every pattern keeps hold.

#include "engine/filters.h"
#include "fuzz_support.h"

using namespace tf;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // The option string, a NUL, then the entry's name.
    const std::string_view input = fuzz::Bytes(data, size);
    const std::size_t nul = input.find('\0');
    const std::string options(input.substr(0, nul));
    const std::string name(nul == std::string_view::npos ? "" : input.substr(nul + 1));

    const TaskFilters filters = TaskFiltersFromOptions(options);
    for (bool isFile : {true, false}) {
        PassesFilters(name, isFile, filters);
        for (bool wholeName : {true, false}) {
            fuzz::Check(MatchName(name, name, isFile, wholeName), "a name matches itself");
            MatchNameList(options, name, isFile, wholeName);
        }
    }
    fuzz::Check(PassesFilters(name, true, TaskFilters{}), "no filter takes every file");
    fuzz::Check(MatchWildcard("*", name, false), "a star takes every name");
    fuzz::Check(MatchWildcard(options, options + name, false) ||
                    options.find('*') != std::string::npos,
                "a pattern without a star is found at the start of a name");
    fuzz::Check(StripExtension(name) + ExtractFileExt(name) == name,
                "a name is its stem and its extension");
    return 0;
}
