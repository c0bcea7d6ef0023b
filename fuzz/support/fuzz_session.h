#pragma once
// What the fuzz programs share: the generated data set as working directory, a quiet
// game session, and a scratch file for readers that only take paths.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fuzz {

// Enters the data set named by HM_FUZZ_DATA; ends the program when it is not set.
void EnterDataSet();

// A single-player session on the empty world with a host that shows nothing.
void StartQuietSession();

// Starts single-player mission N as the menus do; false when its script is refused.
bool StartMission(uint32_t mission);

// Mission 1 started and run 10 ticks, as saved-game bytes: where the network readers begin
// every input. Ends the program when the mission does not start.
std::vector<uint8_t> StartedMissionBytes();

// When a definition table is read over the one the game loaded: after a started mission read
// its own (unit.dat, houses.dat), or after the session start and before the script runs
// (mapelem.dat, pattern.dat). Mission 1 then ticks on the read table.
enum class TableRead { kAfterMission, kBeforeScript };
void RunMissionOnTable(TableRead when, const std::function<void()>& read);

// Runs the session's main step the given number of times, each a tick later on a virtual clock.
void RunTicks(int ticks);

// Writes the input to a file of this process's own scratch folder and returns its path.
std::string WriteScratchFile(const uint8_t* data, size_t size, const char* name);

}  // namespace fuzz
