/*
 * Holds the transport requests in a pool and takes them through their states: offered wares are
 * matched to requests that lack a source, carriers get a list of the oldest open jobs, and jobs
 * are cancelled or reopened when a house, unit or carrier drops out. Houses keep counts of ordered
 * and offered wares, which these methods adjust along with the jobs, so a job has to end through
 * Remove and not by clearing its record. Ages grow inside the searches themselves, so how often a
 * search runs decides how fast its requests gain priority.
 */
#include "world/houses/transport_job_pool.h"

#include "sys/byte_io.h"
#include "world/core/distance.h"
#include "world/houses/house_pool.h"
#include "world/houses/house_types.h"
#include "world/map/map_cursor.h"
#include "world/units/unit_pool.h"

TransportJobPool* g_transportJobPool = nullptr;

namespace {

bool JobIsUsed(const uint8_t* record) { return reinterpret_cast<const TransportJob*>(record)->IsUsed(); }
// Only the kind marks a slot as free; the other fields mean nothing once it is kFree.
void ClearJob(uint8_t* record) { reinterpret_cast<TransportJob*>(record)->kind = JobKind::kFree; }

// A food request accepts whichever of these wares is offered, whatever its own ware field says.
bool IsFood(uint8_t ware) { return ware == 8 || ware == 10 || ware == 13; }

House* HouseOf(uint16_t id) { return g_housePool ? g_housePool->GetUsed(id) : nullptr; }

}  // namespace

bool TransportJobPool::Init(uint32_t capacity)
{
    return pool_.Init(capacity, sizeof(TransportJob), JobIsUsed, ClearJob);
}

void TransportJobPool::FreeAll() { pool_.Free(); }

TransportJob* TransportJobPool::Get(uint16_t id) { return PoolRecord<TransportJob>(pool_, id); }

TransportJob* TransportJobPool::GetUsed(uint16_t id)
{
    TransportJob* j = Get(id);
    return j && j->IsUsed() ? j : nullptr;
}

uint16_t TransportJobPool::NewJob()
{
    const uint32_t slot = pool_.Alloc();
    // Ids have 16 bits and 0xFFFF is kNoJob, so a slot of 65535 or more could not be told from a
    // failure or would be cut to a wrong id.
    if (slot == ObjectPool::kNone || slot >= kNoJob) return kNoJob;
    return uint16_t(slot);  // zero-filled: kind 0 until the caller sets it
}

uint16_t TransportJobPool::NewJobFrom(const TransportJob& fields)
{
    const uint16_t id = NewJob();
    if (id != kNoJob) *Get(id) = fields;
    return id;
}

// The destination is checked before a slot is taken, so a missing house costs nothing. The job
// belongs to the destination's owner, and its kind and ware are left for the caller to fill in.
uint16_t TransportJobPool::AddHouseJob(uint16_t source, uint16_t destination)
{
    const House* to = HouseOf(destination);
    if (!to) return kNoJob;
    const uint16_t id = NewJob();
    if (id == kNoJob) return kNoJob;
    TransportJob& j = *Get(id);
    j.state = JobState::kOpen;
    j.age = 0;
    j.source = source;
    j.destination = destination;
    j.owner = to->owner;
    return id;
}

uint16_t TransportJobPool::AddDelivery(uint16_t source, uint16_t destination, uint8_t ware)
{
    const uint16_t id = AddHouseJob(source, destination);
    if (id == kNoJob) return kNoJob;
    TransportJob& j = *Get(id);
    j.kind = JobKind::kDelivery;
    j.ware = ware;
    // No null test is needed, as AddHouseJob has just found this house. An inn's delivery starts
    // at 61440 instead of 0, which puts it ahead of ordinary deliveries in OldestJobs.
    House* to = HouseOf(destination);
    if (to->type == HouseKind::kInn) j.age = kUrgentAge;
    // Both counts have to be undone later: Remove takes back the order, while the offer is
    // withdrawn by the method that cancels the job.
    to->OrderWare(ware);
    if (House* from = HouseOf(source)) from->OutputOffered(ware);
    return id;
}

uint16_t TransportJobPool::AddDemand(uint16_t house, uint8_t unitType)
{
    const House* h = HouseOf(house);
    if (!h) return kNoJob;
    // A demand has no source house, yet it is open from the start because it waits for a unit and
    // not for a ware. MatchOffer skips it and OldestDemands serves it.
    return NewJobFrom({JobState::kOpen, 0xFFFF, house, h->owner, JobKind::kDemand, unitType, kUrgentAge});
}

uint16_t TransportJobPool::AddGroundItem(uint8_t x, uint8_t y, uint8_t owner, uint8_t ware)
{
    // The spot is packed into the destination: x 5 and y 3 give 5 + 3 * 256 = 773, from which
    // SpotX and SpotY get 5 and 3 back.
    return NewJobFrom({JobState::kNoSource, 0xFFFF, uint16_t(x | (y << 8)), owner, JobKind::kGroundWare,
                       ware, kGroundWareAge});
}

uint16_t TransportJobPool::AddUnitSupply(uint16_t unit)
{
    const Unit* u = g_unitPool ? g_unitPool->GetUsed(unit) : nullptr;
    if (!u) return kNoJob;
    // The destination is a unit id here, not a house. Ware 10 is provisional, since MatchOffer
    // overwrites it with the food actually offered.
    return NewJobFrom({JobState::kNoSource, 0xFFFF, unit, u->owner, JobKind::kFood, 10, kUrgentAge});
}

uint16_t TransportJobPool::Remove(uint16_t id)
{
    const TransportJob* j = GetUsed(id);
    if (!j) return kNoJob;
    // Only a delivery has placed an order with its destination, so only a delivery takes one back.
    // This must come before Release, while the record still holds its fields.
    if (j->kind == JobKind::kDelivery) {
        if (House* to = HouseOf(j->destination)) to->UnorderWare(j->ware);
    }
    pool_.Release(id);
    return kNoJob;
}

// On false the coordinates are left unset, so the caller must not read them.
bool TransportJobPool::MatchTarget(const TransportJob& j, uint8_t* x, uint8_t* y) const
{
    if (j.kind == JobKind::kGroundWare) {
        *x = j.SpotX();
        *y = j.SpotY();
        return true;
    }
    const Unit* u = g_unitPool ? g_unitPool->GetUsed(j.destination) : nullptr;
    if (!u) return false;
    *x = u->x;
    *y = u->y;
    return true;
}

// Gives an offered ware to the waiting request with the lowest score and makes the house its
// source. Returns 0 when nothing fits, and the house's offer count is then unchanged.
int TransportJobPool::MatchOffer(uint16_t house, uint8_t ware)
{
    House* s = HouseOf(house);
    if (!s) return 0;
    if (g_mapCursor) g_mapCursor->Set(s->x, s->y);
    const bool fromStore = s->type == HouseKind::kStorehouse;
    uint16_t best = kNoJob;
    uint32_t bestScore = 0xFFFFFFFF;
    for (uint32_t i = 0; i <= pool_.highestUsed() && i < pool_.capacity(); ++i) {
        TransportJob* j = GetUsed(uint16_t(i));
        if (!j || j->kind == JobKind::kDelivery || j->kind == JobKind::kDemand) continue;
        if (j->owner != s->owner) continue;
        if (j->kind == JobKind::kFood ? !IsFood(ware) : j->ware != ware) continue;
        bool open = j->state == JobState::kNoSource;
        // An open job still waiting at a storehouse may be taken over by another kind of house. A
        // storehouse's own offer never does this, so stores do not take jobs from each other.
        if (j->state == JobState::kOpen && !fromStore) {
            const House* from = HouseOf(j->source);
            open = from && from->type == HouseKind::kStorehouse;
        }
        if (!open) continue;
        uint8_t tx, ty;
        if (!MatchTarget(*j, &tx, &ty)) continue;
        const uint32_t d = NearDistance(int(tx) - int(s->x), int(ty) - int(s->y));
        // Age is subtracted from distance, so a long wait makes up for a long way: distance 30 at
        // age 20 scores 10 and beats distance 12 at age 0. The floor of 0 keeps the unsigned
        // difference from wrapping. On equal scores the lower slot wins.
        const uint32_t score = d > j->age ? d - j->age : 0;
        j->Age();
        if (score < bestScore) {
            bestScore = score;
            best = uint16_t(i);
        }
    }
    if (best == kNoJob) return 0;
    TransportJob& j = *Get(best);
    if (j.state == JobState::kOpen) {
        // The former storehouse's offer is withdrawn first, while source and ware still name it;
        // the lines below overwrite both.
        if (House* from = HouseOf(j.source)) from->OutputUnoffered(j.ware);
    }
    if (j.kind == JobKind::kFood) j.ware = ware;
    s->OutputOffered(ware);
    j.state = JobState::kOpen;
    j.source = house;
    return 1;
}

// Fills out with up to n open jobs of the player, oldest first, by insertion into a sorted list.
// Jobs aged 5, 9 and 5 in slots 0, 1 and 2 come out as 1, 0, 2. Entries past the returned count
// keep kNoJob.
uint32_t TransportJobPool::OldestJobs(uint32_t n, uint8_t player, CarrierJobEntry* out)
{
    if (!out || n == 0) return 0;
    for (uint32_t k = 0; k < n; ++k) out[k] = CarrierJobEntry();
    uint32_t filled = 0;
    for (uint32_t i = 0; i <= pool_.highestUsed() && i < pool_.capacity(); ++i) {
        TransportJob* j = GetUsed(uint16_t(i));
        if (!j || j->owner != player || j->state != JobState::kOpen || j->kind == JobKind::kDemand) continue;
        j->Age();
        const House* from = HouseOf(j->source);
        if (!from) continue;  // nothing to pick up
        uint32_t at = 0;
        while (at < n && out[at].job != kNoJob && out[at].age >= j->age) ++at;
        if (at == n) continue;
        // Shifting from the end drops the last entry, the youngest, when the list is full.
        for (uint32_t k = n - 1; k > at; --k) out[k] = out[k - 1];
        CarrierJobEntry e;
        e.job = uint16_t(i);
        e.age = j->age;
        from->GetEntrance(&e.x, &e.y);
        out[at] = e;
        if (filled < n) ++filled;
    }
    return filled;
}

int TransportJobPool::OldestDemands(uint8_t player, const uint16_t available[kUnitTypes], uint16_t out[kUnitTypes])
{
    for (int t = 0; t < kUnitTypes; ++t) out[t] = kNoJob;
    for (uint32_t i = 0; i <= pool_.highestUsed() && i < pool_.capacity(); ++i) {
        TransportJob* j = GetUsed(uint16_t(i));
        if (!j || j->kind != JobKind::kDemand || j->owner != player || j->state != JobState::kOpen) continue;
        const uint8_t t = j->ware;
        if (t >= kUnitTypes || available[t] == 0xFFFF) continue;
        // An empty place holds kNoJob, which lies past the default capacity, so the lookup gives
        // null and the first demand of a type is taken.
        const TransportJob* held = GetUsed(out[t]);
        if (!held) {
            out[t] = uint16_t(i);
        } else if (held->age >= j->age) {
            // Only a demand that loses to the held one ages. Of two at 61440 the lower slot wins
            // now, the other goes to 61441 and wins on the next call.
            j->Age();
        } else {
            out[t] = uint16_t(i);
        }
    }
    return 1;
}

uint16_t TransportJobPool::OldestJobOfHouse(uint16_t house)
{
    uint16_t result = kNoJob;
    uint32_t best = 0;
    for (uint32_t i = 0; i <= pool_.highestUsed() && i < pool_.capacity(); ++i) {
        const TransportJob* j = GetUsed(uint16_t(i));
        if (!j || j->source != house) continue;
        if (j->kind != JobKind::kDelivery && j->kind != JobKind::kGroundWare) continue;
        uint32_t key;
        if (j->state == JobState::kOpen) {
            key = uint32_t(j->age) + 1;
        } else if (j->state == JobState::kTaken) {
            key = 0;
        } else {
            continue;
        }
        if (key >= best) {
            result = uint16_t(i);
            best = j->age;
        }
    }
    return result;
}

// Call this before the job's state changes or its slot is released: it tests for kTaken, and
// afterwards the unit pool would not be told.
void TransportJobPool::CarrierDrops(uint16_t id, const TransportJob& j)
{
    if (j.state == JobState::kTaken && g_unitPool) g_unitPool->CancelDeliveryOfJob(id, j.owner);
}

void TransportJobPool::CancelForHouse(uint16_t id, uint16_t house)
{
    TransportJob* j = GetUsed(id);
    if (!j) return;
    switch (j->kind) {
    case JobKind::kDelivery:
        if (j->source == house) {
            CarrierDrops(id, *j);
            Remove(id);
        } else if (j->destination == house) {
            // The source is a different house that stays, so its offer is withdrawn here; Remove
            // then undoes the order.
            if (House* from = HouseOf(j->source)) from->OutputUnoffered(j->ware);
            CarrierDrops(id, *j);
            Remove(id);
        }
        break;
    case JobKind::kDemand:
        if (j->destination == house) Remove(id);
        break;
    case JobKind::kGroundWare:
    case JobKind::kFood:
        if (j->source == house) {
            CarrierDrops(id, *j);
            // The spot or the unit still wants its ware, so the request survives and goes back to
            // kNoSource, where MatchOffer can find it another house.
            j->source = 0xFFFF;
            j->state = JobState::kNoSource;
        }
        break;
    default:
        break;
    }
}

void TransportJobPool::CancelAllForHouse(uint16_t house)
{
    for (uint32_t i = 0; i <= pool_.highestUsed() && i < pool_.capacity(); ++i) {
        const TransportJob* j = GetUsed(uint16_t(i));
        if (!j) continue;
        const bool bySource = j->kind != JobKind::kDemand && j->source == house;
        // For the other two kinds the destination is a packed spot or a unit id, which may equal a
        // house id by chance: spot (5, 0) packs to 5.
        const bool byDestination = (j->kind == JobKind::kDelivery || j->kind == JobKind::kDemand) &&
                                   j->destination == house;
        if (bySource || byDestination) CancelForHouse(uint16_t(i), house);
    }
}

void TransportJobPool::CancelForUnit(uint16_t unit)
{
    const Unit* u = g_unitPool ? g_unitPool->GetUsed(unit) : nullptr;
    for (uint32_t i = 0; i <= pool_.highestUsed() && i < pool_.capacity(); ++i) {
        TransportJob* j = GetUsed(uint16_t(i));
        if (!j || j->kind != JobKind::kFood || j->destination != unit) continue;
        // The owner can be compared only while the unit exists; for one already gone the id alone
        // decides.
        if (u && j->owner != u->owner) continue;
        if (j->state != JobState::kNoSource) {
            if (House* from = HouseOf(j->source)) from->OutputUnoffered(j->ware);
        }
        CarrierDrops(uint16_t(i), *j);
        Remove(uint16_t(i));
    }
}

void TransportJobPool::Reopen(uint16_t id)
{
    TransportJob* j = GetUsed(id);
    if (!j) return;
    // Even a job that began at kUrgentAge starts again from 0 and loses its lead.
    j->age = 0;
    switch (j->kind) {
    case JobKind::kDelivery:
        // Picked up already (no source): the ware is lost with its carrier, and an open job
        // that nobody can pick up would hold the destination's ordered count for ever.
        if (j->source == 0xFFFF) {
            Remove(id);
            return;
        }
        j->state = JobState::kOpen;
        break;
    case JobKind::kDemand: break;
    default: j->state = j->source != 0xFFFF ? JobState::kOpen : JobState::kNoSource; break;
    }
}

void TransportJobPool::Save(ByteWriter& out) const { pool_.Save(out); }

bool TransportJobPool::Load(ByteReader& in)
{
    if (!pool_.Load(in)) return false;
    // Function pointers cannot come from saved data, so the pool gets its used test and clear
    // function again after loading.
    pool_.SetFunctions(JobIsUsed, ClearJob);
    return true;
}
