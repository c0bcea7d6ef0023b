#pragma once
// Finds sessions on the local network: a query broadcast from the game data
// socket, and every answer handed to the application's query sink.

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/os/clock.h"
#include "tavo/tavo.h"

class CTavoGameQuery final : public ITavoGameQuery {
public:
    using Send = std::function<bool(const uint8_t* bytes, size_t length, uint32_t address, uint16_t port)>;

    explicit CTavoGameQuery(Send send, os::Clock* clock = nullptr);

    uint32_t Query(uint32_t applicationIdA, uint32_t applicationIdB) override;
    uint32_t SetSink(ITavoGameQuerySink* sink) override;
    uint32_t TakeSink(ITavoGameQuerySink** sink) override;

    // On the network poll thread: one answer as the receiver passed it on.
    void OnQueryAnswer(const std::vector<uint8_t>& answer);

private:
    Send send_;
    os::Clock* clock_;
    std::recursive_mutex mutex_;
    ITavoGameQuerySink* sink_ = nullptr;
};
