/*
 * Flies missiles from tile to tile and applies what they hit. Launch fills a slot with a start, a
 * distance and a flight time, Tick moves each missile through Projectile::Step, and a missile that
 * has arrived goes through Arrive to HitHouse or HitPerson before its slot is released. A slot is
 * free when its kind is kFree. The arc table is shared by all missiles and is not saved, so the
 * constructor and Load build it.
 */
#include "world/units/projectile_pool.h"

#include <cmath>
#include <cstdlib>

#include "sys/byte_io.h"
#include "world/core/game_random.h"
#include "world/houses/house.h"
#include "world/houses/house_pool.h"
#include "world/units/unit.h"
#include "world/units/unit_helpers.h"
#include "world/units/unit_pool.h"
#include "world/units/unit_types.h"

ProjectilePool* g_projectilePool = nullptr;

using namespace unit_helpers;

namespace {

constexpr int kTilePixels = 40;
constexpr int32_t kStoneLift = 50;
constexpr uint8_t kSoundIncoming = 58;
constexpr uint8_t kSoundHeavyImpact = 77;
constexpr uint16_t kIncomingTicksLeft = 5;
constexpr uint8_t kLastUnitKind = 40;

// Where the heavier shots leave the shooter, by its facing.
constexpr int8_t kLaunchOffset28[8][2] = {{0, -52}, {20, -44}, {28, -36}, {23, -23},
                                           {0, -18}, {-23, -24}, {-32, -38}, {-24, -40}};
constexpr int8_t kLaunchOffset29[8][2] = {{0, -30}, {29, -32}, {42, -18}, {31, -3},
                                           {0, 3}, {-31, -2}, {-44, -18}, {-30, -32}};

bool MissileIsUsed(const uint8_t* record) { return reinterpret_cast<const Projectile*>(record)->IsUsed(); }
void ClearMissile(uint8_t* record) { reinterpret_cast<Projectile*>(record)->kind = Projectile::kFree; }

struct Pixel {
    int32_t x, y;
};

// The ground's height lifts a tile's point on the screen.
Pixel PixelPoint(uint8_t x, uint8_t y)
{
    // Takes the middle of the tile's width at its upper edge: tile (3, 2) with shade 10 and height
    // 30 gives x 140 and y 80 + 10 - 30 = 60. Without a tile the y stays 80.
    const Tile* t = TileAt(x, y);
    return {kTilePixels * x + kTilePixels / 2, kTilePixels * y + (t ? int32_t(t->shade) - int32_t(t->height) : 0)};
}

uint16_t FlightTime(int32_t dx, int32_t dy)
{
    // Scales |dx| + |dy| instead of taking a root, which is exact on diagonals and short on
    // straight lines. A dx of 120 gives 84 / 26 = 3 ticks; a sum of 36 or less gives 0, which
    // Launch refuses.
    const double length = double(std::abs(dx) + std::abs(dy)) * 0.707106781186595;
    return uint16_t(int64_t(length) / 26);
}

uint8_t FlightDirection(int32_t dx, int32_t dy)
{
    int32_t angle;
    if (dy == 0) {
        angle = dx >= 0 ? 90 : 270;
    } else {
        const double a = std::atan2(double(dy), double(dx));
        const int32_t deg = int32_t(a * 1000.0 / 3.1415926535 * 180.0 * -0.001);
        // Turns the mathematical angle into a compass angle for a screen whose y grows downward:
        // dx 10, dy 10 gives deg -45 and angle 135.
        angle = ((90 - deg) % 360 + 360) % 360;
    }
    // Adding 22 centres each 45 degree sector on its direction: 338 to 22 degrees give 0, and 135
    // gives 157 / 45 = 3.
    return uint8_t(((angle + 22) % 360) / 45);
}

void Kill(Unit& victim, uint8_t shooterOwner)
{
    // A unit already dying is not counted or killed a second time.
    if (victim.action == kActionDying) return;
    if (victim.owner == LocalPlayer()) CountResult(kOwnUnitsLost);
    if (shooterOwner == LocalPlayer()) CountResult(kEnemyUnitsKilled);
    victim.hitPoints = 0;
    victim.Die();
}

}  // namespace

void Projectile::Step(const int32_t* arcTable)
{
    ++tick;
    // The position is always worked out from the start, so rounding does not add up over the
    // flight, and the 64-bit products cannot overflow.
    const int32_t t = tick, T = flightTime > 0 ? flightTime : 1;
    const int32_t x = startX + int32_t(int64_t(deltaX) * t / T);
    const int32_t y = startY + int32_t(int64_t(deltaY) * t / T);
    int32_t arc = 0;
    if (kind == 29) {
        frame = 2;
    } else {
        // With t up to T the index stays within 0 to 511 and the frame within 0 to 4. For T = 10
        // and t = 5 they are 255 and 2.
        arc = arcTable[int64_t(t) * 511 / T];
        frame = uint8_t(t * 5 / (T + 1));
    }
    curX = x;
    // The lift grows with the flight time: at T = 10 the table's peak of 1638 raises the missile
    // by 16380 >> 8 = 63 pixels.
    curY = y - int32_t((int64_t(T) * arc) >> 8);
}

ProjectilePool::ProjectilePool(uint32_t capacity)
{
    pool_.Init(capacity, sizeof(Projectile), MissileIsUsed, ClearMissile);
    BuildArcTable();
}

void ProjectilePool::BuildArcTable()
{
    for (int k = 0; k < kArcSize / 2; ++k) {
        // Fills both halves as mirror images, rising from 102 at the ends to 1638 at the two
        // middle entries.
        arc_[k] = int32_t(std::sqrt(double(k + 1)) * 256.0 * 0.4);
        arc_[kArcSize - 1 - k] = arc_[k];
    }
}

Projectile* ProjectilePool::Get(uint16_t id) { return PoolRecord<Projectile>(pool_, id); }
const Projectile* ProjectilePool::Get(uint16_t id) const { return PoolRecord<Projectile>(pool_, id); }

uint16_t ProjectilePool::Launch(uint8_t fromX, uint8_t fromY, uint8_t toX, uint8_t toY, uint8_t kind,
                                uint8_t owner, uint8_t facing)
{
    const uint32_t slot = pool_.Alloc();
    if (slot == ObjectPool::kNone || slot >= kNone) return kNone;
    uint16_t id = uint16_t(slot);
    Projectile& p = *Get(id);
    // Set before the checks below, because ReleaseId frees only a slot whose kind marks it as
    // used.
    p.kind = kind;
    if (!HaveMap() || !g_terrainMap->InMap(fromX, fromY) || !g_terrainMap->InInner(toX, toY)) {
        ReleaseId(id);
        return kNone;
    }
    p.owner = owner;
    p.targetX = toX;
    p.targetY = toY;
    Pixel start = PixelPoint(fromX, fromY);
    if (kind == Projectile::kHouseStone) start.y -= kStoneLift;
    if ((kind == 28 || kind == 29) && facing < 8) {
        const int8_t* offset = kind == 28 ? kLaunchOffset28[facing] : kLaunchOffset29[facing];
        start.x += offset[0];
        start.y += offset[1];
    }
    const Pixel target = PixelPoint(toX, toY);
    p.startX = start.x;
    p.startY = start.y;
    p.deltaX = target.x - start.x;
    p.deltaY = target.y - start.y;
    p.tick = 0;
    p.flightTime = FlightTime(p.deltaX, p.deltaY);
    if (p.flightTime == 0) {
        ReleaseId(id);
        return kNone;
    }
    p.direction = FlightDirection(p.deltaX, p.deltaY);
    // The first step is taken here, so a missile with a flight time of 1 has already arrived when
    // the next Tick sees it.
    p.Step(arc_);
    return id;
}

void ProjectilePool::ReleaseId(uint16_t& id)
{
    if (Projectile* p = Get(id); p && p->IsUsed()) pool_.Release(id);
    id = kNone;
}

void ProjectilePool::Tick()
{
    for (uint32_t i = 0; i < pool_.capacity(); ++i) {
        Projectile& p = *Get(uint16_t(i));
        if (!p.IsUsed()) continue;
        if (!p.Arrived()) {
            // Launch has already used one tick, so flights of 5 ticks or fewer never have 5 left
            // here and make no incoming sound.
            if (p.flightTime - p.tick == kIncomingTicksLeft) PlaySoundAt(kSoundIncoming, p.targetX, p.targetY);
            p.Step(arc_);
            continue;
        }
        // The hit falls one Tick after the last step: with flight time 3, Launch makes step 1, two
        // Ticks make steps 2 and 3, and the third Tick hits.
        Arrive(p);
        uint16_t id = uint16_t(i);
        ReleaseId(id);
    }
}

// The target is a tile, not a unit: whoever stands there on arrival is hit. A used house on the
// tile takes the hit instead.
void ProjectilePool::Arrive(Projectile& p)
{
    const Tile* t = TileAt(p.targetX, p.targetY);
    if (!t) return;
    if (t->flags & Tile::kFlagHouse) {
        const uint16_t houseId = g_terrainMap->HouseAt(p.targetX, p.targetY);
        if (g_housePool && g_housePool->GetUsed(houseId)) {
            HitHouse(p, houseId);
            return;
        }
    }
    HitPerson(p);
}

void ProjectilePool::HitHouse(Projectile& p, uint16_t houseId)
{
    uint16_t damage = 1;
    if (p.kind == 28 || p.kind == 29) {
        PlaySoundAt(kSoundHeavyImpact, p.targetX, p.targetY);
        damage = p.kind == 28 ? 6 : 4;
    }
    // Arrive has checked that the house is in use, which the dereference depends on.
    House& h = *g_housePool->GetUsed(houseId);
    if (h.Damage(damage) != 0) return;
    // Copied before Destroy, since the house record is not to be read afterwards.
    const uint8_t houseOwner = h.owner;
    g_housePool->Destroy(houseId);
    if (houseOwner == LocalPlayer()) CountResult(kOwnHousesLost);
    if (p.owner == LocalPlayer()) CountResult(kEnemyHousesDestroyed);
}

void ProjectilePool::HitPerson(const Projectile& p)
{
    const Tile* t = TileAt(p.targetX, p.targetY);
    Unit* victim = t && g_unitPool ? g_unitPool->GetUsed(t->unit) : nullptr;
    if (!victim || !victim->IsPerson()) return;
    if (p.kind == Projectile::kHouseStone) {
        Kill(*victim, p.owner);
        return;
    }
    const UnitType* shooter = UnitTypes::Get(p.kind);
    const UnitType* target = UnitTypes::Get(victim->type);
    const uint32_t attack = shooter ? shooter->attack : 0;
    // A defence of 0 in the data would divide by zero: it counts as 1.
    const uint32_t defence = target && target->defence > 0 ? target->defence : 1;
    // Whole-number division: attack 30 against defence 4 gives 7, so the draw must be below 7. An
    // attack smaller than the defence gives 0 and never hits.
    const uint32_t chance = attack / defence;
    // Drawn on every test, so the random sequence does not depend on the chance.
    const uint16_t draw = g_gameRandom ? g_gameRandom->Below(60) : 0;
    if (draw >= chance) return;
    const uint16_t damage = p.kind == 28 ? 2 : p.kind == 29 ? 4 : 1;
    // Strictly more than the damage, so the unsigned subtraction never reaches 0 or wraps; equal
    // hit points mean death.
    if (victim->hitPoints > damage) {
        victim->hitPoints = uint16_t(victim->hitPoints - damage);
    } else {
        Kill(*victim, p.owner);
    }
}

void ProjectilePool::Save(ByteWriter& out) const { pool_.Save(out); }

bool ProjectilePool::Load(ByteReader& in)
{
    // Read into a separate pool that replaces the current one only after each used record has
    // passed, so a refused load leaves the missiles in flight unchanged.
    ObjectPool read;
    read.Init(pool_.capacity(), sizeof(Projectile), MissileIsUsed, ClearMissile);
    if (!read.Load(in)) return false;
    for (uint32_t i = 0; i < read.capacity(); ++i) {
        const Projectile& p = *PoolRecord<Projectile>(read, i);
        if (!p.IsUsed()) continue;
        if (p.kind > kLastUnitKind || p.owner > 7 || p.flightTime == 0 || p.tick > p.flightTime) return false;
        if (p.frame > 4 || p.direction > 7) return false;
    }
    pool_ = std::move(read);
    BuildArcTable();
    return true;
}

// Load does not look at target tiles; this applies the same inner-map rule as Launch to a given
// map.
bool ProjectilePool::TargetsInside(const TerrainMap& map) const
{
    for (uint32_t i = 0; i < pool_.capacity(); ++i) {
        const Projectile& p = *Get(uint16_t(i));
        if (p.IsUsed() && !map.InInner(p.targetX, p.targetY)) return false;
    }
    return true;
}
