#include "world/players/ai.h"

#include "world/session/player_block.h"
#include "sys/byte_io.h"

#include <cstring>

namespace {

constexpr uint32_t kNoJob = 255;
constexpr uint16_t kNoId = 0xFFFF;
constexpr uint8_t kNone = 255;
// The unread parameter's high byte carries "builds no houses" through a save, so that a
// passive computer player stays passive after loading; files without it read as building.
constexpr size_t kNoBuildMarkAt = offsetof(AiParameters, unread) + 1;
constexpr uint8_t kNoBuildMark = 1;

}  // namespace

const AiParameters Ai::kDefaultParameters = {
    9, 7, 2, 2, 2, 15, 12, 14, 8, 7, 40, 0, 50, {9, 9, 6, 12}, {3, 3, 3, 4}, 250, 500,
};

void AiBuilder::Init(uint8_t p)
{
    std::memset(this, 0, sizeof *this);
    player = p;
    job.state = kNoJob;
    job.player = p;
    job.house = kNoId;
    job.plan = kNoId;
}

void AiArmy::Init(uint8_t p)
{
    std::memset(this, 0, sizeof *this);
    player = p;
    for (AiArmyGroup& g : groups) g.group = kNoId;
    for (AiAlarm& a : alarms) a.attacker = kNoId;
    for (AiAttack& a : attacks) a.type = kNone;
    for (auto& pos : mainPos) pos[0] = pos[1] = kNone;
    for (auto& row : subPos)
        for (auto& pos : row) pos[0] = pos[1] = kNone;
}

std::unique_ptr<Ai> Ai::InitForMission(uint8_t player)
{
    auto ai = std::make_unique<Ai>();
    ai->header.player = player;
    ai->header.params = kDefaultParameters;
    ai->header.build = 1;
    ai->builder.Init(player);
    ai->supply.player = player;
    ai->trainer.player = player;
    ai->trainer.pending = kNone;
    ai->army.Init(player);
    return ai;
}

void Ai::Save(ByteWriter& out) const
{
    AiTrainer t = trainer;
    t.ai = 0;
    AiArmy a = army;
    a.ai = 0;
    out.Record(builder);
    out.Record(supply);
    out.Record(t);
    out.Record(a);
    out.U8(header.player);
    AiParameters params = header.params;
    if (!builds()) reinterpret_cast<uint8_t*>(&params)[kNoBuildMarkAt] = kNoBuildMark;
    out.Record(params);
    out.U8(header.buildOrder);
    out.U32(header.jobPasses);
    out.U16(header.townCountdown);
    out.U16(header.trainerCountdown);
    out.U16(header.armyCountdown);
}

std::unique_ptr<Ai> Ai::LoadFromSave(ByteReader& in)
{
    auto ai = std::make_unique<Ai>();
    in.Record(ai->builder);
    in.Record(ai->supply);
    in.Record(ai->trainer);
    in.Record(ai->army);
    ai->header.player = in.U8();
    in.Record(ai->header.params);
    ai->header.buildOrder = in.U8();
    ai->header.jobPasses = in.U32();
    ai->header.townCountdown = in.U16();
    ai->header.trainerCountdown = in.U16();
    ai->header.armyCountdown = in.U16();
    // Each part indexes player tables with its own player byte.
    const uint8_t players[] = {ai->header.player, ai->builder.player, ai->supply.player,
                               ai->trainer.player, ai->army.player};
    if (!in.ok()) return nullptr;
    for (uint8_t p : players) {
        if (p >= kMaxPlayers) return nullptr;
    }
    uint8_t* params = reinterpret_cast<uint8_t*>(&ai->header.params);
    ai->header.build = params[kNoBuildMarkAt] == kNoBuildMark ? 0 : 1;
    params[kNoBuildMarkAt] = 0;
    ai->trainer.ai = 0;
    ai->army.ai = 0;
    return ai;
}
