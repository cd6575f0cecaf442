/*
 * Packs the decisions for a folder's entries into one string of bytes and reads them back in the
 * same order. The kind in an outcome's first byte decides which numbers and names follow it.
 * Nothing separates the outcomes, so AppendOutcome and OutcomeReader::next must agree on the
 * fields and their order: one field too many or too few shifts all that come after.
 */
#include "compare/entry_outcomes.h"

#include "compare/compact_bytes.h"

namespace tf {

namespace {

// The first byte of an outcome: its kind in the low three bits, then the
// reason of a different file, or the flags of a folder.
constexpr unsigned kKindBits = 0x07;
constexpr unsigned kReasonShift = 3;
constexpr unsigned kReasonBits = 0x07;
// These flags share bits with the reason; the kind, read first, tells which of the two they are.
constexpr unsigned kEntered = 0x08;
constexpr unsigned kPartnerListed = 0x10;
constexpr unsigned kPartnerNamedOtherwise = 0x20;
constexpr unsigned kRecorded = 0x40;
// Identical is the last enumerator and has the value 7, the most that three bits hold.
static_assert(static_cast<unsigned>(DifferenceReason::Identical) <= kReasonBits);

} // namespace

void AppendOutcome(std::string &bytes, const EntryOutcome &outcome) {
    unsigned head = static_cast<unsigned>(outcome.kind);
    switch (outcome.kind) {
    case EntryOutcome::Kind::PassedOver:
        bytes += static_cast<char>(head);
        return;
    case EntryOutcome::Kind::CountedFile:
    case EntryOutcome::Kind::IdenticalFile:
        bytes += static_cast<char>(head);
        AppendNumber(bytes, outcome.size);
        return;
    case EntryOutcome::Kind::DifferentFile:
        // For NewerInSource, 5, on kind 3 this gives 3 | 40 = 43; next gets back 43 & 7 = 3 and 43
        // >> 3 = 5.
        head |= static_cast<unsigned>(outcome.reason) << kReasonShift;
        bytes += static_cast<char>(head);
        AppendNumber(bytes, outcome.size);
        AppendNumber(bytes, static_cast<std::uint64_t>(outcome.lastWrite));
        AppendName(bytes, outcome.name);
        return;
    case EntryOutcome::Kind::Folder: {
        // An equal name is not written twice: without the flag, next takes the folder's own name
        // for the partner's.
        const bool otherName = outcome.partnerName != outcome.name;
        head |= (outcome.entered ? kEntered : 0) | (outcome.partnerListed ? kPartnerListed : 0) |
                (otherName ? kPartnerNamedOtherwise : 0) | (outcome.record ? kRecorded : 0);
        bytes += static_cast<char>(head);
        AppendName(bytes, outcome.name);
        if (otherName)
            AppendName(bytes, outcome.partnerName);
        if (outcome.record)
            AppendNumber(bytes, *outcome.record);
        return;
    }
    }
}

// Also false when a field cannot be taken or the kind is unknown. The outcome may then be half
// filled, so it counts only after true.
bool OutcomeReader::next(EntryOutcome &outcome) {
    if (rest_.empty())
        return false;
    const auto head = static_cast<unsigned char>(rest_.front());
    rest_.remove_prefix(1);
    // WalkEntries passes the same object each time; a record left from the entry before would send
    // it into the wrong recorded walk.
    outcome = {};
    outcome.kind = static_cast<EntryOutcome::Kind>(head & kKindBits);
    std::uint64_t number = 0;
    switch (outcome.kind) {
    case EntryOutcome::Kind::PassedOver:
        return true;
    case EntryOutcome::Kind::CountedFile:
    case EntryOutcome::Kind::IdenticalFile:
        return TakeNumber(rest_, outcome.size);
    case EntryOutcome::Kind::DifferentFile:
        outcome.reason = static_cast<DifferenceReason>((head >> kReasonShift) & kReasonBits);
        if (!TakeNumber(rest_, outcome.size) || !TakeNumber(rest_, number))
            return false;
        outcome.lastWrite = static_cast<FileTime>(number);
        return TakeName(rest_, outcome.name);
    case EntryOutcome::Kind::Folder:
        outcome.entered = head & kEntered;
        outcome.partnerListed = head & kPartnerListed;
        if (!TakeName(rest_, outcome.name))
            return false;
        outcome.partnerName = outcome.name;
        if ((head & kPartnerNamedOtherwise) && !TakeName(rest_, outcome.partnerName))
            return false;
        if (head & kRecorded) {
            if (!TakeNumber(rest_, number))
                return false;
            // Written from a 32-bit number, so the cast loses nothing.
            outcome.record = static_cast<std::uint32_t>(number);
        }
        return true;
    }
    return false;
}

} // namespace tf
