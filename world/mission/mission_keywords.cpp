/*
 * Translates between script words and keyword ids by scanning one table from its start, in both
 * directions. The id stored in a record decides the result, not the record's position, so the
 * table order is free to differ from the enum. Both lookups fall back to the "end" record when
 * nothing matches.
 */
#include "world/mission/mission_keywords.h"

#include <cstring>

namespace mission {

// One record for each id from 0 to 66, hence kEnd + 1. A new keyword needs both an enum value
// below kEnd and a record placed before "end".
const KeywordEntry kKeywords[kEnd + 1] = {
    {0, "SET_HUMAN_PLAYER"},
    {2, "SET_CURR_PLAYER"},
    {1, "SET_MAX_PLAYER"},
    {3, "SET_AI_PLAYER"},
    {4, "SET_MAP_COLOR"},
    {5, "SET_NEW_REMAP"},
    {6, "SET_TACTIC"},
    {7, "SET_STOCK"},
    {8, "SET_HOUSE"},
    {9, "SET_HOUSE_DAMAGE"},
    {10, "SET_FIELD"},
    {11, "SET_WINEFIELD"},
    {12, "SET_STREET"},
    {13, "SET_UNIT"},
    {14, "SET_UNIT_BY_STOCK"},
    {15, "SET_GROUP"},
    {16, "SET_GROUP_FOOD"},
    {17, "SEND_GROUP"},
    {18, "ATTACK_POSITION"},
    {19, "RELEASE_ALL_HOUSES"},
    {20, "RELEASE_HOUSE"},
    {21, "BLOCK_HOUSE"},
    {22, "SET_MAP"},
    {23, "CLEAR_UP"},
    {24, "CENTER_SCREEN"},
    {25, "ADD_WARE"},
    {26, "ADD_WARE_TO_SECOND"},
    {27, "ADD_WARE_TO_ALL"},
    {28, "ADD_WEAPON"},
    {29, "SET_AI_START_POSITION"},
    {30, "SET_AI_DEFENSE"},
    {31, "SET_AI_NO_BUILD"},
    {32, "SET_AI_CHARACTER"},
    {33, "TOWN_DEFENSE"},
    {34, "RECRUTS"},
    {35, "CONSTRUCTORS"},
    {36, "WORKER_FACTOR"},
    {37, "ATTACK_FACTOR"},
    {38, "TROUP_PARAM"},
    {39, "RECRUT_COUNT"},
    {40, "MAX_SOLDIER"},
    {41, "SET_AI_ATTACK"},
    {42, "TARGET"},
    {43, "TYPE"},
    {44, "TOTAL_AMOUNT"},
    {45, "TROUP_AMOUNT"},
    {46, "REMOVE"},
    {47, "MISC"},
    {48, "RANGE"},
    {49, "COUNTER"},
    {50, "POSITION"},
    {51, "TAKEALL"},
    {52, "COPY_AI_ATTACK"},
    {53, "ADD_ATTACK_MAIN_POS"},
    {54, "ADD_ATTACK_SUB_POS"},
    {55, "ENABLE_PLAYER"},
    {56, "ADD_GOAL"},
    {57, "ADD_LOST_GOAL"},
    {58, "SET_MULTIPLAYER"},
    {59, "DISTRIBUTE_MULTIPLAYER_POSITIONS"},
    {60, "SET_ALLIANCE"},
    {61, "MEDIUM_WARES"},
    {62, "MANY_WARES"},
    {63, "VALID_PLAYER"},
    {64, "IF"},
    {65, "ENDIF"},
    {66, "end"},
};

uint16_t LookupKeyword(const char* word)
{
    if (!word) return kEnd;
    for (const KeywordEntry& k : kKeywords) {
        // Nothing after the closing record is ever compared, so a keyword added below it would
        // never be found.
        if (k.id == kEnd) break;
        if (std::strcmp(word, k.name) == 0) return k.id;
    }
    return kEnd;
}

const char* KeywordName(uint16_t id)
{
    for (const KeywordEntry& k : kKeywords) {
        if (k.id == id) return k.name;
    }
    // An id such as 70 matches no record and ends here.
    return "end";
}

}  // namespace mission
