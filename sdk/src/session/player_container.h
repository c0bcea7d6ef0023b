#pragma once
// The players of the session in their slots. A player marked removed counts
// as absent for every lookup; it is deleted by the next session tick. Lookups
// hand out shared players, so one deleted meanwhile stays whole for its holder.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sdk/src/base/named_lock.h"
#include "sdk/src/session/tavo_player.h"

using PlayerRef = std::shared_ptr<CTavoPlayer>;

class CPlayerContainer {
public:
    static constexpr uint32_t kSlots = 65;
    // Slots that may be in use: 0 to 63.
    static constexpr uint32_t kUsableSlots = 64;

    CPlayerContainer();

    PlayerRef Get(uint32_t slot);
    int32_t FindByName(const std::string& name);
    PlayerRef FindByAddress(uint32_t address, uint16_t port);
    PlayerRef FindByKey(uint32_t key);
    uint32_t Count();
    bool IsPresent(uint32_t slot);
    // The player at the slot, created with the key when empty or removed.
    PlayerRef Enter(uint32_t slot, CTavoGame* game, uint32_t key);
    // -1 when every usable slot is taken.
    int32_t AddFirstFree(CTavoGame* game, uint32_t key);
    bool IsKeyUsed(uint32_t key);
    void Delete(uint32_t slot);
    void DeleteRemoved();
    void DeleteAll();
    // Every present player, in slot order.
    std::vector<PlayerRef> Present();

private:
    CNamedLock lock_;
    PlayerRef slots_[kSlots];
};
