#pragma once
// The transport's error texts by DirectPlay result code.

#include <cstdint>

struct SYS_NET_ERROR_ROW {
    uint32_t code;
    const char* text;
};

// The 50 rows in table order, then the end row (code 0, text beginning with '@').
extern const SYS_NET_ERROR_ROW kNetErrorTable[51];

// The text of a code; "DPlay-Error: Unknown Error." for a code not in the table.
const char* NetErrorText(uint32_t code);
