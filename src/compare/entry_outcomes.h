#pragma once
// What the comparison's walk does at each entry of a folder, decided from the
// listings of the folder and of its counterpart on the other side, written
// down compactly: a file found identical takes a byte and its size. The
// target side's walk of a whole tree is kept so between the two sides, at a
// few bytes a file instead of the listings it was decided from.

#include "compare/difference_reason.h"
#include "platform/file_time.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tf {

struct EntryOutcome {
    enum class Kind : std::uint8_t {
        PassedOver,  // a name no walk looks at: a step of the bar, nothing counted
        CountedFile, // counted and compared with nothing (beside a single source file)
        IdenticalFile,
        DifferentFile,
        Folder,
    };
    Kind kind = Kind::PassedOver;
    std::uint64_t size = 0; // of a file
    // Of a different file.
    FileTime lastWrite = 0;
    DifferenceReason reason = DifferenceReason::OnlyInSource;
    // Of a different file or a folder. Read back, it points into the bytes.
    std::string_view name;
    // Of a folder: whether the walk goes into it (not into a link that leads
    // back to a folder of the walk), the name it has on the other side (which
    // may differ in case), and whether there it is a folder to list too.
    bool entered = false;
    std::string_view partnerName;
    bool partnerListed = false;
    // The number of the walk of this folder pair that was recorded ahead.
    std::optional<std::uint32_t> record;
};

void AppendOutcome(std::string &bytes, const EntryOutcome &outcome);

// The outcomes of bytes, in the order they were appended.
class OutcomeReader {
  public:
    explicit OutcomeReader(std::string_view bytes) : rest_(bytes) {}
    // False at the end.
    bool next(EntryOutcome &outcome);

  private:
    std::string_view rest_;
};

} // namespace tf
