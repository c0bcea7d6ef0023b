#pragma once
// The open transport requests of all players, up to 3000: deliveries between houses, units
// wanted by houses, wares wanted at spots and food wanted by units.

#include <cstdint>

#include "world/core/object_pool.h"
#include "world/houses/transport_job.h"

class ByteReader;
class ByteWriter;

// One entry of the oldest-jobs list handed to idle carriers.
struct CarrierJobEntry {
    uint16_t job = kNoJob;
    uint16_t age = 0;
    uint8_t x = 0;  // the entrance of the job's source house
    uint8_t y = 0;
};

class TransportJobPool {
public:
    static constexpr uint32_t kCapacity = 3000;
    static constexpr int kUnitTypes = 41;

    bool Init(uint32_t capacity = kCapacity);
    void FreeAll();

    // Null for an id at or past the capacity.
    TransportJob* Get(uint16_t id);
    TransportJob* GetUsed(uint16_t id);

    // Every Add returns kNoJob when the pool is full, and then has changed nothing.
    uint16_t AddHouseJob(uint16_t source, uint16_t destination);
    uint16_t AddDelivery(uint16_t source, uint16_t destination, uint8_t ware);
    uint16_t AddDemand(uint16_t house, uint8_t unitType);
    uint16_t AddGroundItem(uint8_t x, uint8_t y, uint8_t owner, uint8_t ware);
    uint16_t AddUnitSupply(uint16_t unit);
    // Returns kNoJob for the caller's id.
    uint16_t Remove(uint16_t id);

    int MatchOffer(uint16_t house, uint8_t ware);
    uint32_t OldestJobs(uint32_t n, uint8_t player, CarrierJobEntry* out);
    int OldestDemands(uint8_t player, const uint16_t available[kUnitTypes], uint16_t out[kUnitTypes]);
    uint16_t OldestJobOfHouse(uint16_t house);

    void CancelForHouse(uint16_t id, uint16_t house);
    // Every job that refers to the house, as a destroyed house needs.
    void CancelAllForHouse(uint16_t house);
    void CancelForUnit(uint16_t unit);
    void Reopen(uint16_t id);

    void Save(ByteWriter& out) const;
    bool Load(ByteReader& in);

    const ObjectPool& pool() const { return pool_; }

private:
    uint16_t NewJob();
    // A new job holding the given fields; kNoJob when the pool is full.
    uint16_t NewJobFrom(const TransportJob& fields);
    void CarrierDrops(uint16_t id, const TransportJob& j);
    bool MatchTarget(const TransportJob& j, uint8_t* x, uint8_t* y) const;

    ObjectPool pool_;
};

extern TransportJobPool* g_transportJobPool;
