// The menu texts "data\misc\setup.lib" and the in-game texts "data\misc\text.lib".
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "game/resources/text_library.h"
#include "sys/sys_file.h"
#include "tools/hmdata/data_out.h"
#include "tools/hmdata/menus_data.h"
#include "tools/hmdata/online_texts.h"
#include "tools/hmdata/world_content.h"

namespace {

// The id is the text's position in the written library, not its place in the table, so entries can
// be reordered freely as long as ids stay unique.
struct NumberedText {
    uint16_t id;
    const char* text;
};

// Ids with gaps between them are fine; an unused one simply gets no text from here. An entry is
// only a fallback: when the online or menu page texts bring the same id, their wording is written
// instead.
const NumberedText kMenuTexts[] = {
    {1, "Hearthmoor"},
    {2, "Start a new town"},
    {3, "Load a saved game"},
    {4, "Quit"},
    {15, "Empty slot"},
    {19, "Back"},
    {20, "Screen resolution"},
    {21, "Not available"},
    {22, "Play with others on the local network"},
    {23, "Local network"},
    {29, "Looking for the online service..."},
    {30, "Choose a mission with the arrows."},
    {31, "Done."},
    {32, "The connection to the server was lost."},
    {33, "Disconnected."},
    {58, "You have entered %s."},
    {73, "Your name"},
    {74, "Go on"},
    {75, "Cancel"},
    {76, "Choose a connection"},
    {77, "Join a game"},
    {78, "Host a game"},
    {79, "Name of the game"},
    {80, "Start"},
    {81, "Games on the network"},
    {82, "Join"},
    {83, "Look again"},
    {84, "Players"},
    {85, "Talk"},
    {86, "Say:"},
    {87, "Start"},
    {89, "Open"},
    {90, "Closed"},
    {92, "'s game"},
    {93, "%s was removed from the game."},
    {94, "Map"},
    {95, "Mission"},
    {96, "About it"},
    {97, "Wares"},
    {98, "Start positions"},
    {99, "The host chooses the map."},
    {100, "Few wares"},
    {101, "Some wares"},
    {102, "Plenty of wares"},
    {103, "Fixed places"},
    {104, "Random places"},
    {105, "Sending the saved game"},
    {106, "Cancel"},
    {107, "%s% received"},
    {108, "Saved game %s"},
    {109, "A saved game for %s players"},
    {110, "Autosave"},
    {111, "Victory! Your town stands strong."},
    {112, "Defeat. Your town has fallen."},
    {150, "The Open Moor"},
    {151, "Two Fords"},
    {152, "The Three Hills"},
    {153, "Riverlands"},
    {154, "The Long Marsh"},
    {155, "Six Crowns"},
    {180, "A quiet valley to learn the trades."},
    {181, "Hold the river crossing."},
    {200, "Build a town that feeds itself."},
    {201, "Guard both fords until the thaw."},
    {202, "Three towns share the hills."},
    {203, "Towns along a winding river."},
    {204, "A wide marsh with little dry land."},
    {205, "Room for six towns, and war for all."},
    {300, "HEARTHMOOR||A town on the moor|built by its own folk"},
};

// Ids begin at 100 because GameNames fills the ones below. An entry added under a name's id would
// not appear, since names are set first. Where a text holds placeholders such as %s or %02d, a new
// wording should keep their number, kind and order.
const NumberedText kGameTexts[] = {
    // What the citizens do, shown on their pages.
    {100, "Serfs carry wares along the roads between houses and storehouses."},
    {101, "The woodcutter fells grown trees, brings the logs home and plants saplings."},
    {102, "Miners dig coal, iron ore or gold ore when they are fed."},
    {103, "The herder keeps cattle and pigs."},
    {104, "The field worker sows and reaps the fields and picks the vines."},
    {105, "Smiths work metal in the smelter, the mint and the weaponsmith."},
    {106, "Cooks bake bread and cure ham."},
    {107, "The vintner presses the grapes into wine."},
    {108, "The fisher catches fish in the water nearby."},
    {109, "Builders level the ground and raise new houses."},
    {110, "The stone cutter breaks stone from the rocks nearby."},
    {111, "The innkeeper feeds the hungry."},
    {112, "Craftsmen saw timber, draw water and make arms."},
    {113, "Recruits wait in the barracks to be equipped as soldiers."},
    // The control panel.
    {160, "Build"},
    {161, "Ware distribution"},
    {162, "Statistics"},
    {164, "Game menu"},
    {165, "Back"},
    {166, "Build"},
    {167, "Distribution"},
    {168, "Statistics"},
    {170, "Game menu"},
    {172, "Load game"},
    {173, "Save game"},
    {174, "Load"},
    {175, "Save"},
    {176, "Do you really want to leave the mission?"},
    {177, "Yes, leave"},
    {178, "No, play on"},
    {179, "Settings"},
    {180, "Leave mission"},
    {181, "Brightness"},
    {182, "+"},
    {183, "-"},
    {184, "Brighter"},
    {185, "Darker"},
    {186, "Darkest"},
    {187, "Dark"},
    {188, "Normal"},
    {189, "Bright"},
    {190, "Brighter"},
    {191, "Brightest"},
    {192, "Mouse speed"},
    {193, "How fast the pointer moves"},
    {194, "Sound volume"},
    {195, "Louder to the right"},
    {196, "Music volume"},
    {197, "Music"},
    {198, "Music on or off"},
    {199, "Music off"},
    {200, "Music (MIDI)"},
    {201, "Music on"},
    {202, "Empty slot"},
    {203, "Autosave"},
    {204, "Fast scrolling"},
    {205, "Mission %d  %d:%02d"},
    {206, "Network game %d  %d:%02d"},
    {207, "Music"},
    {209, "Next track"},
    {210, "Remove plans"},
    {211, "Remove planned roads and houses"},
    {212, "Road"},
    {213, "Plan roads"},
    {214, "Field"},
    {215, "Plan fields for a farm"},
    {218, "Vineyard"},
    {219, "Plan vines for a vineyard"},
    {225, "In training; click to stop"},
    {227, "Needs:"},
    {228, "State"},
    {229, "Makes"},
    {230, "Building site: the builders are at work."},
    {231, "Demolish"},
    {232, "Demolish this house?"},
    {233, "Tear the house down"},
    {234, "One less (right click: ten)"},
    {235, "One more (right click: ten)"},
    {237, "Previous soldier"},
    {238, "Next soldier"},
    {240, "Equip a recruit"},
    {241, "Next trade"},
    {242, "Previous trade"},
    {243, "Train a serf in this trade"},
    {244, "Next unit"},
    {245, "Previous unit"},
    {246, "Hire this unit"},
    {248, "Costs:"},
    {249, "Deliveries on or off"},
    {250, "Repair on or off"},
    {251, "Not yet available"},
    {252, "Not available in this mission"},
    {254, "Food"},
    {255, "Turn left"},
    {256, "Turn right"},
    {257, "Attack"},
    {258, "Halt"},
    {259, "Walk"},
    {260, "Join another group"},
    {261, "Split the group"},
    {262, "Send to eat"},
    {263, "Storm"},
    {264, "One column more"},
    {265, "One column less"},
    {269, "Choose a place."},
    {270, "Choose a target."},
    {271, "Click where the group should walk."},
    {272, "Click the group to join."},
    {273, "Click what to attack."},
    {274, "Cancel"},
    {275, "Not yet available"},
    {276, "Delete"},
    {277, "Delete this message"},
    {278, "Send"},
    {279, "Send the message"},
    {280, "Go to"},
    {281, "Show the place on the map"},
    {282, "Close"},
    {283, "Close the message"},
    {284, "Answer"},
    {285, "Answer the message"},
    {288, "is your ally"},
    {289, "is not your ally"},
    {290, "The stone cutter has run out of stone."},
    {291, "The coal mine has run out of coal."},
    {292, "The iron mine has run out of ore."},
    {293, "The gold mine has run out of ore."},
    {294, "The fisher finds no more fish."},
    {295, "A house is waiting for its worker."},
    {296, "Your soldiers are hungry."},
    {297, "Iron"},
    {298, "Who gets iron"},
    {299, "Coal"},
    {300, "Who gets coal"},
    {301, "Timber"},
    {302, "Who gets timber"},
    {303, "Grain"},
    {304, "Who gets grain"},
    {305, "A network game has begun. Good luck!"},
    {306, "%s: %s"},
    {307, "All players are connected."},
    {308, "Paused - press F12"},
    {479, "Network"},
    {480, "%s has left the game."},
    {481, "This machine is out of step with the others and leaves the game."},
    {482, "Waiting for the other players... (Space: wait on, F1: leave)"},
    // The instruction sequence of the first town, one house at a time.
    {500, "An inn feeds your people: build one."},
    {501, "Build a school, where serfs learn their trades."},
    {502, "Stone comes from a stone cutter's yard: build one."},
    {503, "Build a woodcutter's lodge for logs."},
    {504, "A well gives water: build one."},
    {505, "Build a farm; its fields give grain."},
    {506, "A bakery turns flour into bread: build one."},
    {507, "Build a mint."},
    {508, "Build a pig farm."},
    {509, "A winery presses the grapes: build one."},
    {510, "Your town stands. Well done."},
    // Goals of the generated missions.
    {520, "The time has come: you have held out."},
    {521, "Your last storehouse, school and barracks are gone."},
    {522, "Equip your town with a barracks."},
    {523, "An enemy town has fallen."},
    {524, "The building town is beaten."},
    {525, "The garrison is beaten."},
    {526, "The enemy army is beaten."},
    {527, "Your army is lost."},
    {528, "The raided town is burnt."},
    {529, "Build two bakeries."},
    {530, "Hold out until help comes."},
    {531, "Conquer the towns around you."},
    {532, "Build up your town."},
    {533, "A new enemy comes."},
    {534, "Your ally needs you."},
    {535, "Guard the storehouse."},
    {536, "The roads are open."},
    {537, "Your people are hungry."},
    {538, "The enemy is at the gate."},
    {539, "Victory."},
};

// The names the interface shows: houses at 1 + type, wares at 40 + ware, people at 70 + type.
std::vector<std::pair<uint16_t, std::string>> GameNames()
{
    // Works on its own copy, so the content tables stay as they are, and an empty name passes
    // through. The cast is needed because toupper is undefined for negative values, which a plain
    // char can hold for letters outside ASCII.
    auto capitalised = [](std::string name) {
        if (!name.empty()) name[0] = char(std::toupper(static_cast<unsigned char>(name[0])));
        return name;
    };
    // The strings are owned by the pairs, unlike the literals of NumberedText, so the list can be
    // returned and handed on without relying on the content tables.
    std::vector<std::pair<uint16_t, std::string>> names;
    // Type 0 gets id 1. The wares begin at 40, so there is room for 39 house types before two
    // names would claim the same id.
    for (int t = 0; t < content::kHouseTypes; ++t) names.emplace_back(uint16_t(1 + t), capitalised(content::kHouses[t].name));
    // Ware 3 gets id 43. The people begin at 70, which leaves room for 30 wares.
    for (int w = 0; w < content::ware::kCount; ++w) names.emplace_back(uint16_t(40 + w), capitalised(content::kWareNames[w]));
    // The last of the 30 units gets id 99, right below the first entry of kGameTexts. Naming more
    // units would run into the texts at 100 and replace them.
    for (int u = 0; u < 30; ++u) names.emplace_back(uint16_t(70 + u), capitalised(content::kUnits[u].name));
    return names;
}

// Texts of `later` replace those of `texts` at the same id.
template <size_t N>
bool WriteLibrary(const DataOut& out, const char* game_path, const NumberedText (&texts)[N],
                  const std::vector<std::pair<uint16_t, std::string>>& later = {})
{
    // Becomes the highest id of both lists plus one, because ids count from 0. For the game texts
    // the highest is 539, so the library has 540 places.
    uint16_t count = 0;
    // The explicit template argument is needed because id + 1 is an int, and max would otherwise
    // see two different types. The sum is cut to 16 bits, so ids have to stay below 65535.
    for (const NumberedText& t : texts) count = std::max<uint16_t>(count, t.id + 1);
    for (const auto& t : later) count = std::max<uint16_t>(count, t.first + 1);
    TextLibrary library;
    // All places are made before any text is set; the two loops below only fill them.
    if (!library.Resize(count)) return DataOut::Fail(game_path, "out of memory");
    // The overriding texts go in first. Replacing works through this order: the loop after it
    // leaves alone any id that already has a text, so with the loops swapped the table's wording
    // would no longer give way.
    for (const auto& t : later)
        if (!library.SetText(t.first, t.second.c_str())) return DataOut::Fail(game_path, "text refused");
    // Fills only the places that are still empty. If the table held an id twice, the first entry
    // would count.
    for (const NumberedText& t : texts)
        if (library.Get(t.id) == nullptr && !library.SetText(t.id, t.text))
            return DataOut::Fail(game_path, "text refused");
    // Writing starts only after every text has been accepted, so a refused text ends the function
    // before this path is touched. The comparison turns the result of Write into the success flag
    // the callback returns.
    return out.WriteFile(game_path, [&](SYS_FILE& file) { return library.Write(file) != 0; });
}

}  // namespace

// Builds the menu library from three sources. The online texts win over the menu page texts, and
// both win over kMenuTexts, which WriteLibrary uses only for ids the others leave free. The game
// library has two, with the names before kGameTexts.
bool WriteTexts(const DataOut& out)
{
    // The online wordings stand where a text serves both.
    std::vector<std::pair<uint16_t, std::string>> menu = OnlinePageTexts();
    // Adds a page text only if its id is not in the list yet. The search also covers texts added
    // in earlier rounds, so of two page texts with one id the first stays. Growing menu here is
    // fine, because the loop runs over the other list.
    for (const auto& text : MenuPageTexts())
        if (std::none_of(menu.begin(), menu.end(), [&](const auto& t) { return t.first == text.first; }))
            menu.push_back(text);
    // The game texts are written only if the menu texts succeeded, and the result is true only
    // when both files were.
    return WriteLibrary(out, "data\\misc\\setup.lib", kMenuTexts, menu) &&
           WriteLibrary(out, "data\\misc\\text.lib", kGameTexts, GameNames());
}
