/*
 * Keeps the unit types and carry animations in static tables and copies them to and from one flat
 * byte image, carry block first, type block second. Load and Save only move that image through a
 * file, while ReadBytes and WriteBytes do the copying. ReadBytes also corrects values after the
 * copy.
 */
#include "world/units/unit_types.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "sys/sys_file.h"

Animation UnitTypes::carry_[UnitTypes::kCarryAnimations];
UnitType UnitTypes::types_[UnitTypes::kTypes];
uint16_t SineTable::table_[SineTable::kEntries] = {};

void UnitType::Reset()
{
    // The raw clear covers the nested members too, so their own Reset calls must follow it.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    for (Animation& a : animations) a.Reset();
    sounds.Reset();
}

void UnitTypes::StaticInit()
{
    for (UnitType& t : types_) t.Reset();
}

void UnitTypes::StaticInitCarry()
{
    for (Animation& a : carry_) a.Reset();
}

int UnitTypes::ReadBytes(const uint8_t* data, size_t size)
{
    // A short image overwrites only the leading bytes; the rest of the tables keeps its earlier
    // contents.
    std::memcpy(static_cast<void*>(carry_), data, size < kCarryBlock ? size : kCarryBlock);
    if (size > kCarryBlock) {
        size_t typeBytes = size - kCarryBlock;
        if (typeBytes > kTypeBlock) typeBytes = kTypeBlock;
        std::memcpy(static_cast<void*>(types_), data + kCarryBlock, typeBytes);
    }
    for (Animation& a : carry_) a.ClampFrameCount();
    for (UnitType& t : types_) {
        for (Animation& a : t.animations) a.ClampFrameCount();
        // New persons start with this and healing divides by it.
        if (t.hitPoints == 0) t.hitPoints = 1;
    }
    return size >= kFileSize ? 1 : 0;
}

void UnitTypes::WriteBytes(uint8_t* out)
{
    std::memcpy(out, static_cast<const void*>(carry_), kCarryBlock);
    std::memcpy(out + kCarryBlock, static_cast<const void*>(types_), kTypeBlock);
}

void SineTable::Build()
{
    const double pi = 3.14159265358979323846;
    // For i from 0 to 63 the sine is never negative, so the unsigned cast holds: 16 gives 6.36,
    // stored as 6, and 32 gives 9.
    for (int i = 0; i < kEntries; ++i) table_[i] = uint16_t(std::sin(i * pi / 64) * 9);
}

int UnitTypes::Load(SYS_FILE& file)
{
    std::vector<uint8_t> bytes(kFileSize);
    file.Read(bytes.data(), uint32_t(bytes.size()));
    return ReadBytes(bytes.data(), file.LastReadCount());
}

int UnitTypes::Save(SYS_FILE& file)
{
    std::vector<uint8_t> bytes(kFileSize);
    WriteBytes(bytes.data());
    return file.Write(bytes.data(), uint32_t(bytes.size())) ? 1 : 0;
}
