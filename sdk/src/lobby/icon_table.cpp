/*
 * Parses the icon records into a list and resolves a name, a set of flags or a score to an icon
 * value. Replace discards the old list first, and lookups on an empty table fall back to kNoIcon.
 */
#include "sdk/src/lobby/icon_table.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "sdk/src/lobby/payload_reader.h"

void CIconTable::Replace(uint32_t count, const uint8_t* records, size_t length)
{
    records_.clear();
    // A count of 3 with 100 bytes gives min(3, 100 / 48) = 2 records; the 4 spare bytes are
    // ignored.
    const size_t fit = std::min<size_t>(count, length / kRecordBytes);
    CPayloadReader in(records, fit * kRecordBytes);
    for (size_t i = 0; i < fit; ++i) {
        Record r;
        r.mask = in.U32();
        CopyField(r.name, in.Field(sizeof r.name));
        r.value = in.U32();
        records_.push_back(r);
    }
    present_ = true;
}

void CIconTable::Clear()
{
    records_.clear();
    present_ = false;
}

uint32_t CIconTable::Lookup(const char* name, uint32_t flags) const
{
    uint32_t value = kNoIcon;
    for (const Record& r : records_) {
        if (name && strcasecmp(name, r.name) == 0) value = r.value;
        // All mask bits must be set: mask 6 matches flags 7 but not 2. A zero mask would match
        // everything, so it is skipped.
        if (r.mask != 0 && (flags & r.mask) == r.mask) value = r.value;
    }
    return value;
}

uint32_t CIconTable::RankBase() const
{
    for (const Record& r : records_)
        if (std::strcmp(r.name, "OVX1") == 0) return r.value;
    return kNoIcon;
}

// A score of 130 adds 2; from 550 on the addition stays at 11.
uint32_t CIconTable::RankIndex(uint32_t score) const { return RankBase() + std::min<uint32_t>(score / 50, 11); }
