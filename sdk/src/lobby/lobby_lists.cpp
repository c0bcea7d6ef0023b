/*
 * Keeps a process-wide counter for user ids, and searches the user list from front to back for a
 * name, ignoring case and stopping at the first match.
 */
#include "sdk/src/lobby/lobby_lists.h"

#include <strings.h>

namespace {
std::atomic<uint32_t> g_nextUserId{1};
}

uint32_t NextUserId() { return g_nextUserId.fetch_add(1); }
uint32_t PeekNextUserId() { return g_nextUserId.load(); }

CUserEntry* CLobbyLists::FindUser(const std::string& name)
{
    for (auto& user : users)
        if (strcasecmp(user->name, name.c_str()) == 0) return user.get();
    return nullptr;
}

bool CLobbyLists::RemoveUser(const std::string& name)
{
    for (auto it = users.begin(); it != users.end(); ++it) {
        if (strcasecmp((*it)->name, name.c_str()) == 0) {
            // Erasing invalidates the iterator, so the loop must end here; pointers to the removed
            // entry dangle.
            users.erase(it);
            return true;
        }
    }
    return false;
}

void CLobbyLists::Clear()
{
    users.clear();
    rooms.clear();
    properties.clear();
    games.clear();
    entries.clear();
    pendingNames.clear();
}
