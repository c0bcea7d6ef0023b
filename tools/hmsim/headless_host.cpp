/*
 * Prints log messages and notices to standard output and supplies the in-game texts. printedOrder_
 * is the first message order not yet printed; it moves on after each printing and jumps to the
 * log's next order when a game is loaded.
 */
#include "tools/hmsim/headless_host.h"

#include "world/session/game_session.h"
#include "world/session/message_log.h"

#include <cstdio>

void HeadlessHost::LoadInterfaceResources()
{
    SpriteHost::LoadInterfaceResources();
    texts_.LoadFile("data\\misc\\text.lib");
    printedOrder_ = 0;
}

void HeadlessHost::FreeInterface()
{
    SpriteHost::FreeInterface();
    texts_.Free();
}

// Every message is followed by this call; the ones not printed yet go out in their order.
void HeadlessHost::RefreshMessageButtons()
{
    if (!printMessages || !g_messageLog) return;
    const uint32_t next = g_messageLog->nextOrder();
    // Slots need not lie in message order, so the whole pool is searched once for each order due.
    for (uint32_t order = printedOrder_; order < next; ++order) {
        for (uint16_t i = 0; i < g_messageLog->pool().capacity(); ++i) {
            const LogMessage* m = g_messageLog->Get(i);
            const char* text = g_messageLog->Text(i);
            if (!m || !text || m->order != order) continue;
            std::printf("message tick=%u kind=%u %s\n", g_session->tick(), unsigned(m->kind), text);
        }
    }
    printedOrder_ = next;
}

void HeadlessHost::GameLoaded(uint8_t, uint8_t) { printedOrder_ = g_messageLog ? g_messageLog->nextOrder() : 0; }

bool HeadlessHost::ShowNotice(uint8_t kind, const char* text)
{
    std::printf("notice tick=%u kind=%u %s\n", g_session->tick(), unsigned(kind), text ? text : "");
    std::fflush(stdout);
    if (kind == 1) outOfStep = true;
    // With a limit of 3 the first three stalls return true and the fourth returns false.
    if (kind == 2 && ++stalls > stallLimit) return false;
    return true;
}
