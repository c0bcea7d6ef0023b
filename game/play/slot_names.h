#pragma once
// The names of the ten save slots as the load and save pages show them: "data\save\saves.dat"
// ("data\save\savesm.dat" in a network game), exactly 10 records of 120 bytes, each a
// NUL-terminated name. Slot 9 is the autosave slot.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

class SlotNames {
public:
    static constexpr int kSlots = 10;
    static constexpr size_t kRecordSize = 120;
    static constexpr size_t kFileSize = kSlots * kRecordSize;
    static constexpr uint16_t kDefaultText = 202;
    static constexpr uint16_t kAutosaveText = 203;

    static const char* FileName(bool network);

    // Whole records of the file; the rest (all of them for a missing or empty file) get
    // the default names. Every record ends in a NUL at byte 119.
    void Read(const std::string& gamePath);
    // The whole 1,200 bytes through a temporary file and a rename.
    bool Write(const std::string& gamePath) const;
    void SetDefaults(int from = 0);
    // At most 119 characters are kept.
    void Set(int slot, const char* name);
    const char* Get(int slot) const;
    const uint8_t* Bytes() const { return records_[0].data(); }

private:
    std::array<std::array<uint8_t, kRecordSize>, kSlots> records_{};
};

// Formats a slot-name template with three numbers: only integer conversions (%d, %i, %u, with an
// optional 0 flag and a width of 1 or 2) take them, "%%" is a percent sign, anything else is
// copied as it stands; the result stops at the limit.
std::string FormatSlotName(const char* format, const int32_t numbers[3], size_t limit);
