/*
 * Keeps players in a fixed array of shared pointers guarded by one named lock. A slot is empty,
 * holds a present player, or holds one flagged as removed, which lookups skip and which
 * DeleteRemoved, Enter or AddFirstFree later drops. Lookups return copies of the shared pointer,
 * so callers go on using a player after the lock is released.
 */
#include "sdk/src/session/player_container.h"

#include <strings.h>

CPlayerContainer::CPlayerContainer() : lock_("CPlayerContainer") {}

PlayerRef CPlayerContainer::Get(uint32_t slot)
{
    // Slot 64 passes this check but reads as empty, since Enter and AddFirstFree stop at 63.
    if (slot >= kSlots) return nullptr;
    CNamedLockGuard hold(lock_, "Get");
    const PlayerRef& player = slots_[slot];
    // The returned copy is made before the guard unlocks, so a concurrent Delete cannot free the
    // player in between.
    return player && !player->removed ? player : nullptr;
}

int32_t CPlayerContainer::FindByName(const std::string& name)
{
    CNamedLockGuard hold(lock_, "FindByName");
    for (uint32_t slot = 0; slot < kSlots; ++slot) {
        const PlayerRef& player = slots_[slot];
        // Case is ignored, so "ANNA" finds "anna". If two names match, the lowest slot wins.
        if (player && !player->removed && strcasecmp(player->name.c_str(), name.c_str()) == 0)
            return static_cast<int32_t>(slot);
    }
    return -1;
}

PlayerRef CPlayerContainer::FindByAddress(uint32_t address, uint16_t port)
{
    CNamedLockGuard hold(lock_, "FindByAddress");
    for (const PlayerRef& player : slots_)
        if (player && !player->removed && player->address == address && player->port == port) return player;
    return nullptr;
}

PlayerRef CPlayerContainer::FindByKey(uint32_t key)
{
    CNamedLockGuard hold(lock_, "FindByKey");
    for (const PlayerRef& player : slots_)
        if (player && !player->removed && player->key == key) return player;
    return nullptr;
}

uint32_t CPlayerContainer::Count()
{
    CNamedLockGuard hold(lock_, "Count");
    uint32_t count = 0;
    for (const PlayerRef& player : slots_) count += player && !player->removed;
    return count;
}

// The answer may be outdated once the lock is released; to go on using the player, call Get once
// and keep the result.
bool CPlayerContainer::IsPresent(uint32_t slot) { return Get(slot) != nullptr; }

PlayerRef CPlayerContainer::Enter(uint32_t slot, CTavoGame* game, uint32_t key)
{
    if (slot >= kUsableSlots) return nullptr;
    CNamedLockGuard hold(lock_, "Enter");
    PlayerRef& player = slots_[slot];
    // A present player is returned as it is, with its old key; the key argument counts just for a
    // new one.
    if (!player || player->removed) player = std::make_shared<CTavoPlayer>(game, key);
    return player;
}

int32_t CPlayerContainer::AddFirstFree(CTavoGame* game, uint32_t key)
{
    CNamedLockGuard hold(lock_, "AddFirstFree");
    for (uint32_t slot = 0; slot < kUsableSlots; ++slot) {
        PlayerRef& player = slots_[slot];
        // A removed player's slot counts as free: with 0 present, 1 removed and 2 empty, the new
        // player gets slot 1.
        if (player && !player->removed) continue;
        player = std::make_shared<CTavoPlayer>(game, key);
        return static_cast<int32_t>(slot);
    }
    return -1;
}

bool CPlayerContainer::IsKeyUsed(uint32_t key) { return FindByKey(key) != nullptr; }

void CPlayerContainer::Delete(uint32_t slot)
{
    if (slot >= kSlots) return;
    CNamedLockGuard hold(lock_, "Delete");
    // Drops the container's share whether or not the player is flagged. If it was the last share,
    // the player's destructor runs here, under the lock.
    slots_[slot].reset();
}

void CPlayerContainer::DeleteRemoved()
{
    CNamedLockGuard hold(lock_, "DeleteRemoved");
    for (PlayerRef& player : slots_)
        if (player && player->removed) player.reset();
}

void CPlayerContainer::DeleteAll()
{
    CNamedLockGuard hold(lock_, "DeleteAll");
    for (PlayerRef& player : slots_) player.reset();
}

std::vector<PlayerRef> CPlayerContainer::Present()
{
    CNamedLockGuard hold(lock_, "Present");
    std::vector<PlayerRef> present;
    for (const PlayerRef& player : slots_)
        if (player && !player->removed) present.push_back(player);
    return present;
}
