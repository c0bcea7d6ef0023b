#pragma once
// What the fuzz programs share: the generated data set as working directory, a quiet
// game session, and a scratch file for readers that only take paths.

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// Enters the data set named by HM_FUZZ_DATA; ends the program when it is not set.
void EnterDataSet();

// A single-player session on the empty world with a host that shows nothing.
void StartQuietSession();

// Starts single-player mission N as the menus do; false when its script is refused.
bool StartMission(uint32_t mission);

// Runs the session's main step the given number of times, each a tick later on a virtual clock.
void RunTicks(int ticks);

// Writes the input to a file of this process's own scratch folder and returns its path.
std::string WriteScratchFile(const uint8_t* data, size_t size, const char* name);

}  // namespace fuzz
