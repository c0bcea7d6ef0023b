#pragma once
// Turns rows of palette indexes into 32-bit ARGB pixels through a table.

#include <cstdint>

namespace platform {

void ConvertIndexedRows(const uint8_t* source, int sourcePitch, int width, int height, const uint32_t (&table)[256],
                        void* target, int targetPitchBytes);

}  // namespace platform
