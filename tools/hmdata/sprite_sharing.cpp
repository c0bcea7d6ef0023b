/*
 * Finds pictures that are equal within the house, unit and tree lists, points the installed
 * definitions at the lowest number of each set, and works out which numbers are still in use. The
 * path runs from the list builders through FirstOfEqualImages into tables indexed by old number,
 * then through UseSharedNumbers into the definitions, and back out of those as marks that
 * KeepNamed uses to thin a list. The tables are made at the first call of SharedSpriteNumbers,
 * with the sound keys installed at that moment, and stay the same for the rest of the run.
 */
#include "tools/hmdata/sprite_sharing.h"

#include <cstring>
#include <map>
#include <string>
#include <tuple>

#include "game/resources/sprite_list.h"
#include "sys/sys_bitmap.h"
#include "tools/hmdata/house_art.h"
#include "tools/hmdata/unit_art.h"
#include "tools/hmdata/world_content.h"
#include "world/houses/house_types.h"
#include "world/map/map_element_table.h"
#include "world/units/unit_types.h"

namespace art {

namespace {

// The numbers the game draws by itself rather than through the definitions.
constexpr uint32_t kSiteStacksFirst = 259, kSiteStacksLast = 271;
// Eight numbers per thought. The last one is inclusive, which is why NamedUnitSprites loops with
// <=.
constexpr uint32_t kThoughtsLast = kThoughtSpriteBase + 8 * kThoughts - 1;

using ImageKey = std::tuple<uint16_t, uint16_t, int32_t, int32_t, std::string>;

// The key holds the pixels themselves rather than a hash, so two images meet in the map only when
// they really are equal. Offsets belong to it because the same pixels drawn at another offset make
// a different picture.
ImageKey KeyOf(const SYS_BITMAP& image)
{
    const char* bytes = reinterpret_cast<const char*>(image.pixels);
    return {image.width, image.height, image.xOffset, image.yOffset,
            bytes ? std::string(bytes, image.Area()) : std::string()};
}

// A number beyond the table comes back unchanged, so an empty table, as left by a failed build,
// changes nothing. The cast loses nothing for tables from FirstOfEqualImages, where an entry is at
// most its own index.
uint16_t Shared(const std::vector<uint32_t>& first, uint16_t number)
{
    return number < first.size() ? uint16_t(first[number]) : number;
}

// The records sit packed in their tables, so they are edited as copies.
void ShareAnimation(void* at, const std::vector<uint32_t>& first)
{
    Animation a;
    std::memcpy(&a, at, sizeof a);
    // All slots are rewritten, also those after frameCount. The no-frame marker is passed over so
    // that it is never looked up as a sprite number.
    for (uint16_t& frame : a.frames)
        if (frame != Animation::kNoFrame) frame = Shared(first, frame);
    std::memcpy(at, &a, sizeof a);
}

// Sound keys are the sprite numbers of their frames, so they move with them.
void ShareSounds(void* at, const std::vector<uint32_t>& first)
{
    HouseSoundMap sounds;
    std::memcpy(&sounds, at, sizeof sounds);
    // Keys that were marked apart when the table was built map to themselves and come through
    // unchanged.
    for (uint16_t& key : sounds.keys)
        if (key != HouseSoundMap::kNoKey) key = Shared(first, key);
    std::memcpy(at, &sounds, sizeof sounds);
}

void Mark(std::vector<bool>& named, uint32_t number)
{
    if (number == Animation::kNoFrame) return;
    // The vector ends at the highest number marked, so readers test its size before indexing, as
    // FirstOfEqualImages and KeepNamed do.
    if (number >= named.size()) named.resize(number + 1, false);
    named[number] = true;
}

void MarkAnimation(std::vector<bool>& named, const void* at)
{
    Animation a;
    std::memcpy(&a, at, sizeof a);
    // Only the frames in use count as named, and kMaxFrames bounds the loop if frameCount is
    // larger.
    for (int f = 0; f < a.frameCount && f < Animation::kMaxFrames; ++f) Mark(named, a.frames[f]);
}

void MarkSoundKeys(std::vector<bool>& keys, const void* at)
{
    HouseSoundMap sounds;
    std::memcpy(&sounds, at, sizeof sounds);
    for (uint16_t key : sounds.keys) Mark(keys, key);
}

// The sprites the installed sound maps are keyed by.
std::vector<bool> HouseSoundKeys()
{
    std::vector<bool> keys;
    for (uint32_t t = 0; t < HouseTypes::kTypes; ++t) MarkSoundKeys(keys, &HouseTypes::Get(t)->sounds);
    return keys;
}

std::vector<bool> UnitSoundKeys()
{
    std::vector<bool> keys;
    for (uint32_t t = 0; t < UnitTypes::kTypes; ++t) MarkSoundKeys(keys, &UnitTypes::Get(t)->sounds);
    return keys;
}

SharedSprites FindShared()
{
    SharedSprites shared;
    SpriteList houses, units, trees;
    // A builder that fails here fails again when its list is written, with a message.
    if (BuildHouseList(houses)) shared.houses = FirstOfEqualImages(houses, HouseSoundKeys());
    if (BuildUnitList(units)) shared.units = FirstOfEqualImages(units, UnitSoundKeys());
    if (BuildTreeList(trees)) shared.trees = FirstOfEqualImages(trees, {});
    return shared;
}

}  // namespace

// One ascending pass, so the first number to enter the map for an image is the lowest. For images
// A, B, A the result is 0, 1, 0; with number 0 marked apart it is 0, 1, 2.
std::vector<uint32_t> FirstOfEqualImages(const SpriteList& list, const std::vector<bool>& apart)
{
    std::vector<uint32_t> first(list.Count());
    std::map<ImageKey, uint32_t> seen;
    for (uint32_t n = 0; n < list.Count(); ++n) {
        first[n] = n;
        // Skipping before the map is touched keeps a marked number from taking another's place and
        // from being offered to later equals.
        if (n < apart.size() && apart[n]) continue;
        // emplace leaves an existing entry alone and returns it, so its value is the earlier
        // number, or n itself when the image is new.
        if (const SYS_BITMAP* image = list.Get(n)) first[n] = seen.emplace(KeyOf(*image), n).first->second;
    }
    return first;
}

const SharedSprites& SharedSpriteNumbers()
{
    static const SharedSprites shared = FindShared();
    return shared;
}

// A second run with the same tables changes nothing, because the first of a set maps to itself.
void UseSharedNumbers(const SharedSprites& shared)
{
    const std::vector<uint32_t>& houses = shared.houses;
    for (uint32_t t = 0; t < HouseTypes::kTypes; ++t) {
        HouseType& h = *HouseTypes::Edit(t);
        h.picture = Shared(houses, h.picture);
        h.framePicture = Shared(houses, h.framePicture);
        for (int p = 0; p < 2; ++p) h.stageMasks[p] = Shared(houses, h.stageMasks[p]);
        for (int slot = 0; slot < 4; ++slot)
            for (int n = 0; n < 5; ++n) {
                h.inputPiles[slot][n] = Shared(houses, h.inputPiles[slot][n]);
                h.outputPiles[slot][n] = Shared(houses, h.outputPiles[slot][n]);
            }
        for (int a = 0; a < HouseType::kAnimations; ++a) ShareAnimation(&h.animations[a], houses);
        ShareSounds(&h.sounds, houses);
    }
    for (uint32_t r = 0; r < HouseTypes::kAnimals; ++r) ShareAnimation(HouseTypes::EditAnimal(r), houses);
    for (uint32_t t = 0; t < UnitTypes::kTypes; ++t) {
        UnitType& u = *UnitTypes::Edit(t);
        for (int a = 0; a < UnitType::kActions * UnitType::kFacings; ++a) ShareAnimation(&u.animations[a], shared.units);
        ShareSounds(&u.sounds, shared.units);
    }
    for (uint32_t r = 0; r < UnitTypes::kCarryAnimations; ++r) ShareAnimation(UnitTypes::EditCarry(r), shared.units);
    for (uint32_t e = 0; e < MapElementTable::kElements; ++e) ShareAnimation(&MapElementTable::Edit(e)->animation, shared.trees);
}

std::vector<bool> NamedHouseSprites()
{
    std::vector<bool> named;
    for (uint32_t t = 0; t < HouseTypes::kTypes; ++t) {
        const HouseType& h = *HouseTypes::Get(t);
        for (uint16_t n : {h.picture, h.framePicture, h.stageMasks[0], h.stageMasks[1]}) Mark(named, n);
        for (int slot = 0; slot < 4; ++slot)
            for (int n = 0; n < 5; ++n) {
                // Piles of a slot without a ware are not marked, although UseSharedNumbers
                // rewrites their numbers too.
                if (h.inputs[slot] != HouseType::kNoWare) Mark(named, h.inputPiles[slot][n]);
                if (h.outputs[slot] != HouseType::kNoWare) Mark(named, h.outputPiles[slot][n]);
            }
        for (int a = 0; a < HouseType::kAnimations; ++a) MarkAnimation(named, &h.animations[a]);
    }
    for (uint32_t r = 0; r < HouseTypes::kAnimals; ++r) MarkAnimation(named, HouseTypes::Animal(r));
    // These are marked as they stand, without going through Shared, so each keeps its own picture
    // even if a lower number holds an equal one.
    for (uint32_t n = kSiteStacksFirst; n <= kSiteStacksLast; ++n) Mark(named, n);
    return named;
}

std::vector<bool> NamedUnitSprites()
{
    std::vector<bool> named;
    for (uint32_t t = 0; t < UnitTypes::kTypes; ++t)
        for (int a = 0; a < UnitType::kActions * UnitType::kFacings; ++a) MarkAnimation(named, &UnitTypes::Get(t)->animations[a]);
    // Carry takes two indices where EditCarry takes the flat one: r = 19 becomes Carry(2, 3).
    for (uint32_t r = 0; r < UnitTypes::kCarryAnimations; ++r) MarkAnimation(named, UnitTypes::Carry(r / 8, r % 8));
    for (uint32_t n = kThoughtSpriteBase; n <= kThoughtsLast; ++n) Mark(named, n);
    return named;
}

std::vector<bool> NamedTreeSprites()
{
    std::vector<bool> named;
    for (uint32_t e = 0; e < MapElementTable::kElements; ++e) MarkAnimation(named, &MapElementTable::Get(e)->animation);
    return named;
}

bool KeepNamed(const SpriteList& drawn, const std::vector<bool>& keep, SpriteList& out)
{
    uint32_t count = 0;
    // Ends as the last kept number plus one. With images at 0, 2 and 5 and marks on 2, 5 and 9,
    // count is 6 and only 2 and 5 are copied.
    for (uint32_t n = 0; n < drawn.Count() && n < keep.size(); ++n)
        if (keep[n] && drawn.Get(n)) count = n + 1;
    if (!out.Resize(count)) return false;
    for (uint32_t n = 0; n < count; ++n)
        if (keep[n] && drawn.Get(n) && !out.SetImage(n, *drawn.Get(n))) return false;
    return true;
}

}  // namespace art
