#pragma once
// What lobbyd does on each lobby connection, read from a script file: one
// command a line, '#' starts a comment.
//   send ID TOKEN...     queue a frame; its payload is enciphered on the way out
//   raw HEX              queue bytes as they are (broken frames, split headers)
//   flush                write what is queued in one write
//   flush-split N [MS]   write the first N queued bytes, wait MS (100), then the rest
//   sleep MS
//   expect ID [MS]       wait for a frame of that id from the client (5000 ms)
//   close                close the connection now
//   wait-close [MS]      wait for the client to close (5000 ms)
// Payload tokens: u8:N u16:N u32:N (decimal or 0x hex), hex:HEX, zeros:N,
// text:WORD (with its terminator) and field:SIZE:WORD (zero padded to SIZE);
// in a WORD, %20 stands for a space and %25 for a percent sign.

#include <cstdint>
#include <string>
#include <vector>

struct ScriptCommand {
    std::string verb;
    uint32_t number = 0;
    uint32_t second = 0;
    std::vector<uint8_t> bytes;
    int line = 0;
};

// False with a message naming the line when the script cannot be read.
bool ReadScript(const std::string& path, std::vector<ScriptCommand>& out, std::string& error);
bool ParseNumber(const std::string& text, uint32_t& value);
// One payload token of the forms above, appended to `out`.
bool ParsePayloadToken(const std::string& token, std::vector<uint8_t>& out);
bool ParseHexBytes(const std::string& text, std::vector<uint8_t>& out);
