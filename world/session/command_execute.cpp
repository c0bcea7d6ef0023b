// The handlers of the command codes. Every handler checks its player's ownership and every
// argument before it touches anything; a command that fails a check is consumed silently.

#include "world/players/ai.h"
#include "world/session/command_queue.h"
#include "world/units/group_pool.h"
#include "world/units/unit_pool.h"

#include "world/session/game_session.h"
#include "world/houses/house_pool.h"
#include "world/houses/house_types.h"
#include "world/houses/unit_houses.h"
#include "world/houses/plan_pool.h"
#include "world/houses/store_pool.h"
#include "world/map/terrain_map.h"

namespace {

constexpr uint8_t kSoundPlaced = 7;
constexpr uint8_t kSoundDone = 8;

constexpr uint8_t kSchool = 13;
constexpr uint8_t kStorehouse = 11;
constexpr uint8_t kUnitShop = 18;
constexpr uint8_t kBarracks = 21;
constexpr uint8_t kBuilt = 2;

struct Args {
    uint8_t player;
    uint32_t a[4];
    uint16_t id(int i) const { return static_cast<uint16_t>(a[i]); }
    uint8_t byte(int i) const { return static_cast<uint8_t>(a[i]); }
};

GameSession& Session() { return *g_session; }

void SoundFor(uint8_t player, uint8_t sound)
{
    if (player == Session().localPlayer()) Session().host().PlaySound(sound);
}

// Ids are read from the low half of an argument, coordinates, types and wares from its low
// byte; the rest of the argument is ignored.
uint8_t OutputWare(uint8_t houseType, uint8_t slot)
{
    const HouseType* t = HouseTypes::Get(houseType);
    return t && slot < 4 ? t->outputs[slot] : HouseType::kNoWare;
}

bool OnMap(uint8_t x, uint8_t y) { return g_terrainMap && x < g_terrainMap->Width() && y < g_terrainMap->Height(); }

House* HouseOf(uint16_t id) { return g_housePool ? g_housePool->GetUsed(id) : nullptr; }
bool OwnedHouse(const Args& c, int i) { return g_housePool && g_housePool->IsOwnedBy(c.id(i), c.player); }
bool OwnedHouseOfType(const Args& c, uint8_t type)
{
    return OwnedHouse(c, 0) && HouseOf(c.id(0))->type == type;
}
bool Built(uint16_t house) { return HouseOf(house) && HouseOf(house)->state >= kBuilt; }
bool OwnedGroup(const Args& c, int i) { return g_groupPool && g_groupPool->IsOwnedBy(c.id(i), c.player); }

// The group of an owned soldier, or 0xFFFF.
uint16_t SoldierGroup(const Args& c)
{
    if (!g_unitPool || !g_unitPool->IsSoldierOf(c.id(0), c.player)) return 0xFFFF;
    return g_unitPool->Get(c.id(0))->GroupId();
}

using GroupOrder = void (Group::*)();

// A soldier without a group (just equipped) takes no order.
void OrderSoldierGroup(const Args& c, GroupOrder order)
{
    if (Group* g = g_groupPool ? g_groupPool->GetUsed(SoldierGroup(c)) : nullptr) (g->*order)();
}

void OrderOwnedGroup(const Args& c, GroupOrder order)
{
    if (OwnedGroup(c, 0)) (g_groupPool->Get(c.id(0))->*order)();
}

// Which order slots a house type has: workshops all four, type 23 the first two.
bool OrderSlotValid(uint8_t houseType, uint8_t slot)
{
    switch (houseType) {
    case 2: case 10: case 19: case 20: return slot < 4;
    case 23: return slot < 2;
    default: return false;
    }
}

void ChangeOrder(const Args& c, uint8_t code)
{
    if (!OwnedHouse(c, 0) || !Built(c.id(0))) return;
    House& house = *HouseOf(c.id(0));
    uint8_t type = house.type;
    if (!OrderSlotValid(type, c.byte(1))) return;
    // Workshops keep their order counters at the start of the type area.
    uint8_t slot = c.byte(1);
    int counter = house.typeArea[slot];
    int raised = 0;
    switch (code) {
    case 22:
        if (counter < 255) raised = 1;
        counter += raised;
        break;
    case 23:
        if (counter < 245) raised = 10;
        counter += raised;
        break;
    case 24:
        if (counter > 0) --counter;
        break;
    case 25:
        counter = counter <= 10 ? 0 : counter - 10;
        break;
    }
    house.typeArea[slot] = static_cast<uint8_t>(counter);
    if (Ai* ai = raised ? ComputerPlayerAi(c.player) : nullptr) ai->army.OnOrderRaised(OutputWare(type, slot), uint32_t(raised));
}

void Equip(const Args& c)
{
    if (!OwnedHouseOfType(c, kBarracks) || !Built(c.id(0))) return;
    Barracks barracks(*HouseOf(c.id(0)));
    const uint8_t soldier = c.byte(1);
    if (!barracks.CanEquip(soldier)) return;
    if (barracks.Equip(soldier)) SoundFor(c.player, kSoundDone);
}

void SetDistribution(const Args& c)
{
    if (c.byte(0) >= kHouseTypeCount || c.byte(1) >= kWareCount) return;
    Session().player(c.player).distribution[c.byte(0)][c.byte(1)] = c.byte(2);
}

void SetAlliance(const Args& c)
{
    uint8_t other = c.byte(0);
    if (other >= kMaxPlayers) return;
    Session().player(c.player).allied[other] = c.a[1];
    uint8_t local = Session().localPlayer();
    if (c.player == local || other == local) Session().host().RefreshPlayerLabels();
}

void PlacePlan(const Args& c)
{
    uint8_t x = c.byte(0), y = c.byte(1), kind = c.byte(2), type = c.byte(3);
    if (!OnMap(x, y) || kind < 1 || kind > 6 || type >= kHouseTypeCount) return;
    bool placeable = g_planPool && g_planPool->CanPlace(c.player, kind, x, y, type);
    uint16_t plan = 0xFFFF;
    if (placeable) {
        plan = g_planPool->Add(c.player, x, y, kind, type);
        SoundFor(c.player, kSoundPlaced);
    }
    if (Ai* ai = ComputerPlayerAi(c.player)) ai->builder.OnHouseEvent(kind, plan != 0xFFFF, plan);
}

void RemovePlan(const Args& c)
{
    if (!OnMap(c.byte(0), c.byte(1))) return;
    if (g_planPool) g_planPool->RemoveAt(c.player, c.byte(0), c.byte(1));
    SoundFor(c.player, kSoundDone);
}

void JoinGroups(uint16_t group, uint16_t other)
{
    Group* g = g_groupPool->GetUsed(group);
    Group* o = g_groupPool->GetUsed(other);
    if (g && o && g != o) g->Join(*o);
}

void Dispatch(uint8_t code, const Args& c)
{
    switch (code) {
    case 1:
        if (OwnedHouse(c, 0)) HouseOf(c.id(0))->ToggleRepair();
        break;
    case 3: OrderSoldierGroup(c, &Group::Halt); break;
    case 4:
        if (OwnedGroup(c, 0) && OwnedGroup(c, 1)) JoinGroups(c.id(1), c.id(0));
        break;
    case 5: OrderSoldierGroup(c, &Group::Split); break;
    case 7:
        if (OwnedGroup(c, 0) && OnMap(c.byte(1), c.byte(2)) && (c.byte(3) <= 7 || c.byte(3) == 255)) {
            g_groupPool->Get(c.id(0))->Walk(c.byte(1), c.byte(2), c.byte(3));
        }
        break;
    case 8:
        if (OwnedGroup(c, 0) && OnMap(c.byte(1), c.byte(2))) {
            g_groupPool->Get(c.id(0))->AttackPosition(c.byte(1), c.byte(2));
        }
        break;
    case 9: OrderSoldierGroup(c, &Group::Feed); break;
    case 10: OrderSoldierGroup(c, &Group::Storm); break;
    case 11: OrderOwnedGroup(c, &Group::TurnLeft); break;
    case 12: OrderOwnedGroup(c, &Group::TurnRight); break;
    case 13: OrderOwnedGroup(c, &Group::AddColumn); break;
    case 14: OrderOwnedGroup(c, &Group::RemoveColumn); break;
    case 15: Equip(c); break;
    case 16:
        if (OwnedHouse(c, 0)) g_housePool->Destroy(c.id(0));
        break;
    case 17:
        if (c.byte(0) < kUnitTypeCount && g_housePool) g_housePool->TrainFirstEligible(c.player, c.byte(0));
        break;
    case 18:
        if (OwnedHouseOfType(c, kSchool) && Built(c.id(0))) School(*HouseOf(c.id(0))).CancelTraining();
        break;
    case 19:
        if (OwnedHouseOfType(c, kSchool) && c.byte(1) < kUnitTypeCount) {
            School(*HouseOf(c.id(0))).Enqueue(c.byte(1));
            SoundFor(c.player, kSoundDone);
        }
        break;
    case 20:
        if (OwnedHouseOfType(c, kSchool) && c.byte(1) < 5) {
            School(*HouseOf(c.id(0))).RemoveEntry(c.byte(1));
            SoundFor(c.player, kSoundDone);
        }
        break;
    case 21:
        if (OwnedHouseOfType(c, kStorehouse) && Built(c.id(0)) && c.byte(1) < kWareCount) {
            if (Store* s = HouseOf(c.id(0))->GetStore()) s->ToggleAccept(c.byte(1));
        }
        break;
    case 22: case 23: case 24: case 25: ChangeOrder(c, code); break;
    case 26:
        if (OwnedHouse(c, 0) && Built(c.id(0))) {
            House& h = *HouseOf(c.id(0));
            h.acceptsDeliveries = h.acceptsDeliveries ? 0 : 1;
        }
        break;
    case 27: SetDistribution(c); break;
    case 28: SetAlliance(c); break;
    case 29: PlacePlan(c); break;
    case 30: RemovePlan(c); break;
    case 32:
        if (OwnedHouseOfType(c, kUnitShop) && HouseOf(c.id(0))->CanBuy(c.byte(1))) HouseOf(c.id(0))->BuyUnit(c.byte(1));
        break;
    case kCommandPlayerLeft:
        // Every machine runs this at the same turn, so the player stops everywhere at once.
        g_session->player(c.player).present = 0;
        break;
    default:  // 2, 6, 31 and codes outside 1..33 do nothing
        break;
    }
}

}  // namespace

void CommandQueue::Execute(Command c)
{
    // Blocks from the network never passed Push, so the player is checked again here.
    if (!g_session || c.player >= g_session->playerCount() || c.player >= kMaxPlayers) return;
    Args args{c.player, {c.arg[0], c.arg[1], c.arg[2], c.arg[3]}};
    Dispatch(c.code, args);
}
