#pragma once
// Random (version 4) GUIDs, stored as the 16 bytes of the classic GUID
// layout: a little-endian 32-bit, two 16-bit fields, then 8 bytes.

#include <cstdint>
#include <string>

namespace os {

// False only when no randomness can be had; the bytes are then zero.
bool NewGuid(uint8_t out[16]);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
std::string GuidText(const uint8_t guid[16]);

} // namespace os
