/*
 * Holds the inventories of the storehouses and offers their wares for transport. Each ware has a
 * stock word and a flags word, and the flags word joins the accept bit with the count of reserved
 * pieces, so changes to one must keep the other. OfferWares compares stock with reservations and
 * turns what is free into transport jobs through the house and job pools.
 */
#include "world/houses/store_pool.h"

#include "sys/byte_io.h"
#include "world/houses/house_pool.h"
#include "world/houses/transport_job_pool.h"

StorePool* g_storePool = nullptr;

namespace {

bool StoreIsUsed(const uint8_t* record) { return reinterpret_cast<const Store*>(record)->IsUsed(); }
void ClearStore(uint8_t* record) { reinterpret_cast<Store*>(record)->house = kNoStore; }

}  // namespace

// ---- Store ---------------------------------------------------------------------------------

void Store::Reset(uint16_t houseId, uint8_t ownerId)
{
    // Writing the house id is what makes the record count as used.
    house = houseId;
    owner = ownerId;
    std::memset(stock_, 0, sizeof stock_);
    for (uint8_t w = 0; w < kWares; ++w) SetWord(flags_, w, kAccepts);
}

void Store::AddWares(uint8_t ware, uint32_t amount)
{
    if (ware >= kWares) return;
    // Added in 32 bits so the overflow shows: 65530 + 10 gives 65540, which is stored as 65535.
    const uint32_t v = Word(stock_, ware) + amount;
    SetWord(stock_, ware, uint16_t(v > 0xFFFF ? 0xFFFF : v));
}

int Store::TakeWare(uint8_t ware)
{
    if (ware >= kWares || Word(stock_, ware) == 0) return 0;
    SetWord(stock_, ware, uint16_t(Word(stock_, ware) - 1));
    return 1;
}

void Store::ReserveIn(uint8_t ware)
{
    if (ware >= kWares) return;
    const uint16_t f = Word(flags_, ware);
    // The count must not run into the accept bit.
    if ((f & kReservedMask) < kReservedMask) SetWord(flags_, ware, uint16_t(f + 1));
}

void Store::UnreserveIn(uint8_t ware)
{
    if (ware >= kWares) return;
    const uint16_t f = Word(flags_, ware);
    // Tests the count without the accept bit. Taking 1 from 0x8000 would give 0x7FFF, an
    // unaccepted ware with the largest reservation.
    if ((f & kReservedMask) > 0) SetWord(flags_, ware, uint16_t(f - 1));
}

void Store::ToggleAccept(uint8_t ware)
{
    if (ware < kWares) SetWord(flags_, ware, uint16_t(Word(flags_, ware) ^ kAccepts));
}

void Store::SetAccept(uint8_t ware, bool on)
{
    if (ware >= kWares) return;
    const uint16_t f = Word(flags_, ware);
    // Reservations survive both ways: 0x8003 switched off becomes 0x0003.
    SetWord(flags_, ware, uint16_t(on ? (f | kAccepts) : (f & kReservedMask)));
}

// ---- StorePool -----------------------------------------------------------------------------

bool StorePool::Init(uint32_t capacity)
{
    return pool_.Init(capacity, sizeof(Store), StoreIsUsed, ClearStore);
}

void StorePool::FreeAll() { pool_.Free(); }

Store* StorePool::Get(uint16_t id) { return PoolRecord<Store>(pool_, id); }

Store* StorePool::GetUsed(uint16_t id)
{
    Store* s = Get(id);
    return s && s->IsUsed() ? s : nullptr;
}

// Makes a store for a house in use, copying its owner; returns kNoStore if the house or a free
// slot is lacking. The house record isn't changed here.
uint16_t StorePool::Create(uint16_t house)
{
    const House* h = g_housePool ? g_housePool->GetUsed(house) : nullptr;
    if (!h) return kNoStore;
    const uint32_t slot = pool_.Alloc();
    if (slot == ObjectPool::kNone || slot >= kNoStore) return kNoStore;
    Get(uint16_t(slot))->Reset(house, h->owner);
    return uint16_t(slot);
}

uint16_t StorePool::Remove(uint16_t id)
{
    if (GetUsed(id)) pool_.Release(id);
    // Returned in each case, so the caller can assign it to its own id.
    return kNoStore;
}

// Goes through the wares from 0 up, with at most one offer for each, until the round's limit is
// reached. Lower ware numbers therefore come first. Returns 1 if at least one offer was made, not
// their number.
int StorePool::OfferWares(uint16_t id)
{
    Store* s = GetUsed(id);
    if (!s || !g_housePool || !g_transportJobPool) return 0;
    const uint16_t house = s->house;
    if (!g_housePool->GetUsed(house)) return 0;
    int offers = 0;
    for (uint8_t w = 0; w < Store::kWares && offers < kMaxOffersPerRound; ++w) {
        const uint16_t reserved = s->Reserved(w);
        // Skips wares with no unreserved piece, such as stock 5 with 5 reserved, and those that
        // have reached the reservation limit.
        if (reserved >= s->Stock(w) || reserved >= kMaxReservedPerWare) continue;
        // A job already waiting for this ware is served first; only without one is a new
        // destination sought.
        if (g_transportJobPool->MatchOffer(house, w)) {
            ++offers;
            continue;
        }
        const uint16_t destination = g_housePool->FindDestination(house, w);
        if (destination != kNoHouse && g_transportJobPool->AddDelivery(house, destination, w) != kNoJob) ++offers;
    }
    return offers > 0 ? 1 : 0;
}

void StorePool::AddWareToNth(uint8_t player, uint8_t ware, uint32_t amount, uint32_t n)
{
    // n counts from 1 in slot order among the player's stores. With fewer than n stores nothing is
    // added.
    if (ware >= Store::kWares || n == 0) return;
    uint32_t seen = 0;
    for (uint32_t i = 0; i <= pool_.highestUsed() && i < pool_.capacity(); ++i) {
        Store* s = GetUsed(uint16_t(i));
        if (!s || s->owner != player) continue;
        if (++seen == n) {
            s->AddWares(ware, amount);
            return;
        }
    }
}

void StorePool::Save(ByteWriter& out) const { pool_.Save(out); }

bool StorePool::Load(ByteReader& in)
{
    if (!pool_.Load(in)) return false;
    // Sets the same record functions as Init, once the pool has loaded.
    pool_.SetFunctions(StoreIsUsed, ClearStore);
    return true;
}
