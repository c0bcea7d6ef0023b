/*
 * Draws GUIDs from the kernel's random source and formats them as text.
 */
#include "platform/os/guid.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/random.h>

namespace os {

bool NewGuid(uint8_t out[16])
{
    size_t got = 0;
    while (got < 16) {
        // The call may deliver fewer bytes than asked or be interrupted by a signal, so the loop
        // goes on from where it stopped.
        ssize_t n = getrandom(out + got, 16 - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            std::memset(out, 0, 16);
            return false;
        }
        got += static_cast<size_t>(n);
    }
    // Version 4 lives in the high nibble of the third field, which is stored little endian.
    out[7] = static_cast<uint8_t>((out[7] & 0x0F) | 0x40);
    // The top two bits become 10, the standard variant: 0xFF turns into 0xBF.
    out[8] = static_cast<uint8_t>((out[8] & 0x3F) | 0x80);
    return true;
}

std::string GuidText(const uint8_t g[16])
{
    char text[40];
    // The first three fields are printed from their high byte down, so stored 01 02 03 04 reads
    // 04030201.
    std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  g[3], g[2], g[1], g[0], g[5], g[4], g[7], g[6], g[8], g[9], g[10], g[11], g[12], g[13],
                  g[14], g[15]);
    return text;
}

} // namespace os
