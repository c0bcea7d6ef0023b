#pragma once
// The searches and plans behind a placement job: sites, roads to the nearest houses, and the
// links between houses that the builder lays on the side.

#include <cstdint>
#include <vector>

struct AiBuilder;
struct AiJob;

namespace AiPlanner {

constexpr uint16_t kNoRoad = 0xFFFF;
constexpr uint16_t kNoHouseNear = 0xFFFE;
constexpr int kMaxCandidates = 15;

struct Site {
    uint8_t x, y;  // the plan point
};

// 1 ended well, 4 waits for its road, 5 gave up, 0 nothing to report.
int StepJob(AiJob& job);
// 0 planned, 2 no site, 3 no map area, 6 the plan was refused.
int RunJob(AiJob& job);
std::vector<Site> Search(const AiJob& job);
// Whether the `depth` rows from (x, y) on pass the type's tile test over `width` tiles.
bool TestRow(uint8_t type, uint8_t player, int x, int y, int width, int depth);
uint16_t ConnectToNearHouses(uint8_t player, uint8_t x, uint8_t y);
uint16_t PlanRoad(uint8_t player, uint8_t x, uint8_t y, uint8_t targetX, uint8_t targetY);
uint16_t TraceRoad(uint8_t player, uint8_t x, uint8_t y);
void LinkNextHouse(AiBuilder& builder);

}  // namespace AiPlanner
