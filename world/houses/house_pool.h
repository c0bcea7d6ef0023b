#pragma once
// Every building of the world, up to 500: created as a site or finished at once, run
// through its states every tenth tick, asked where wares should go, and destroyed with
// everything that refers to it. Construction images live beside the pool, by house id.

#include <cstdint>
#include <memory>
#include <vector>

#include "sys/sys_bitmap.h"
#include "world/houses/house.h"
#include "world/core/object_pool.h"

class ByteReader;
class ByteWriter;

class HousePool {
public:
    static constexpr uint32_t kCapacity = 500;
    static constexpr uint16_t kWaitMessagePeriod = 241;
    static constexpr int kDestinationSlots = 5;
    static constexpr int kMaxSitesConsidered = 3;
    static constexpr uint32_t kRouteLimit = 65533;

    HousePool() = default;
    ~HousePool() { FreeAll(); }
    HousePool(const HousePool&) = delete;
    HousePool& operator=(const HousePool&) = delete;

    bool Init(uint32_t capacity = kCapacity);
    void FreeAll();

    // Null for an id at or past the capacity (free records included).
    House* Get(uint16_t id);
    // A used house, or null: for ids that come from records, the map or a save.
    House* GetUsed(uint16_t id);
    int IsOwnedBy(uint16_t id, uint8_t player);

    uint16_t Alloc(uint8_t x, uint8_t y, uint8_t type, uint8_t owner);
    uint16_t PlaceHouse(uint8_t x, uint8_t y, uint8_t type, uint8_t owner);
    // Returns kNoHouse for the caller's id.
    uint16_t Release(uint16_t id);
    void Destroy(uint16_t id);

    void Tick();
    void TickSounds();
    int OfferOutput(uint16_t id);
    uint16_t FindDestination(uint16_t source, uint8_t ware);
    uint16_t NearestWorkSite(uint8_t player, uint8_t x, uint8_t y);
    uint16_t NearestInn(uint8_t x, uint8_t y, uint8_t player);
    void ClearTowerTarget(uint16_t unit);
    // The player's first finished school with gold in stock and no training puts the type first.
    void TrainFirstEligible(uint8_t player, uint8_t unitType);

    // The construction image of a state-1 site; null when it has none.
    SYS_BITMAP* SiteImage(uint16_t id);
    // A blank image for the site (pixels zeroed), replacing any it had.
    SYS_BITMAP* CreateSiteImage(uint16_t id, int width, int height, int32_t xOffset, int32_t yOffset);
    void FreeSiteImage(uint16_t id);

    void Save(ByteWriter& out) const;
    // A save that does not fit leaves an empty pool of the same capacity.
    bool Load(ByteReader& in);

    const ObjectPool& pool() const { return pool_; }
    uint32_t siteImageCount() const;

private:
    void SetFootprintTiles(const House& h);
    bool FootprintHasUnit(uint8_t x, uint8_t y, uint8_t type) const;
    void FileWorkerDemand(House& h);
    void TellComputerOwner(const House& h);
    void TickHouse(uint16_t id, House& h);
    void TickWorking(uint16_t id, House& h);
    void OfferAllOutput(uint16_t id);
    void TickAnimation(House& h);
    void TickAnimalSounds(const House& h);
    void ReleaseUnitsOf(uint16_t id);
    void PutUnitsOutside(House& h);
    void RemoveFinished(uint16_t id, House& h);
    void RemoveSite(uint16_t id, House& h);
    bool Reachable(const House& from, const House& to);
    void FreeAllImages();

    ObjectPool pool_;
    std::vector<std::unique_ptr<SYS_BITMAP>> images_;
};

extern HousePool* g_housePool;
