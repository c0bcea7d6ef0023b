#pragma once
// The local player's view of the running world as the game draws it (terrain, what stands
// on it, the minimap), written headless as a PCX file.

#include <cstdint>
#include <string>

struct ShotOptions {
    std::string path;
    bool viewGiven = false;
    int32_t viewX = 0;
    int32_t viewY = 0;
    // The tile the mission centred the view on, when it did.
    bool centreGiven = false;
    int32_t centreX = 0;
    int32_t centreY = 0;
    int resolution = 1;
};

// False with a message when the picture could not be written.
bool WriteShot(const ShotOptions& options, std::string& error);
