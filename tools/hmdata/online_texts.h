#pragma once
// The menu texts of the online pages: prompts, buttons, the result of each
// online request (text 31 + code) and the chat line formats of the lobby.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

std::vector<std::pair<uint16_t, std::string>> OnlinePageTexts();
