/*
 * Keeps the houses of all players, from allocation as a site through work and trade in wares to
 * destruction, and answers searches among them. Records sit in an object pool, and the growing
 * site pictures in an array with the same index. Tick drives finished houses by state; a house
 * with output to spare passes through OfferOutput and FindDestination to become a transport job.
 * Counters of ordered and offered wares reserve what is under way, so they must rise and fall in
 * pairs. Destroy first detaches units, jobs and tiles, and gives the record back last.
 */
#include "world/players/ai.h"
#include "world/houses/house_pool.h"

#include <algorithm>

#include "sys/byte_io.h"
#include "world/core/distance.h"
#include "world/core/game_random.h"
#include "world/session/game_session.h"
#include "world/houses/house_types.h"
#include "world/players/player_stats.h"
#include "world/houses/unit_houses.h"
#include "world/map/map_cursor.h"
#include "world/units/group_pool.h"
#include "world/units/route_pool.h"
#include "world/houses/store_pool.h"
#include "world/map/terrain_editor.h"
#include "world/map/terrain_map.h"
#include "world/houses/transport_job_pool.h"
#include "world/units/unit_pool.h"

HousePool* g_housePool = nullptr;

namespace {

constexpr uint16_t kTextNotOccupied = 295;
constexpr uint8_t kHouseMessageKind = 1;
constexpr uint8_t kSoundDestroyed = 70;
// Larger than a real score, so the first candidate found replaces it.
constexpr uint32_t kNoScore = 0xFFFFFFFF;
// The bases below set the order of preference in FindDestination, where the lowest score wins and
// distance is added on top. Stores come so far behind that they take just what no other house in
// the list can receive.
constexpr uint32_t kStoreBase = 50000;
constexpr uint32_t kBarracksBase = 40;
// Each ware a house already holds or has ordered costs it as much as 20 units of distance, which
// spreads wares over houses of the same kind.
constexpr uint32_t kBandWidth = 20;
constexpr uint8_t kMaxBarracksStock = 200;
constexpr uint8_t kIdleAnimation = 7;

// Wares a computer player's new store refuses.
constexpr uint8_t kComputerRefused[8] = {0, 3, 4, 1, 5, 9, 11, 14};

// The pool calls these with raw records and knows nothing of House, so they rely on the type being
// the first byte of the record.
bool HouseIsUsed(const uint8_t* record) { return record[0] != kFreeHouseType; }
void ClearHouse(uint8_t* record) { record[0] = kFreeHouseType; }

// The index serves as the number of the building phase too: material 0 pays for phase 0 and
// material 1 for phase 1, in buildCost as in the site's counters. Other wares give -1.
int MaterialIndex(uint8_t ware)
{
    if (ware == kMaterialWare[0]) return 0;
    if (ware == kMaterialWare[1]) return 1;
    return -1;
}

// Holds a byte counter at its ends instead of letting it wrap: 255 plus 1 stays 255, and 0 minus 1
// stays 0.
void Saturating(uint8_t& counter, int delta)
{
    int v = counter + delta;
    counter = uint8_t(std::clamp(v, 0, 255));
}

// The one margin is used for both the left and the top edge. With x 10, left 4 and size 11 the
// rectangle runs from 6 to 17.
SYS_RECT RectAround(uint8_t x, uint8_t y, int left, int size)
{
    SYS_RECT r;
    r.left = x - left;
    r.top = y - left;
    r.right = r.left + size;
    r.bottom = r.top + size;
    return r;
}

// True only when the player is marked as a computer and its ai object exists, so a marked player
// without one counts as human here.
bool IsComputer(uint8_t owner)
{
    return g_session && owner < kMaxPlayers && g_session->player(owner).computer &&
           g_session->ai[owner] != nullptr;
}

uint8_t LocalPlayer() { return g_session ? g_session->localPlayer() : 0; }

void PlaySoundAt(uint8_t sound, uint8_t x, uint8_t y)
{
    if (g_session) g_session->PlaySoundAtTile(sound, x, y);
}

Tile* MapTile(int x, int y)
{
    if (!g_terrainMap || !g_terrainMap->Tiles()) return nullptr;
    // The range is tested on the full integers, before the cast to a byte could turn 256 into 0
    // and pick a tile at the opposite edge.
    if (x < 0 || y < 0 || uint32_t(x) >= g_terrainMap->Width() || uint32_t(y) >= g_terrainMap->Height())
        return nullptr;
    return g_terrainMap->Tile(uint8_t(x), uint8_t(y));
}

// The tile under footprint cell (cx, cy) of a house anchored at (x, y); null off the map.
Tile* FootprintTile(uint8_t x, uint8_t y, int cx, int cy)
{
    return MapTile(uint8_t(x - Footprint::kAnchor + cx), uint8_t(y - Footprint::kAnchor + cy));
}

// Calls fn for the footprint cells that the house itself covers. Cells without a tile are skipped
// silently, so a result gathered through fn says nothing about them.
template <typename Fn>
void ForEachHouseCell(uint8_t x, uint8_t y, const HouseType& t, Fn fn)
{
    for (int cy = 0; cy < Footprint::kSize; ++cy) {
        for (int cx = 0; cx < Footprint::kSize; ++cx) {
            if (!(t.Cell(cx, cy) & Footprint::kHouse)) continue;
            if (Tile* tile = FootprintTile(x, y, cx, cy)) fn(*tile);
        }
    }
}

}  // namespace

// ---- House ---------------------------------------------------------------------------------

void House::GetEntrance(uint8_t* outX, uint8_t* outY) const
{
    // The entrance lies one tile below the plan point: both use the type's entrance offset, and
    // this one adds 1 to y. Routes and delivery distances are measured from here.
    const HouseType* t = HouseTypes::Get(type);
    *outX = uint8_t(x + (t ? t->entranceX : 0));
    *outY = uint8_t(y + (t ? t->entranceY : 0) + 1);
}

void House::PlanPoint(uint8_t* outX, uint8_t* outY) const
{
    const HouseType* t = HouseTypes::Get(type);
    *outX = uint8_t(x + (t ? t->entranceX : 0));
    *outY = uint8_t(y + (t ? t->entranceY : 0));
}

int House::IsAtPlanPoint(uint8_t px, uint8_t py) const
{
    uint8_t ax, ay;
    PlanPoint(&ax, &ay);
    return ax == px && ay == py;
}

// Starts the life of a finished house with empty stocks and no orders or offers. It leaves
// typeArea to InitTypeArea, and callers that want a rest time must set the timer afterwards.
void House::SetCompletedState(uint8_t newState)
{
    state = newState;
    std::memset(&wares, 0, sizeof wares);
    timer = 0;
    reserved31 = 0;
    // The value 0xFFFF marks an empty chain of units; a zero would name unit 0 as its head.
    queue = 0xFFFF;
    occupants = 0xFFFF;
    reserved40 = 0;
    repair = 0;
    acceptsDeliveries = 1;
    // A house that does not wait counts as occupied from the start, even if its type has no
    // worker. TickSounds needs this flag before it runs the idle animation.
    workerInside = newState == HouseState::kWaitingForWorker ? 0 : 1;
}

// Writes x and y in turn, so out needs room for 2 * max bytes. The result counts positions, not
// bytes, and may be less than the type offers because blocked tiles are left out.
int House::AttackPositions(uint8_t* out, int max) const
{
    const HouseType* t = HouseTypes::Get(type);
    int count = 0;
    if (!t) return 0;
    for (int cy = 0; cy < Footprint::kSize; ++cy) {
        for (int cx = 0; cx < Footprint::kSize; ++cx) {
            if (count >= max) return count;
            if (!(t->Cell(cx, cy) & Footprint::kStandSpot)) continue;
            // Cells past the map's edge are no position; coordinates do not wrap around.
            const int tx = x - Footprint::kAnchor + cx;
            const int ty = y - Footprint::kAnchor + cy;
            const Tile* tile = MapTile(tx, ty);
            if (!tile || !tile->IsWalkable()) continue;
            out[2 * count] = uint8_t(tx);
            out[2 * count + 1] = uint8_t(ty);
            ++count;
        }
    }
    return count;
}

// Reads the alliance as the given player has set it towards the owner, so the answer can differ
// when the two are swapped. Unknown players and the owner count as not hostile.
int House::IsHostileTo(uint8_t player) const
{
    if (!g_session || player >= kMaxPlayers || owner >= kMaxPlayers || owner == player) return 0;
    return g_session->player(player).allied[owner] == 0;
}

void House::ToggleRepair()
{
    if (!IsFinished()) return;
    repair = repair ? 0 : 1;
    // Switching repair off lets the builders go at once; switching it on sends nobody from here.
    if (!repair && g_unitPool) g_unitPool->ReleaseBuilders(id);
}

void House::MessageNotOccupied() const
{
    if (g_session) g_session->ShowMessage(owner, kTextNotOccupied, kHouseMessageKind, x, y);
}

// Sets the part of the record whose meaning depends on the type. It is zeroed first, and the cases
// below add the values for which zero would mean something else. For a storehouse it also creates
// the store, so it must run once per house.
void House::InitTypeArea()
{
    std::memset(typeArea, 0, sizeof typeArea);
    switch (type) {
    case HouseKind::kStorehouse: {
        const uint16_t store = g_storePool ? g_storePool->Create(id) : kNoStore;
        SetU16At(kTypeAreaStart, store);
        Store* s = g_storePool ? g_storePool->GetUsed(store) : nullptr;
        if (s && IsComputer(owner)) {
            for (uint8_t w : kComputerRefused) s->ToggleAccept(w);
        }
        break;
    }
    case HouseKind::kSchool:
        std::memset(typeArea + 2, 255, 5);
        break;
    case HouseKind::kTower:
        // No target: zero would be a valid unit number.
        SetU16At(kTypeAreaStart, 0xFFFF);
        break;
    case HouseKind::kInn:
        // Covers the first 12 bytes and no more, so the guest count that NearestInn reads at
        // offset 18 starts at zero.
        std::memset(typeArea, 0xFF, 12);
        break;
    default:
        break;  // the zeroed area is the start of every other type
    }
}

// The store must name this house in return. That check keeps an outdated or damaged store number
// from giving access to the store of another house.
Store* House::GetStore() const
{
    if (type != HouseKind::kStorehouse || !IsFinished() || !g_storePool) return nullptr;
    Store* s = g_storePool->GetUsed(StoreId());
    return s && s->house == id ? s : nullptr;
}

uint8_t House::WeaponStock(uint8_t ware) const
{
    if (type != HouseKind::kBarracks || ware < kFirstWeapon || ware > kLastWeapon) return 0;
    // One byte per weapon from the start of the type area: with weapons numbered from 16, ware 18
    // is found at offset 2.
    return U8At(kTypeAreaStart + (ware - kFirstWeapon));
}

// Does nothing unless this is a tower aiming at that very unit, so ClearTowerTarget can call it on
// house after house. A tower in the middle of a shot falls back to working.
void House::DropTarget(uint16_t unit)
{
    if (type != HouseKind::kTower || TowerTarget() != unit) return;
    SetU16At(kTypeAreaStart, 0xFFFF);
    if (state == HouseState::kProducing) state = HouseState::kWorking;
}

int House::InputSlot(uint8_t ware) const
{
    const HouseType* t = HouseTypes::Get(type);
    // Unused slots hold kNoWare, so searching for that value would wrongly find one of them.
    if (!t || ware == HouseType::kNoWare) return -1;
    for (int i = 0; i < 4; ++i) {
        if (t->inputs[i] == ware) return i;
    }
    return -1;
}

int House::OutputSlot(uint8_t ware) const
{
    const HouseType* t = HouseTypes::Get(type);
    if (!t || ware == HouseType::kNoWare) return -1;
    for (int i = 0; i < 4; ++i) {
        if (t->outputs[i] == ware) return i;
    }
    return -1;
}

// Sites report 0 here, since what they receive is counted in site.materialsDelivered.
uint8_t House::InputCount(uint8_t ware) const
{
    const int slot = IsFinished() ? InputSlot(ware) : -1;
    return slot < 0 ? 0 : wares.inputStock[slot];
}

uint8_t House::OrderedCount(uint8_t ware) const
{
    if (IsSite()) {
        const int m = MaterialIndex(ware);
        return m < 0 ? 0 : site.materialsOrdered[m];
    }
    const int slot = InputSlot(ware);
    return slot < 0 ? 0 : wares.inputOrdered[slot];
}

void House::OrderWare(uint8_t ware)
{
    if (type == HouseKind::kStorehouse || type == HouseKind::kBarracks) return;
    if (IsSite()) {
        const int m = MaterialIndex(ware);
        if (m >= 0) Saturating(site.materialsOrdered[m], 1);
        return;
    }
    const int slot = InputSlot(ware);
    // FindDestination adds this count to the stock, so wares still on the road already use up the
    // house's limit.
    if (slot >= 0) Saturating(wares.inputOrdered[slot], 1);
}

// Takes back one OrderWare. The count stops at zero, so a surplus call does not wrap it to 255.
void House::UnorderWare(uint8_t ware)
{
    if (type == HouseKind::kStorehouse || type == HouseKind::kBarracks) return;
    if (IsSite()) {
        const int m = MaterialIndex(ware);
        if (m >= 0) Saturating(site.materialsOrdered[m], -1);
        return;
    }
    const int slot = InputSlot(ware);
    if (slot >= 0) Saturating(wares.inputOrdered[slot], -1);
}

// Books an arriving ware and returns 0 if the house has no place for it. The ordered count is not
// lowered here; that takes a separate UnorderWare.
int House::AddWare(uint8_t ware)
{
    if (IsSite()) {
        const int m = MaterialIndex(ware);
        if (m < 0) return 0;
        Saturating(site.materialsDelivered[m], 1);
        return 1;
    }
    if (type == HouseKind::kStorehouse) {
        Store* s = GetStore();
        if (!s || ware >= Store::kWares) return 0;
        s->AddWare(ware);
        return 1;
    }
    if (type == HouseKind::kBarracks) {
        // The weapon stock has room for wares 16..26 only; anything else would write past it.
        if (ware < kFirstWeapon || ware > kLastWeapon) return 0;
        Barracks(*this).AddWeapon(ware);
        return 1;
    }
    const int slot = InputSlot(ware);
    if (slot < 0) return 0;
    Saturating(wares.inputStock[slot], 1);
    return 1;
}

// Finds the first output with pieces not yet promised to a job: a stock of 3 with 2 offered
// qualifies, 3 with 3 does not. Later slots get their turn when the earlier ones are fully
// offered.
int House::NextOutput() const
{
    const HouseType* t = HouseTypes::Get(type);
    if (!t || !IsFinished()) return -1;
    for (int i = 0; i < 4; ++i) {
        if (t->outputs[i] == HouseType::kNoWare) continue;
        if (wares.outputStock[i] > wares.outputOffered[i]) return t->outputs[i];
    }
    return -1;
}

// Promises one piece of output, which stays in stock until TakeOutput. OutputUnoffered is the
// counterpart, and without it the piece would stay hidden from NextOutput.
void House::OutputOffered(uint8_t ware)
{
    if (type == HouseKind::kStorehouse) {
        if (Store* s = GetStore()) s->ReserveIn(ware);
        return;
    }
    const int slot = OutputSlot(ware);
    if (slot >= 0) Saturating(wares.outputOffered[slot], 1);
}

void House::OutputUnoffered(uint8_t ware)
{
    if (type == HouseKind::kStorehouse) {
        if (Store* s = GetStore()) s->UnreserveIn(ware);
        return;
    }
    const int slot = OutputSlot(ware);
    if (slot >= 0) Saturating(wares.outputOffered[slot], -1);
}

// Removes one piece from stock and leaves the offered count alone, so the caller has to release
// the promise too. A 0 means there was nothing to take.
int House::TakeOutput(uint8_t ware)
{
    if (type == HouseKind::kStorehouse) {
        Store* s = GetStore();
        return s ? s->TakeWare(ware) : 0;
    }
    const int slot = OutputSlot(ware);
    if (slot < 0 || wares.outputStock[slot] == 0) return 0;
    --wares.outputStock[slot];
    return 1;
}

// ---- HousePool: records --------------------------------------------------------------------

bool HousePool::Init(uint32_t capacity)
{
    // Pictures belong to the old records, so they go before the pool is set up again.
    FreeAllImages();
    if (!pool_.Init(capacity, sizeof(House), HouseIsUsed, ClearHouse)) return false;
    images_.clear();
    // One entry per record, empty until construction starts; a house id indexes both the pool and
    // this array.
    images_.resize(capacity);
    return true;
}

void HousePool::FreeAll()
{
    FreeAllImages();
    images_.clear();
    pool_.Free();
}

void HousePool::FreeAllImages()
{
    for (auto& image : images_) {
        if (image) image->Free();
        image.reset();
    }
}

House* HousePool::Get(uint16_t id) { return PoolRecord<House>(pool_, id); }

// Get also hands out free records, so code that holds a possibly outdated id should come through
// here and test for null.
House* HousePool::GetUsed(uint16_t id)
{
    House* h = Get(id);
    return h && h->IsUsed() ? h : nullptr;
}

int HousePool::IsOwnedBy(uint16_t id, uint8_t player)
{
    const House* h = GetUsed(id);
    return h && h->owner == player;
}

// Claims a record in the kSite state, links the anchor tile to it and counts a started site. Hit
// points stay 0 and the rest of the footprint is unmarked; that is left to StartConstruction or
// PlaceHouse.
uint16_t HousePool::Alloc(uint8_t x, uint8_t y, uint8_t type, uint8_t owner)
{
    if (type >= HouseTypes::kTypes || owner >= kMaxPlayers) return kNoHouse;
    const uint32_t slot = pool_.Alloc();
    // Ids have 16 bits and kNoHouse is reserved, so a slot at or above it cannot be used as an id.
    if (slot == ObjectPool::kNone || slot >= kNoHouse) return kNoHouse;
    const uint16_t id = uint16_t(slot);
    House& h = *Get(id);  // zero-filled by the pool
    h.type = type;
    h.owner = owner;
    h.x = x;
    h.y = y;
    h.id = id;
    h.state = HouseState::kSite;
    h.currentAnimation = House::kNoAnimation;
    h.queue = 0xFFFF;
    h.occupants = 0xFFFF;
    if (Tile* anchor = MapTile(x, y)) anchor->house = id;
    if (g_playerStats) g_playerStats->SiteStarted(owner, type);
    return id;
}

bool HousePool::FootprintHasUnit(uint8_t x, uint8_t y, uint8_t type) const
{
    const HouseType* t = HouseTypes::Get(type);
    bool found = false;
    if (t) ForEachHouseCell(x, y, *t, [&](Tile& tile) { found = found || tile.unit != kNoUnit; });
    return found;
}

// Writes the same three tile fields as StartConstruction; the two should be changed together.
void HousePool::SetFootprintTiles(const House& h)
{
    const HouseType* t = HouseTypes::Get(h.type);
    if (!t) return;
    ForEachHouseCell(h.x, h.y, *t, [&](Tile& tile) {
        tile.SetHouse(true);
        tile.overlayOwner = h.owner;
        tile.element = Tile::kNoElement;
    });
}

void HousePool::TellComputerOwner(const House& h)
{
    if (Ai* ai = ComputerPlayerAi(h.owner)) ai->OnHouseBuilt(h.id);
}

// Puts up a finished house at once, with full hit points and no building steps. The refusals come
// before Alloc, so a failed call leaves no record and no statistics behind.
uint16_t HousePool::PlaceHouse(uint8_t x, uint8_t y, uint8_t type, uint8_t owner)
{
    const HouseType* t = HouseTypes::Get(type);
    if (!t || owner >= kMaxPlayers || FootprintHasUnit(x, y, type)) return kNoHouse;
    const uint16_t id = Alloc(x, y, type, owner);
    if (id == kNoHouse) return kNoHouse;
    House& h = *Get(id);
    h.hitPoints = t->maxHitPoints;
    SetFootprintTiles(h);
    h.InitTypeArea();
    if (g_terrainEditor) g_terrainEditor->RevealAroundHouse(id, owner);
    if (t->HasWorker()) {
        if (g_transportJobPool) g_transportJobPool->AddDemand(id, t->workerType);
        // Barracks start working before their worker has arrived; others wait, and TickHouse moves
        // them on.
        h.SetCompletedState(type == HouseKind::kBarracks ? HouseState::kWorking
                                                         : HouseState::kWaitingForWorker);
    } else {
        h.SetCompletedState(HouseState::kWorking);
    }
    if (g_terrainMap) {
        SYS_RECT r = RectAround(x, y, Footprint::kAnchor + 2, Footprint::kSize + 4);
        g_terrainMap->RecomputeArea(&r, owner);
    }
    if (g_playerStats) {
        g_playerStats->HouseBuilt(owner, type);
        // Alloc counted a started site even though none was built here, so that count is taken
        // back.
        g_playerStats->SiteRemoved(owner, type);
    }
    TellComputerOwner(h);
    uint8_t px, py;
    h.PlanPoint(&px, &py);
    if (g_terrainEditor) g_terrainEditor->LayRoad(px, py, owner);
    return id;
}

// Gives the record back. The state decides which statistic falls, so state, owner and type must
// still be intact when this is called. The result is kNoHouse in every case, which a caller can
// store over its old id.
uint16_t HousePool::Release(uint16_t id)
{
    const House* h = GetUsed(id);
    if (!h) return kNoHouse;
    if (h->IsFinished()) {
        if (g_playerStats) g_playerStats->HouseRemoved(h->owner, h->type);
    } else {
        if (g_playerStats) g_playerStats->SiteRemoved(h->owner, h->type);
    }
    FreeSiteImage(id);
    pool_.Release(id);
    return kNoHouse;
}

// ---- HousePool: destruction ----------------------------------------------------------------

void HousePool::ReleaseUnitsOf(uint16_t id)
{
    // Homes go first, so that no unit driven out below files a demand for this house.
    if (g_unitPool) g_unitPool->ClearTarget(id);
    if (g_transportJobPool) g_transportJobPool->CancelAllForHouse(id);
    if (g_terrainEditor) {
        // Needs position and type from the record, which is one reason why Release comes last in
        // Destroy.
        if (const House* h = GetUsed(id)) g_terrainEditor->ClearHouseTiles(h->x, h->y, h->type);
    }
    if (g_unitPool) g_unitPool->ReleaseBuilders(id);
    if (g_groupPool) g_groupPool->CancelAttackHouse(id);
    if (!g_unitPool) return;
    const ObjectPool& units = g_unitPool->pool();
    // The highest index is included in the walk, so the capacity test is needed as well to stay
    // inside the pool.
    for (uint32_t i = 0; i <= units.highestUsed() && i < units.capacity(); ++i) {
        Unit* u = g_unitPool->GetUsed(uint16_t(i));
        if (!u || !u->IsSoldier() || u->action != kActionAttackHouse) continue;
        // Soldiers attacking this house would otherwise keep the number of a record that may soon
        // hold a different house.
        if (u->U16At(UnitField::kTargetHouse) == id) u->SetIdle();
    }
}

namespace {

// A chain of units linked through a field, as far as it is sound: a damaged save may hold a
// cycle or a link to a unit that is elsewhere.
void CollectChain(uint16_t head, uint8_t action, size_t nextField, std::vector<uint16_t>& out)
{
    const uint32_t limit = g_unitPool->pool().capacity();
    for (uint16_t at = head; at != kNoUnit && out.size() < limit;) {
        Unit* u = g_unitPool->GetUsed(at);
        if (!u || u->action != action) break;
        // The list is shared by both chains, so this stops at a cycle and also at a unit that the
        // first chain already delivered.
        if (std::find(out.begin(), out.end(), at) != out.end()) break;
        out.push_back(at);
        at = u->U16At(nextField);
    }
}

}  // namespace

// Gathers both chains completely before moving a unit, so no link is read from a unit that
// PlaceNear has already handled. The heads are cleared in between and the house no longer refers
// to the units.
void HousePool::PutUnitsOutside(House& h)
{
    if (!g_unitPool) {
        h.queue = h.occupants = 0xFFFF;
        return;
    }
    std::vector<uint16_t> units;
    CollectChain(h.queue, kActionInQueue, UnitField::kQueueNext, units);
    CollectChain(h.occupants, kActionInside, UnitField::kInsideNext, units);
    h.queue = 0xFFFF;
    h.occupants = 0xFFFF;
    const uint8_t x = h.x, y = h.y;
    for (uint16_t unit : units) g_unitPool->PlaceNear(unit, x, y);
}

void HousePool::RemoveFinished(uint16_t id, House& h)
{
    PutUnitsOutside(h);
    if (g_unitPool) g_unitPool->AbortDeliveriesTo(id);
    if (h.type == HouseKind::kInn && g_unitPool) g_unitPool->AbortWalkToHouse(id);
    if (g_terrainEditor) g_terrainEditor->LeaveRubble(h.x, h.y, h.type);
    // Called for houses of every type, not just workshops; the army code receives the id and has
    // to sort it out.
    if (Ai* ai = ComputerPlayerAi(h.owner)) ai->army.OnWorkshopLost(id);
    if (h.type == HouseKind::kStorehouse && g_storePool) {
        // GetStore confirms that the store belongs to this house before it is removed, so a wrong
        // number cannot delete another house's goods.
        if (h.GetStore()) g_storePool->Remove(h.StoreId());
        h.SetU16At(House::kTypeAreaStart, kNoStore);
    }
}

void HousePool::RemoveSite(uint16_t id, House& h)
{
    if (Ai* ai = ComputerPlayerAi(h.owner)) ai->builder.RestartJob(id, 0xFFFF);
    // The picture is created when construction starts, so a site still in the kSite state has none
    // to free.
    if (h.state == HouseState::kBuilding) FreeSiteImage(id);
    if (g_terrainEditor) g_terrainEditor->MarkSite(h.type, h.owner, h.x, h.y, 0);
}

// Removes a house or a site completely. The order matters: units, jobs and tiles are detached
// while the record can still be read, then comes the part specific to its state, and Release is
// last because h refers to the record itself.
void HousePool::Destroy(uint16_t id)
{
    House* found = GetUsed(id);
    if (!found) return;
    House& h = *found;
    ReleaseUnitsOf(id);
    if (h.IsFinished()) {
        RemoveFinished(id, h);
    } else {
        RemoveSite(id, h);
    }
    const uint8_t x = h.x, y = h.y;
    if (Tile* anchor = MapTile(x, y)) {
        // Clears the link only if the tile still names this house, so a newer entry survives.
        if (anchor->house == id) anchor->house = Tile::kNone;
    }
    if (g_terrainMap) {
        g_terrainMap->UpdatePassability(RectAround(x, y, Footprint::kAnchor, 11));
    }
    PlaySoundAt(kSoundDestroyed, x, y);
    Release(id);
}

// ---- HousePool: state machine --------------------------------------------------------------

void HousePool::Tick()
{
    // The highest used index is read on every turn: houses may go during the tick.
    for (uint32_t i = 0; i <= pool_.highestUsed() && i < pool_.capacity(); ++i) {
        if (House* h = GetUsed(uint16_t(i))) TickHouse(uint16_t(i), *h);
    }
}

// Advances a house by one turn according to its state. A worker who arrives merely sets
// workerInside; the change to working happens here on the next turn.
void HousePool::TickHouse(uint16_t id, House& h)
{
    switch (h.state) {
    case HouseState::kWaitingForWorker:
        if (h.workerInside || h.type == HouseKind::kBarracks) {
            h.SetState(HouseState::kWorking);
            h.animStep = 0;
            h.timer = 0;
        } else if (++h.timer >= kWaitMessagePeriod) {
            h.timer = 0;
            if (h.owner == LocalPlayer()) h.MessageNotOccupied();
        }
        break;
    case HouseState::kWorking:
    case HouseState::kExhausted:
        TickWorking(id, h);
        break;
    case HouseState::kProducing:
        OfferAllOutput(id);
        h.ProductionTick();
        break;
    default:
        break;  // sites are driven by their builders
    }
}

// Output is offered on each turn, even during the rest time. Once the timer has run out, hungry
// workers are sent off first, and production starts only if none left. Storehouses do nothing here
// but offer their wares.
void HousePool::TickWorking(uint16_t id, House& h)
{
    if (h.type == HouseKind::kStorehouse) {
        if (g_storePool && h.GetStore()) g_storePool->OfferWares(h.StoreId());
        return;
    }
    OfferAllOutput(id);
    if (h.timer > 0) {
        --h.timer;
        return;
    }
    bool hungryLeft = false;
    if (h.type != HouseKind::kSchool && h.type != HouseKind::kUnitShop && h.type != HouseKind::kInn) {
        hungryLeft = h.SendHungryOut() != 0;
    }
    if (!hungryLeft) {
        if (h.CanProduce()) {
            h.Produce();
        } else if (const HouseType* t = HouseTypes::Get(h.type)) {
            // Nothing can be produced now, so the house rests before it checks again instead of
            // testing on every turn.
            h.timer = t->restTime;
        }
    }
    if (h.type == HouseKind::kInn) Inn(h).SendAwayHungry();
}

void HousePool::OfferAllOutput(uint16_t id)
{
    // Every success raises an offered count by one, so this ends; the bound guards a pool
    // whose counters a damaged save left odd.
    for (int guard = 0; guard < 4 * 256 && OfferOutput(id); ++guard) {
    }
}

// Tries to turn one unpromised piece of output into a job. MatchOffer is asked first, and the
// costly search for a destination runs only if that fails. A 0 ends the loop in OfferAllOutput,
// and the ware is tried again on a later turn.
int HousePool::OfferOutput(uint16_t id)
{
    House* h = GetUsed(id);
    if (!h) return 0;
    const int ware = h->NextOutput();
    if (ware < 0) return 0;
    if (g_transportJobPool && g_transportJobPool->MatchOffer(id, uint8_t(ware))) return 1;
    const uint16_t destination = FindDestination(id, uint8_t(ware));
    if (destination == kNoHouse || !g_transportJobPool) return 0;
    return g_transportJobPool->AddDelivery(id, destination, uint8_t(ware)) != kNoJob ? 1 : 0;
}

// ---- HousePool: searches -------------------------------------------------------------------

namespace {

struct Candidate {
    uint32_t score = kNoScore;
    uint16_t id = kNoHouse;
};

// Sorted by score; an equal score keeps the earlier id ahead.
void InsertCandidate(Candidate (&slots)[HousePool::kDestinationSlots], uint32_t score, uint16_t id)
{
    int at = 0;
    while (at < HousePool::kDestinationSlots && slots[at].id != kNoHouse && slots[at].score <= score) ++at;
    if (at == HousePool::kDestinationSlots) return;
    // Moves the worse candidates back by one and drops the last. With scores 20 and 45 in the
    // list, a 30 goes between them.
    for (int j = HousePool::kDestinationSlots - 1; j > at; --j) slots[j] = slots[j - 1];
    slots[at] = {score, id};
}

}  // namespace

// Tests for a real connection by road between the two entrances, since the scores use plain
// distance. The route is borrowed for the test and returned whatever the result. The caller must
// make sure that g_routePool exists.
bool HousePool::Reachable(const House& from, const House& to)
{
    const uint16_t routeId = g_routePool->New();
    Route* route = g_routePool->Get(routeId);
    if (!route) return false;
    uint8_t fx, fy, tx, ty;
    from.GetEntrance(&fx, &fy);
    to.GetEntrance(&tx, &ty);
    const int found = route->Find(fx, fy, tx, ty, kRouteRoadsOnly, 0, kRouteLimit);
    g_routePool->Free(routeId);
    return found != 0;
}

// Scores the owner's houses that can take the ware, then returns the best one that a road reaches.
// Sites start at 0, barracks at 40, and other houses at 20 per ware held or ordered, plus 20. A
// workshop with 1 in stock and 1 ordered at distance 5 scores 3 * 20 + 5 = 65, so a site at
// distance 30 wins.
uint16_t HousePool::FindDestination(uint16_t source, uint8_t ware)
{
    const House* s = GetUsed(source);
    if (!s || ware >= HouseTypes::kWares || s->owner >= kMaxPlayers || !g_session) return kNoHouse;
    uint8_t sx, sy;
    s->GetEntrance(&sx, &sy);
    if (g_mapCursor) g_mapCursor->Set(sx, sy);
    const bool fromStore = s->type == HouseKind::kStorehouse;
    const PlayerBlock& block = g_session->player(s->owner);
    Candidate slots[kDestinationSlots];
    int sites = 0;
    for (uint32_t i = 0; i <= pool_.highestUsed() && i < pool_.capacity(); ++i) {
        const House* h = GetUsed(uint16_t(i));
        if (!h || h->owner != s->owner || i == source) continue;
        const HouseType* t = HouseTypes::Get(h->type);
        if (!t) continue;
        uint32_t base;
        if (h->IsFinished()) {
            if (!h->acceptsDeliveries) continue;
            if (h->type == HouseKind::kStorehouse) {
                const Store* store = h->GetStore();
                // A store does not deliver to another store, which would let wares travel back and
                // forth without end.
                if (fromStore || !store || !store->Accepts(ware)) continue;
                base = kStoreBase;
            } else if (h->type == HouseKind::kBarracks) {
                if (ware < kFirstWeapon || ware > kLastWeapon || h->WeaponStock(ware) > kMaxBarracksStock) continue;
                base = kBarracksBase;
            } else {
                const int slot = h->InputSlot(ware);
                if (slot < 0) continue;
                const uint32_t n = uint32_t(h->wares.inputOrdered[slot]) + h->wares.inputStock[slot];
                // The player's distribution table limits the wares held and ordered together for
                // this type of house; an entry of 0 shuts the ware out.
                if (n >= block.distribution[h->type][ware]) continue;
                base = (n + 1) * kBandWidth;
            }
        } else if (h->state == HouseState::kBuilding) {
            if (sites >= kMaxSitesConsidered) continue;
            const int m = MaterialIndex(ware);
            if (m < 0) continue;
            // Counts material on its way as well as delivered, so a site is not sent more than the
            // phase costs.
            if (uint32_t(h->site.materialsDelivered[m]) + h->site.materialsOrdered[m] >= t->buildCost[m]) continue;
            // Counted after the tests above, so sites that need nothing do not use up the limit.
            ++sites;
            base = 0;
        } else {
            continue;
        }
        uint8_t hx, hy;
        h->GetEntrance(&hx, &hy);
        InsertCandidate(slots, base + NearDistance(int(hx) - int(sx), int(hy) - int(sy)), uint16_t(i));
    }
    if (!g_routePool || !g_terrainMap) return kNoHouse;
    for (const Candidate& c : slots) {
        // The list is filled from the front without gaps, so the first empty slot ends it.
        if (c.id == kNoHouse) break;
        // Reachable needs a free route for its test. When none is left the search gives up for
        // now, and the ware stays unoffered.
        if (g_routePool->pool().count() >= g_routePool->pool().capacity()) return kNoHouse;
        if (Reachable(*s, *Get(c.id))) return c.id;
    }
    return kNoHouse;
}

// Returns the nearest site or house under repair that has work for a builder; with equal distances
// the lower id stays. NeedsBuilder may add hit points or change the phase, so this search can
// alter the sites it visits.
uint16_t HousePool::NearestWorkSite(uint8_t player, uint8_t x, uint8_t y)
{
    uint16_t best = kNoHouse;
    uint32_t bestDistance = kNoScore;
    for (uint32_t i = 0; i <= pool_.highestUsed() && i < pool_.capacity(); ++i) {
        const uint16_t id = uint16_t(i);
        const House* h = GetUsed(id);
        if (!h || h->owner != player) continue;
        const HouseType* t = HouseTypes::Get(h->type);
        if (!t) continue;
        const bool wanted = h->state == HouseState::kBuilding
                                ? GetUsed(id)->NeedsBuilder() != 0
                                : h->IsFinished() && h->repair && h->hitPoints < t->maxHitPoints;
        if (!wanted) continue;
        const uint32_t d = NearDistance(int(h->x) - int(x), int(h->y) - int(y));
        if (d < bestDistance) {
            bestDistance = d;
            best = id;
        }
    }
    return best;
}

uint16_t HousePool::NearestInn(uint8_t x, uint8_t y, uint8_t player)
{
    constexpr size_t kGuestCount = House::kTypeAreaStart + 18;
    constexpr uint8_t kMaxGuests = 5;
    uint16_t best = kNoHouse;
    uint32_t bestScore = kNoScore;
    for (uint32_t i = 0; i <= pool_.highestUsed() && i < pool_.capacity(); ++i) {
        const House* h = GetUsed(uint16_t(i));
        if (!h || h->type != HouseKind::kInn || h->owner != player || !h->IsFinished()) continue;
        uint32_t food = 0;
        for (uint8_t stock : h->wares.inputStock) food += stock;
        // Accepts an inn with up to 5 guests inside. The food test also protects the division
        // below from zero.
        if (food == 0 || h->U8At(kGuestCount) > kMaxGuests) continue;
        const uint32_t d = std::max<uint32_t>(1, NearDistance(int(h->x) - int(x), int(h->y) - int(y)));
        // Weighs distance against food: 10 tiles with 5 food gives 120, while 6 tiles with 2 food
        // gives 180, so the farther inn wins. Distance counts as at least 1, or an inn right here
        // would score 0 whatever its stock.
        const uint32_t score = d * 60 / food;
        if (score < bestScore) {
            bestScore = score;
            best = uint16_t(i);
        }
    }
    return best;
}

void HousePool::ClearTowerTarget(uint16_t unit)
{
    for (uint32_t i = 0; i <= pool_.highestUsed() && i < pool_.capacity(); ++i) {
        if (House* h = GetUsed(uint16_t(i))) h->DropTarget(unit);
    }
}

// ---- HousePool: sounds ---------------------------------------------------------------------

namespace {

uint16_t FrameCount(const Animation& a) { return std::min<uint16_t>(a.frameCount, Animation::kMaxFrames); }

// The work animations run 0, 1, 2, 3, 1, 2, 3, ... until the end animation 4 stops them.
uint8_t NextAnimation(uint8_t current, const HouseType& t)
{
    switch (current) {
    case 0:
    case 3: return 1;
    // Without frames in animation 1 the run ends here; otherwise 1, 2 and 3 would follow one
    // another with nothing to show.
    case 1: return FrameCount(t.animations[1]) ? 2 : House::kNoAnimation;
    case 2: return 3;
    default: return House::kNoAnimation;
    }
}

// Indexed by a random value from 0 to 7, so a sound that is listed twice is played twice as often
// as one listed once.
constexpr uint8_t kPigSounds[8] = {15, 16, 15, 16, 17, 18, 20, 20};
constexpr uint8_t kSheepSounds[8] = {65, 65, 66, 66, 67, 67, 68, 68};

}  // namespace

// Moves on by one frame, changes to the next animation at the end and plays the sound tied to the
// new frame. An animation without frames is left on the first call, since step 1 is already past
// its end.
void HousePool::TickAnimation(House& h)
{
    const HouseType* t = HouseTypes::Get(h.type);
    if (!t) return;
    if (h.currentAnimation >= HouseType::kAnimations) {
        h.currentAnimation = House::kNoAnimation;
        return;
    }
    ++h.animStep;
    if (h.animStep >= FrameCount(t->animations[h.currentAnimation])) {
        h.animStep = 0;
        h.currentAnimation = NextAnimation(h.currentAnimation, *t);
    }
    if (h.currentAnimation == House::kNoAnimation) return;
    const int sound = t->sounds.Lookup(t->animations[h.currentAnimation].FrameAt(h.animStep));
    if (sound >= 0) PlaySoundAt(uint8_t(sound), h.x, h.y);
}

void HousePool::TickAnimalSounds(const House& h)
{
    const bool pigs = h.type == HouseKind::kAnimalFarmA;
    if ((!pigs && h.type != HouseKind::kAnimalFarmB) || !h.IsFinished() || !g_gameRandom) return;
    uint32_t animals = 0;
    for (int i = 0; i < 5; ++i) animals += h.typeArea[i];
    const uint32_t range = pigs ? 140 : 170;
    // Keeps the argument of Below positive; with animals at or above the range the subtraction
    // would give zero or wrap around.
    if (animals == 0 || animals >= range) return;
    // More animals shrink the range and make a sound more likely: 20 pigs leave 140 - 20 = 120
    // values, 8 of which play something.
    const uint16_t value = g_gameRandom->Below(uint16_t(range - animals));
    if (value < 8) PlaySoundAt(pigs ? kPigSounds[value] : kSheepSounds[value], h.x, h.y);
}

void HousePool::TickSounds()
{
    for (uint32_t i = 0; i <= pool_.highestUsed() && i < pool_.capacity(); ++i) {
        House* h = GetUsed(uint16_t(i));
        if (!h || h->type == HouseKind::kStorehouse) continue;
        const HouseType* t = HouseTypes::Get(h->type);
        if (!t) continue;
        if (h->state == HouseState::kProducing && h->currentAnimation != House::kNoAnimation) {
            TickAnimation(*h);
        } else if ((h->state == HouseState::kWorking || h->state == HouseState::kExhausted) &&
                   h->workerInside && FrameCount(t->animations[kIdleAnimation])) {
            // The idle animation shares animStep with the work animations, which is why the step
            // is reset when a house starts to work.
            if (++h->animStep >= FrameCount(t->animations[kIdleAnimation])) h->animStep = 0;
        }
        TickAnimalSounds(*h);
    }
}

// ---- HousePool: construction images and saving ---------------------------------------------

SYS_BITMAP* HousePool::SiteImage(uint16_t id)
{
    return id < images_.size() ? images_[id].get() : nullptr;
}

// Replaces an earlier picture of the same house. The pool keeps ownership, so the returned pointer
// is good only until FreeSiteImage or the next call for this id.
SYS_BITMAP* HousePool::CreateSiteImage(uint16_t id, int width, int height, int32_t xOffset, int32_t yOffset)
{
    // Save writes width and height as 16-bit numbers, so larger pictures are refused here.
    if (id >= images_.size() || width < 0 || height < 0 || width > 0xFFFF || height > 0xFFFF) return nullptr;
    FreeSiteImage(id);
    auto image = std::make_unique<SYS_BITMAP>();
    // The result is not tested here; DrawBuildStep, Save and Load check HasPixels before they
    // touch the pixels.
    image->Create(width, height, nullptr);
    image->xOffset = xOffset;
    image->yOffset = yOffset;
    images_[id] = std::move(image);
    return images_[id].get();
}

// May be called again for the same house: Release does so after RemoveSite has already freed the
// picture, and the second call finds nothing.
void HousePool::FreeSiteImage(uint16_t id)
{
    if (id >= images_.size() || !images_[id]) return;
    images_[id]->Free();
    images_[id].reset();
}

uint32_t HousePool::siteImageCount() const
{
    return uint32_t(std::count_if(images_.begin(), images_.end(), [](const auto& i) { return i != nullptr; }));
}

// Writes the records, then the pictures in order of id without storing the ids. Load finds out
// from the restored states which houses have a picture, so both must use the same condition and
// order.
void HousePool::Save(ByteWriter& out) const
{
    pool_.Save(out);
    // Every state-1 site writes a whole image, so a reader never loses step with the file.
    for (uint32_t i = 0; i < pool_.capacity(); ++i) {
        const House* h = PoolRecord<House>(pool_, i);
        if (!h->IsUsed() || h->state != HouseState::kBuilding) continue;
        const SYS_BITMAP* image = i < images_.size() ? images_[i].get() : nullptr;
        if (!image) {
            // A header of zeros stands for a site without a picture. Its size must match the 12
            // bytes of the four fields written below, or the reader loses its place.
            out.Zeros(SYS_BITMAP::kHeaderSize);
            continue;
        }
        out.U16(image->width);
        out.U16(image->height);
        out.S32(image->xOffset);
        out.S32(image->yOffset);
        if (image->HasPixels()) {
            out.Bytes(image->pixels, image->Area());
        } else {
            // The header has already announced this many bytes, so they are written even when
            // there are no pixels.
            out.Zeros(image->Area());
        }
    }
}

// Reads back what Save wrote. When the records or a picture header cannot be read, the pool is set
// up empty again, so no half-loaded houses remain.
bool HousePool::Load(ByteReader& in)
{
    // Taken before the pool is loaded, because a failed load needs it to set up an empty pool.
    const uint32_t capacity = pool_.capacity() ? pool_.capacity() : kCapacity;
    FreeAllImages();
    if (!pool_.Load(in)) {
        Init(capacity);
        return false;
    }
    // The saved data cannot hold function pointers, so they are set again.
    pool_.SetFunctions(HouseIsUsed, ClearHouse);
    images_.resize(capacity);
    for (uint32_t i = 0; i < capacity; ++i) {
        const House* h = Get(uint16_t(i));
        if (!h->IsUsed() || h->state != HouseState::kBuilding) continue;
        const uint16_t width = in.U16();
        const uint16_t height = in.U16();
        const int32_t xOffset = in.S32();
        const int32_t yOffset = in.S32();
        const size_t area = size_t(width) * height;
        // Compares the size with the bytes left before a bitmap is created; a damaged header of
        // 65535 by 65535 would otherwise ask for about 4 GB.
        if (!in.ok() || area > in.remaining()) {
            Init(capacity);
            return false;
        }
        if (width == 0 && height == 0 && xOffset == 0 && yOffset == 0) continue;  // saved without one
        SYS_BITMAP* image = CreateSiteImage(uint16_t(i), width, height, xOffset, yOffset);
        if (image && image->HasPixels()) {
            in.Bytes(image->pixels, area);
        } else {
            // Steps over the pixels even if the picture could not be created, so that the next
            // header is read from its proper place.
            in.Skip(area);
        }
    }
    return in.ok();
}
