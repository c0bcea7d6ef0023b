#pragma once
// What a code address is: its module, the ELF section it lies in and the
// function around it. Read from the module's own file with plain reads, so a
// signal handler may ask (no allocation, no stdio).

#include <cstddef>
#include <cstdint>

namespace crash {

struct AddressInfo {
    char module[512] = {};  // the module's file, empty when none is mapped there
    uintptr_t moduleBase = 0;
    unsigned section = 0;   // counted from 1; 0 when no section holds the address
    uintptr_t offset = 0;   // from the section's start
    char symbol[256] = {};  // empty when the module names nothing there
    uintptr_t displacement = 0;
};

// Remembers the program's own file; the loader only knows it by the name it
// was started with. Called before any crash.
void NoteProgramPath();
const char* ProgramPath();

// False when no module is mapped at the address.
bool DescribeAddress(uintptr_t address, AddressInfo& out);

}  // namespace crash
