/*
 * Lays out the unit type record byte for byte and gives bounded access to the tables built from
 * it. The record is packed, so whole tables can be copied as raw bytes. UnitTypes hands out
 * pointers into its static tables, const through Get and Carry, writable through Edit and
 * EditCarry, and null for a type, ware or record out of range. SineTable stands apart: its entries
 * stay zero until Build has run.
 */
#pragma once
// The 41 unit types, the carry animations of carriers and the bob sine table.

#include <cstddef>
#include <cstdint>

#include "world/map/animation.h"
#include "world/houses/house_sound_map.h"

class SYS_FILE;

#pragma pack(push, 1)
struct UnitType {
    static constexpr int kActions = 14;
    static constexpr int kFacings = 8;

    uint16_t hitPoints;
    uint16_t attack;
    uint16_t attackVsMounted;
    uint16_t reserved6;
    uint16_t defence;
    uint16_t speed;
    uint16_t stormSpeed;
    uint16_t sight;
    uint8_t animalKind;
    uint8_t hitFrame;
    uint8_t reserved18[4];
    Animation animations[kActions * kFacings];  // action x 8 + facing
    HouseSoundMap sounds;

    UnitType() { Reset(); }
    void Reset();
    const Animation& Anim(uint32_t action, uint32_t facing) const
    {
        // Both indices wrap rather than fail: action 15 with facing 9 reads action 1, facing 1,
        // which is entry 9.
        return animations[(action % kActions) * kFacings + (facing & 7)];
    }
};
#pragma pack(pop)

// Records are copied as raw bytes, so a moved field would misread stored data. The offsets leave
// (7862 - 22) / 112 = 70 bytes for each animation.
static_assert(sizeof(UnitType) == 7898);
static_assert(offsetof(UnitType, defence) == 8);
static_assert(offsetof(UnitType, sight) == 14);
static_assert(offsetof(UnitType, animalKind) == 16);
static_assert(offsetof(UnitType, hitFrame) == 17);
static_assert(offsetof(UnitType, animations) == 22);
static_assert(offsetof(UnitType, sounds) == 7862);

namespace UnitKind {
constexpr uint8_t kCarrier = 0;
constexpr uint8_t kWoodcutter = 1;
constexpr uint8_t kFieldWorker = 4;
constexpr uint8_t kFisher = 8;
constexpr uint8_t kBuilder = 9;
constexpr uint8_t kStoneCutter = 10;
constexpr uint8_t kRecruit = 13;
constexpr uint8_t kFirstSoldier = 14;
constexpr uint8_t kFirstAnimal = 30;
constexpr uint8_t kFish = 31;
constexpr int kTypes = 41;
}  // namespace UnitKind

class UnitTypes {
public:
    static constexpr int kTypes = UnitKind::kTypes;
    static constexpr int kCarryAnimations = 224;  // ware x 8 + facing
    static constexpr size_t kCarryBlock = kCarryAnimations * sizeof(Animation);
    static constexpr size_t kTypeBlock = kTypes * sizeof(UnitType);
    // With 70-byte animations this is 224 x 70 + 41 x 7898 = 339498 bytes.
    static constexpr size_t kFileSize = kCarryBlock + kTypeBlock;

    static void StaticInit();
    static void StaticInitCarry();
    static int Load(SYS_FILE& file);
    static int Save(SYS_FILE& file);
    static int ReadBytes(const uint8_t* data, size_t size);
    static void WriteBytes(uint8_t* out);  // kFileSize bytes

    static const UnitType* Get(uint32_t type) { return type < kTypes ? &types_[type] : nullptr; }
    static UnitType* Edit(uint32_t type) { return type < kTypes ? &types_[type] : nullptr; }
    static const Animation* Carry(uint32_t ware, uint32_t facing)
    {
        // 28 wares of 8 facings fill the 224 records; ware 27 with facing 7 is the last, 223.
        return ware < 28 ? &carry_[ware * 8 + (facing & 7)] : nullptr;
    }
    static Animation* EditCarry(uint32_t record) { return record < kCarryAnimations ? &carry_[record] : nullptr; }

private:
    static Animation carry_[kCarryAnimations];
    static UnitType types_[kTypes];
};

// Sideways bob of units that swap places: trunc(sin(i pi / 64) x 9).
class SineTable {
public:
    static constexpr int kEntries = 64;
    static void Build();
    static uint16_t At(uint32_t i) { return table_[i & 63]; }

private:
    static uint16_t table_[kEntries];
};
