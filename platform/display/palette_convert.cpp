#include "platform/display/palette_convert.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

namespace {

// Through a local, so that the target's alignment does not matter.
void ConvertSpan(const uint8_t* source, int count, const uint32_t (&table)[256], uint8_t* target)
{
    for (int x = 0; x < count; ++x) {
        const uint32_t argb = table[source[x]];
        std::memcpy(target + 4 * x, &argb, 4);
    }
}

#if defined(__SSE2__)
// The frame is written once and read by the video driver, not by us: streaming stores skip
// reading the target into the cache first. They need 16-byte aligned targets, so each row
// starts and ends with plain stores.
bool ConvertRowStreaming(const uint8_t* source, int width, const uint32_t (&table)[256], uint8_t* target)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(target);
    if (address % 4 != 0) return false;
    const int head = std::min(width, int(((16 - address % 16) % 16) / 4));
    ConvertSpan(source, head, table, target);
    int x = head;
    for (; x + 8 <= width; x += 8) {
        const uint8_t* s = source + x;
        const __m128i a = _mm_set_epi32(int(table[s[3]]), int(table[s[2]]), int(table[s[1]]), int(table[s[0]]));
        const __m128i b = _mm_set_epi32(int(table[s[7]]), int(table[s[6]]), int(table[s[5]]), int(table[s[4]]));
        _mm_stream_si128(reinterpret_cast<__m128i*>(target + 4 * x), a);
        _mm_stream_si128(reinterpret_cast<__m128i*>(target + 4 * x + 16), b);
    }
    ConvertSpan(source + x, width - x, table, target + 4 * x);
    return true;
}
#endif

}  // namespace

void ConvertIndexedRows(const uint8_t* source, int sourcePitch, int width, int height, const uint32_t (&table)[256],
                        void* target, int targetPitchBytes)
{
    uint8_t* row = static_cast<uint8_t*>(target);
    if (width <= 0) return;
#if defined(__SSE2__)
    bool streamed = false;
    for (int y = 0; y < height; ++y, source += sourcePitch, row += targetPitchBytes) {
        if (ConvertRowStreaming(source, width, table, row)) streamed = true;
        else ConvertSpan(source, width, table, row);
    }
    if (streamed) _mm_sfence();  // the streamed pixels are visible before the caller hands them on
#else
    for (int y = 0; y < height; ++y, source += sourcePitch, row += targetPitchBytes) ConvertSpan(source, width, table, row);
#endif
}

}  // namespace platform
