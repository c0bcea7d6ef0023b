#pragma once
// The menu texts that the menu pages show, by id; the setup.lib writer adds them to its own.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

std::vector<std::pair<uint16_t, std::string>> MenuPageTexts();
