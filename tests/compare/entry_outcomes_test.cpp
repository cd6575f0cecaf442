// What the comparison keeps of a walk between its sides reads back as it was
// written, at the ends of every field's range.
#include "compare/entry_outcomes.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace tf {
namespace {

using Kind = EntryOutcome::Kind;

// Sets kind and size alone; the remaining fields keep their defaults, and the test expects those
// defaults back as well.
EntryOutcome File(Kind kind, std::uint64_t size) {
    EntryOutcome outcome;
    outcome.kind = kind;
    outcome.size = size;
    return outcome;
}

EntryOutcome Different(std::uint64_t size, FileTime lastWrite, DifferenceReason reason,
                       std::string_view name) {
    EntryOutcome outcome = File(Kind::DifferentFile, size);
    outcome.lastWrite = lastWrite;
    outcome.reason = reason;
    outcome.name = name;
    return outcome;
}

// Size, last-write time and reason stay at their defaults, so a folder must read back without
// picking up values from a file entry.
EntryOutcome Folder(std::string_view name, bool entered, std::string_view partnerName,
                    bool partnerListed, std::optional<std::uint32_t> record) {
    EntryOutcome outcome;
    outcome.kind = Kind::Folder;
    outcome.name = name;
    outcome.entered = entered;
    outcome.partnerName = partnerName;
    outcome.partnerListed = partnerListed;
    outcome.record = record;
    return outcome;
}

TEST(EntryOutcomes, ReadBackAsWritten) {
    // The explicit length keeps all five bytes; built from the literal alone, the string would end
    // at the embedded null and hold just "a".
    const std::string oddName("a\0b\x80\xff", 5);
    // 127 is the largest size that fits in seven bits and 128 needs an eighth. 5 << 32 has only
    // zeros in its low 32 bits, so losing the upper half would read back as 0.
    std::vector<EntryOutcome> written = {
        EntryOutcome(),
        File(Kind::CountedFile, 0),
        File(Kind::IdenticalFile, 127),
        File(Kind::IdenticalFile, 128),
        File(Kind::IdenticalFile, std::numeric_limits<std::uint64_t>::max()),
        Different(std::uint64_t(5) << 32, std::numeric_limits<FileTime>::min(),
                  DifferenceReason::NewerInTarget, oddName),
        Different(1, std::numeric_limits<FileTime>::max(), DifferenceReason::OnlyInSource, "x"),
        Folder("same", true, "same", false, std::nullopt),
        Folder("Photos", true, "PHOTOS", true, std::numeric_limits<std::uint32_t>::max()),
        Folder("loop", false, "loop", false, 0),
    };
    // Every reason, each in the bits it shares with the kind.
    for (int reason = 0; reason <= int(DifferenceReason::Identical); ++reason)
        written.push_back(Different(3, -1, DifferenceReason(reason), "r"));

    // The outcomes lie end to end in one string, so each read must stop exactly where the next
    // outcome begins.
    std::string bytes;
    for (const EntryOutcome &outcome : written)
        AppendOutcome(bytes, outcome);
    OutcomeReader reader(bytes);
    for (const EntryOutcome &expected : written) {
        // Fresh for each read, so a field left unset shows its default instead of the previous
        // outcome's value.
        EntryOutcome read;
        ASSERT_TRUE(reader.next(read));
        EXPECT_EQ(read.kind, expected.kind);
        EXPECT_EQ(read.size, expected.size);
        EXPECT_EQ(read.lastWrite, expected.lastWrite);
        EXPECT_EQ(read.reason, expected.reason);
        EXPECT_EQ(read.name, expected.name);
        EXPECT_EQ(read.entered, expected.entered);
        EXPECT_EQ(read.partnerName, expected.partnerName);
        EXPECT_EQ(read.partnerListed, expected.partnerListed);
        // Compared as optionals: no record and record 0 are different results.
        EXPECT_EQ(read.record, expected.record);
    }
    // As many outcomes have been read as were written, so one more read must report the end.
    EntryOutcome after;
    EXPECT_FALSE(reader.next(after));
}

} // namespace
} // namespace tf
