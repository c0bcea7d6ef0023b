/*
 * Keeps the save-slot names in fixed records that are read and written as one block, and builds
 * names from templates. Read takes what the file holds and lets SetDefaults fill the remaining
 * slots, so each slot has a record afterwards even when the file is missing or short. Set and Get
 * check the slot number themselves.
 */
#include "game/play/slot_names.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>
#include <vector>

#include "game/resources/gui_resources.h"
#include "platform/os/path.h"
#include "platform/os/temp_file.h"

namespace {

bool ReadFile(const std::string& disk, std::vector<uint8_t>& bytes)
{
    const int fd = open(disk.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    uint8_t buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0 && bytes.size() < SlotNames::kFileSize)
        bytes.insert(bytes.end(), buffer, buffer + n);
    close(fd);
    // A read can bring up to 4096 bytes, more than the whole table, so the surplus is cut here.
    // Read relies on this to stay within its ten records.
    if (bytes.size() > SlotNames::kFileSize) bytes.resize(SlotNames::kFileSize);
    return n >= 0;
}

}  // namespace

const char* SlotNames::FileName(bool network)
{
    return network ? "data\\save\\savesm.dat" : "data\\save\\saves.dat";
}

void SlotNames::SetDefaults(int from)
{
    for (int i = std::max(from, 0); i < kSlots; ++i) Set(i, Gui::Text(i == kSlots - 1 ? kAutosaveText : kDefaultText));
}

void SlotNames::Set(int slot, const char* name)
{
    if (slot < 0 || slot >= kSlots) return;
    std::array<uint8_t, kRecordSize>& r = records_[size_t(slot)];
    // Clearing first supplies the terminating NUL and leaves nothing of a longer old name in the
    // file. The name must therefore not be the pointer Get returned for the same slot.
    r.fill(0);
    if (name) std::memcpy(r.data(), name, std::min(std::strlen(name), kRecordSize - 1));
}

const char* SlotNames::Get(int slot) const
{
    if (slot < 0 || slot >= kSlots) return "";
    return reinterpret_cast<const char*>(records_[size_t(slot)].data());
}

void SlotNames::Read(const std::string& gamePath)
{
    std::vector<uint8_t> bytes;
    ReadFile(os::ResolvePath(gamePath), bytes);
    // A partial record at the end is dropped: 250 bytes give two names, and slots 2 to 9 get
    // defaults.
    const int whole = int(bytes.size() / kRecordSize);
    for (int i = 0; i < whole; ++i) {
        std::memcpy(records_[size_t(i)].data(), bytes.data() + size_t(i) * kRecordSize, kRecordSize);
        records_[size_t(i)][kRecordSize - 1] = 0;
    }
    SetDefaults(whole);
}

bool SlotNames::Write(const std::string& gamePath) const
{
    std::string error;
    return os::ReplaceFile(os::ResolvePath(gamePath), Bytes(), kFileSize, error);
}

std::string FormatSlotName(const char* format, const int32_t numbers[3], size_t limit)
{
    std::string out;
    int used = 0;
    for (const char* p = format ? format : ""; *p && out.size() < limit; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        if (p[1] == '%') {
            out += '%';
            ++p;
            continue;
        }
        const char* q = p + 1;
        const bool zero = *q == '0';
        if (zero) ++q;
        int width = 0;
        if (*q == '1' || *q == '2') width = *q++ - '0';
        // Anything unsupported, or a fourth number, leaves the percent sign as plain text, and the
        // loop then copies the characters after it one by one.
        if ((*q != 'd' && *q != 'i' && *q != 'u') || used >= 3) {
            out += *p;
            continue;
        }
        char text[32];
        const int32_t v = numbers[used++];
        // The width is a minimum: "%02d" turns 7 into "07" but leaves 123 whole.
        if (*q == 'u') std::snprintf(text, sizeof text, zero ? "%0*u" : "%*u", width, unsigned(v));
        else std::snprintf(text, sizeof text, zero ? "%0*d" : "%*d", width, int(v));
        out += text;
        // Moves to the conversion letter; the loop's own step then passes it.
        p = q;
    }
    // The loop checks the limit only before each step, so a number of several digits can overshoot
    // it.
    if (out.size() > limit) out.resize(limit);
    return out;
}
