#pragma once
// Turns a delivered event record into the call of the application's game
// sink that its code stands for; codes without a sink call go to nobody.

#include "sdk/src/base/dispatcher_job.h"

class ITavoGameSink;

class CGameSinkTarget final : public CEventTarget {
public:
    explicit CGameSinkTarget(ITavoGameSink* sink) : sink_(sink) {}
    void OnEvent(const CEventRecord& record) override;
    ITavoGameSink* Sink() const { return sink_; }

private:
    ITavoGameSink* sink_;
};
