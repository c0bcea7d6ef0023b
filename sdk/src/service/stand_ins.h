#pragma once
// What the library answers for the pieces that are not built yet: the game
// session and its interfaces, and the load-time objects they own.

#include <cstdint>

#include "sdk/src/base/named_lock.h"

namespace standin {

// Load-time objects of the pieces to come, each with its named lock.
struct DispatcherJob {
    CNamedLock lock{"PJ"};
};
struct PlayerContainer {
    CNamedLock lock{"CPlayerContainer"};
};

} // namespace standin
