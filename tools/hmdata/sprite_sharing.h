#pragma once
// Frames whose pictures are identical name one sprite number, so that a picture is stored
// once. The builders draw every frame at its own number; the definitions as written name,
// for each frame, the lowest number holding the same image, and the sprite lists as
// written keep only the numbers something names.

#include <cstdint>
#include <vector>

class SpriteList;

namespace art {

// For each number of the list, the lowest number whose image has the same size, offsets
// and pixels; an empty number, and one marked `apart`, maps to itself, and no other maps
// to one marked.
std::vector<uint32_t> FirstOfEqualImages(const SpriteList& list, const std::vector<bool>& apart);

// The drawn lists' equal images, found once per run. Sound keys stay apart: a sound map
// names its frames by sprite, so a shared key would sound on every frame showing it.
struct SharedSprites {
    std::vector<uint32_t> houses, units, trees;
};
const SharedSprites& SharedSpriteNumbers();
// Moves every sprite number of the installed definitions to the first of its equals.
void UseSharedNumbers(const SharedSprites& shared);

// The numbers the installed definitions name in each list, and those the game names
// itself (site stacks, thoughts).
std::vector<bool> NamedHouseSprites();
std::vector<bool> NamedUnitSprites();
std::vector<bool> NamedTreeSprites();

// `out` holds the images of `drawn` at the numbers `keep` marks, its count ending after
// the last of them.
bool KeepNamed(const SpriteList& drawn, const std::vector<bool>& keep, SpriteList& out);

}  // namespace art
