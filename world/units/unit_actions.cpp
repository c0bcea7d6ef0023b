// What units do in a tick by their action. These wait for the actions of the
// idle, walking, working and fighting units; until then such a unit keeps still.

#include "world/units/unit_pool.h"

void UnitPool::UpdateIdle(uint16_t) {}
void UnitPool::UpdateWalk(uint16_t) {}
void UnitPool::UpdateEnterHouse(uint16_t) {}
void UnitPool::UpdateAttackHouse(uint16_t) {}
void UnitPool::UpdateStormRun(uint16_t) {}
void UnitPool::UpdateFight(uint16_t) {}
void UnitPool::UpdateNone(uint16_t) {}
void UnitPool::UpdateWorkOutside(uint16_t) {}
void UnitPool::UpdateInHouseQueue(uint16_t) {}
void UnitPool::UpdateAnimal(uint16_t) {}

int Unit::GoHome() { return 0; }
int Unit::StartDelivery() { return 0; }
