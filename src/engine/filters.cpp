#include "engine/filters.h"

#include "tasks/task_row.h"

#include <QString>

namespace tf {

namespace {

bool Contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// Of a pair of codes, the whole-name one wins when present, even with an
// empty value.
NameFilter NameFilterFrom(const std::string &options, const char *wholeNameCode,
                          const char *plainCode) {
    NameFilter f;
    if (HasOption(options, wholeNameCode)) {
        f.wholeName = true;
        f.list = OptionValue(options, wholeNameCode);
    } else if (HasOption(options, plainCode)) {
        f.list = OptionValue(options, plainCode);
    }
    f.active = !f.list.empty();
    return f;
}

TypeFilter TypeFilterFrom(const std::string &options, const char *code) {
    TypeFilter f;
    f.list = OptionValue(options, code);
    f.active = !f.list.empty();
    return f;
}

std::string LowerCase(const std::string &text) {
    return QString::fromUtf8(text).toLower().toUtf8().toStdString();
}

bool HitsTypeList(const std::string &list, const std::string &name) {
    const std::string extension = ExtractFileExt(name);
    // Wrapping both sides in ";" makes "mp3" miss "mp3x"; a bare "." (a name
    // ending in a dot) is looked for as it is.
    const std::string key =
        extension.size() > 1 ? ";" + LowerCase(extension.substr(1)) + ";" : extension;
    return !key.empty() && Contains(";" + LowerCase(list) + ";", key);
}

// The first active filter that the entry hits decides; an entry that hits
// none is refused by a last active include filter and taken by a last active
// exclude filter. A hit is only worked out while no earlier filter decided.
class FirstHitDecides {
  public:
    template <typename Hit> bool tryFilter(bool active, bool include, Hit hit) {
        if (!active)
            return false;
        anyActive_ = true;
        lastIsInclude_ = include;
        if (!hit())
            return false;
        decided_ = true;
        taken_ = include;
        return true;
    }
    bool taken() const { return decided_ ? taken_ : (!anyActive_ || !lastIsInclude_); }

  private:
    bool anyActive_ = false, lastIsInclude_ = false, decided_ = false, taken_ = false;
};

} // namespace

TaskFilters TaskFiltersFromOptions(const std::string &options) {
    TaskFilters f;
    f.includeNames = NameFilterFrom(options, code::Liw, code::Li);
    f.excludeNames = NameFilterFrom(options, code::Lew, code::Le);
    f.includeTypes = TypeFilterFrom(options, code::Ti);
    f.excludeTypes = TypeFilterFrom(options, code::Te);
    f.includeSubfolders = NameFilterFrom(options, code::Diw, code::Di);
    f.excludeSubfolders = NameFilterFrom(options, code::Dew, code::De);
    f.excludeSystem = HasOption(options, code::Es);
    f.excludeHidden = HasOption(options, code::Eh);
    f.excludeReadOnly = HasOption(options, code::Er);
    f.linksAsLinks = HasOption(options, code::Ln);
    return f;
}

bool PassesFilters(const std::string &name, bool isFile, const TaskFilters &filters) {
    auto nameHit = [&](const NameFilter &f) {
        return [&list = f.list, wholeName = f.wholeName, &name, isFile] {
            return MatchNameList(list, name, isFile, wholeName);
        };
    };
    auto typeHit = [&](const TypeFilter &f) {
        return [&list = f.list, &name] { return HitsTypeList(list, name); };
    };

    FirstHitDecides d;
    if (isFile) {
        d.tryFilter(filters.includeNames.active, true, nameHit(filters.includeNames)) ||
            d.tryFilter(filters.excludeNames.active, false, nameHit(filters.excludeNames)) ||
            d.tryFilter(filters.includeTypes.active, true, typeHit(filters.includeTypes)) ||
            d.tryFilter(filters.excludeTypes.active, false, typeHit(filters.excludeTypes));
    } else {
        d.tryFilter(filters.includeSubfolders.active, true, nameHit(filters.includeSubfolders)) ||
            d.tryFilter(filters.excludeSubfolders.active, false,
                        nameHit(filters.excludeSubfolders));
    }
    return d.taken();
}

bool MatchNameList(const std::string &list, const std::string &name, bool isFile, bool wholeName) {
    // Items are not trimmed, and an empty item (";;" or a ";" at either end)
    // is the empty pattern, which takes every name unless whole-name is set.
    std::string::size_type start = 0;
    while (true) {
        const std::string::size_type end = list.find(';', start);
        if (MatchName(list.substr(start, end - start), name, isFile, wholeName))
            return true;
        if (end == std::string::npos)
            return false;
        start = end + 1;
    }
}

bool MatchName(const std::string &pattern, const std::string &name, bool isFile, bool wholeName) {
    if (!isFile)
        return MatchWildcard(pattern, name, wholeName);
    return MatchWildcard(StripExtension(pattern), StripExtension(name), wholeName) &&
           MatchWildcard(ExtractFileExt(pattern), ExtractFileExt(name), wholeName);
}

bool MatchWildcard(const std::string &pattern, const std::string &text, bool wholeName) {
    if (pattern == text)
        return true;
    if (wholeName)
        return false;
    if (pattern.empty() || pattern == "*" || pattern == ".*")
        return true;

    std::string p = pattern;
    std::string t = text;
    if (!Contains(p, "*"))
        return Contains(t, p);
    if (p.front() == '*') {
        p.erase(0, 1);
        if (!Contains(p, "*"))
            return Contains(t, p);
    }
    // Each segment before a "*" is looked for anywhere in what is left of the
    // text; two "*" side by side end the loop without a match.
    for (std::string::size_type star = p.find('*'); star != 0; star = p.find('*')) {
        const std::string segment = p.substr(0, star);
        const std::string::size_type found = t.find(segment);
        if (found == std::string::npos)
            return false;
        if (star == p.size() - 1)
            return true;
        t.erase(0, found + segment.size());
        p.erase(0, star + 1);
        if (!Contains(p, "*"))
            return Contains(t, p);
    }
    return false;
}

std::string StripExtension(const std::string &text) {
    const std::string::size_type dot = text.rfind('.');
    return dot == std::string::npos ? text : text.substr(0, dot);
}

std::string ExtractFileExt(const std::string &text) {
    const std::string::size_type dot = text.rfind('.');
    return dot == std::string::npos ? std::string() : text.substr(dot);
}

} // namespace tf
