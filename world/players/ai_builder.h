#pragma once
// The town builder of a computer player: one placement job at a time (site search, house
// plan, road, fields, waiting for the house), and the upkeep of the town around it.

#include <cstddef>
#include <cstdint>

namespace AiJobState {
constexpr uint8_t kSearching = 0;
constexpr uint8_t kPlanPushed = 1;
constexpr uint8_t kPlanAccepted = 3;
constexpr uint8_t kWaitingForRoad = 4;
constexpr uint8_t kFields = 5;
constexpr uint8_t kWaitingForHouse = 6;
constexpr uint8_t kFinished = 7;
constexpr uint8_t kFailed = 8;
constexpr uint32_t kNone = 255;
}  // namespace AiJobState

#pragma pack(push, 1)
struct AiJob {
    static constexpr uint8_t kMaxAttempts = 75;
    static constexpr uint8_t kAreaIndexWrap = 100;

    uint8_t attempts;
    uint8_t houseType;
    uint32_t state;  // a state byte and three zero bytes read as one word; 255 = no job
    uint8_t areaIndex;
    uint8_t player;
    uint8_t stepCount;
    int32_t rect[4];  // left, top, right, bottom; right and bottom exclusive
    uint8_t siteX, siteY;
    uint8_t startX, startY;
    uint16_t roadsPlanned;
    uint16_t roadsAccepted;
    uint16_t house;
    uint16_t plan;
    uint8_t tail;  // completes the record's 38 bytes

    void Init(uint8_t p, uint8_t type, uint8_t x, uint8_t y);
    bool Running() const { return state != AiJobState::kNone; }
    // Types that search in map areas of their resource rather than around the start.
    static bool UsesAreas(uint8_t type) { return type == 3 || type == 4 || type == 5 || type == 14; }

    void OnPlanResult(bool accepted, uint16_t planId);
    void OnRoadPlanned();
    void SetHouse(uint16_t houseId);
    void MarkBuilt(uint16_t houseId);
    // False when no attempt is left.
    bool NextAttempt();
    // 4 waiting for the road, 0 done or moved on, 5 given up.
    int StepRoads();
    int PlanFields(uint8_t kind);
    void Undo();
};

struct AiBuilder {
    static constexpr uint16_t kFailedMark = 70;
    static constexpr uint8_t kCycles = 32;
    static constexpr uint8_t kUpkeepCycle = 15;
    static constexpr uint8_t kLinkCycle = 30;

    uint8_t player;
    uint8_t startX, startY;
    uint8_t cycle;
    AiJob job;
    uint16_t failed[29];
    uint32_t waitFlag;
    uint16_t houseCursor;

    void Init(uint8_t p);
    void Reset();
    bool HasFailed(uint8_t type) const { return type < 29 && failed[type] != 0; }
    bool StartJob(uint8_t type);
    void Tick();
    void CheckHouses();

    // Hooks of the command executor, the house pool and the unit code.
    void OnHouseEvent(uint8_t kind, bool accepted, uint16_t planId);
    void OnEventA(uint16_t houseId);
    void OnEventB(uint16_t houseId);
    // A destroyed site (a house id) or a plan a builder gave up (a plan id) of the job.
    void RestartJob(uint16_t houseId, uint16_t planId);
};
#pragma pack(pop)

static_assert(sizeof(AiJob) == 38);
static_assert(offsetof(AiJob, state) == 2);
static_assert(offsetof(AiJob, rect) == 9);
static_assert(offsetof(AiJob, house) == 33);
static_assert(sizeof(AiBuilder) == 106);
static_assert(offsetof(AiBuilder, failed) == 42);
