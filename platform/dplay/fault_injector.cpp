/*
 * Parses a fault description and then decides, packet by packet, when copies of it arrive.
 * Deliveries checks drop windows first, then draws for loss, delay and duplication from one seeded
 * generator. The order and number of draws are therefore part of the result: the same seed gives
 * the same faults only for the same sequence of calls.
 */
#include "platform/dplay/fault_injector.h"

#include "platform/os/clock.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace dplay {

namespace {

bool ParseNumber(const std::string& text, uint32_t& out)
{
    // strtoul accepts a sign and would turn "-1" into a huge value.
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    char* end = nullptr;
    errno = 0;
    unsigned long v = std::strtoul(text.c_str(), &end, 10);
    if (*end || errno == ERANGE || v > 0xFFFFFFFFul) return false;
    out = static_cast<uint32_t>(v);
    return true;
}

bool ParseRange(const std::string& text, uint32_t& low, uint32_t& high)
{
    // "20-80" gives 20 and 80, "50" gives 50 twice, and "80-20" is rejected.
    size_t dash = text.find('-');
    if (dash == std::string::npos) {
        if (!ParseNumber(text, low)) return false;
        high = low;
        return true;
    }
    return ParseNumber(text.substr(0, dash), low) && ParseNumber(text.substr(dash + 1), high) &&
           low <= high;
}

bool ParsePlayerAt(const std::string& text, uint32_t& player, std::string& rest)
{
    size_t at = text.find('@');
    if (at == std::string::npos) return false;
    rest = text.substr(at + 1);
    return ParseNumber(text.substr(0, at), player);
}

bool ParseItem(const std::string& key, const std::string& value, FaultSpec& s)
{
    if (key == "seed") return ParseNumber(value, s.seed);
    if (key == "loss") return ParseNumber(value, s.lossPercent) && s.lossPercent <= 100;
    if (key == "dup") return ParseNumber(value, s.duplicatePercent) && s.duplicatePercent <= 100;
    if (key == "delay") return ParseRange(value, s.delayMin, s.delayMax);
    std::string rest;
    if (key == "drop") {
        FaultSpec::DropWindow w;
        if (!ParsePlayerAt(value, w.player, rest) || !ParseRange(rest, w.from, w.to)) return false;
        s.drops.push_back(w);
        return true;
    }
    if (key == "slow") {
        FaultSpec::SlowPeer p;
        if (!ParsePlayerAt(value, p.player, rest) || !ParseNumber(rest, p.delay)) return false;
        s.slow.push_back(p);
        return true;
    }
    return false;
}

}  // namespace

bool FaultSpec::Any() const
{
    // delayMin needs no test, since a parsed range has low <= high.
    return lossPercent || duplicatePercent || delayMax || !drops.empty() || !slow.empty();
}

bool ParseFaultSpec(const std::string& text, FaultSpec& out, std::string& error)
{
    // Filled apart from `out`, so a bad item leaves the caller's spec unchanged.
    FaultSpec s;
    std::stringstream items(text);
    std::string item;
    while (std::getline(items, item, ',')) {
        if (item.empty()) continue;
        size_t eq = item.find('=');
        if (eq == std::string::npos || !ParseItem(item.substr(0, eq), item.substr(eq + 1), s)) {
            error = "bad fault item: " + item;
            return false;
        }
    }
    out = s;
    return true;
}

// The added 1 keeps seed 0 from giving a zero state, which xorshift can never leave.
FaultInjector::FaultInjector(const FaultSpec& faults)
    : spec_(faults), start_(os::TickCount()), state_(faults.seed * 0x9E3779B97F4A7C15ull + 1)
{
}

uint32_t FaultInjector::Next()
{
    // xorshift64*: cheap, seeded, and apart from the game's own generator.
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return static_cast<uint32_t>((state_ * 0x2545F4914F6CDD1Dull) >> 32);
}

uint32_t FaultInjector::Delay(uint32_t from, uint32_t to)
{
    uint32_t span = spec_.delayMax - spec_.delayMin;
    // Both ends are included: for 20-80 the span is 60, and Next() % 61 adds 0 to 60. A fixed
    // delay uses no draw.
    uint32_t d = spec_.delayMin + (span ? Next() % (span + 1) : 0);
    for (const FaultSpec::SlowPeer& p : spec_.slow) {
        // Extra delays add up when both ends are slow.
        if (p.player == from || p.player == to) d += p.delay;
    }
    return d;
}

bool FaultInjector::InDropWindow(uint32_t player, uint32_t now) const
{
    uint32_t t = os::Elapsed(start_, now);
    for (const FaultSpec::DropWindow& w : spec_.drops) {
        // The window is half open: 1000-3000 covers 1000 but not 3000.
        if (w.player == player && t >= w.from && t < w.to) return true;
    }
    return false;
}

std::vector<uint32_t> FaultInjector::Deliveries(uint32_t from, uint32_t to, uint32_t now)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (InDropWindow(from, now) || InDropWindow(to, now)) return {};
    if (spec_.lossPercent && Next() % 100 < spec_.lossPercent) return {};
    std::vector<uint32_t> times{now + Delay(from, to)};
    if (spec_.duplicatePercent && Next() % 100 < spec_.duplicatePercent) {
        // The copy draws its own delay, so it may arrive before the first.
        times.push_back(now + Delay(from, to));
    }
    return times;
}

}  // namespace dplay
