#pragma once
// The inventory of one storehouse. Saved raw with the world, so its layout is a file format.

#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr uint16_t kNoStore = 0xFFFF;

#pragma pack(push, 1)
struct Store {
    static constexpr int kWares = 28;
    static constexpr uint16_t kAccepts = 0x8000;
    static constexpr uint16_t kReservedMask = 0x7FFF;

    uint16_t house;  // 0xFFFF = free record
    uint8_t owner;

    bool IsUsed() const { return house != kNoStore; }

    // Counts stop at their largest value rather than wrap to nothing.
    uint16_t Stock(uint8_t ware) const { return ware < kWares ? Word(stock_, ware) : 0; }
    uint16_t Reserved(uint8_t ware) const
    {
        return ware < kWares ? uint16_t(Word(flags_, ware) & kReservedMask) : 0;
    }
    bool Accepts(uint8_t ware) const { return ware < kWares && (Word(flags_, ware) & kAccepts) != 0; }

    void AddWare(uint8_t ware) { AddWares(ware, 1); }
    void AddWares(uint8_t ware, uint32_t amount);
    int TakeWare(uint8_t ware);
    void ReserveIn(uint8_t ware);
    void UnreserveIn(uint8_t ware);
    void ToggleAccept(uint8_t ware);
    void SetAccept(uint8_t ware, bool on);
    // A new store: every ware accepted, none held or reserved.
    void Reset(uint16_t houseId, uint8_t ownerId);

    static uint16_t Word(const uint8_t* array, uint8_t i)
    {
        uint16_t v;
        std::memcpy(&v, array + 2 * i, 2);
        return v;
    }
    static void SetWord(uint8_t* array, uint8_t i, uint16_t v) { std::memcpy(array + 2 * i, &v, 2); }

    // Little-endian 16-bit words, kept as bytes so that no word is read unaligned.
    uint8_t stock_[2 * kWares];
    uint8_t flags_[2 * kWares];  // bit 15 accepted, bits 0..14 reserved for pickup
};
#pragma pack(pop)

static_assert(sizeof(Store) == 115);
static_assert(offsetof(Store, owner) == 2);
static_assert(offsetof(Store, stock_) == 3);
static_assert(offsetof(Store, flags_) == 59);
