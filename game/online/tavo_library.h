#pragma once
// The service library as the game imports it: libtavo.so beside the program,
// opened once at start-up, and the five exports the game calls.

#include <string>

#include "tavo/tavo.h"

namespace online {

struct TavoExports {
    TavoStartupFn startup = nullptr;
    TavoQueryInterfaceFn queryInterface = nullptr;
    TavoQueryInterfaceNameFn interfaceName = nullptr;
    TavoQueryInterfaceVersionFn interfaceVersion = nullptr;
    TavoCleanupFn cleanup = nullptr;
};

inline constexpr const char* kTavoLibraryFile = "libtavo.so";

// Opens the library from the program's folder and resolves the exports.
// False with what is missing (the library or an export's name); installed
// exports are kept as they are.
bool LoadTavoLibrary(std::string& missing);
// Opens the library at `path`.
bool LoadTavoLibraryFrom(const std::string& path, std::string& missing);
bool TavoLibraryLoaded();
const TavoExports& Tavo();
// Tests put their own five functions in the library's place; null clears them.
void InstallTavoExports(const TavoExports* exports);

} // namespace online
