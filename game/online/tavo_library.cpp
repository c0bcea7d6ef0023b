/*
 * Opens the service library beside the program with dlopen, looks up its five exports by name and
 * keeps them in one process-wide table that Tavo() hands out. The table and its loaded flag change
 * together, and while the flag is set both load functions return at once.
 */
#include "game/online/tavo_library.h"

#include <dlfcn.h>

#include "platform/os/module_path.h"

namespace online {
namespace {

TavoExports g_exports;
bool g_loaded = false;

template <typename Fn>
bool Resolve(void* library, const char* name, Fn& out, std::string& missing)
{
    out = reinterpret_cast<Fn>(dlsym(library, name));
    if (!out) missing = name;
    return out != nullptr;
}

} // namespace

bool LoadTavoLibrary(std::string& missing)
{
    if (g_loaded) return true;
    const std::string program = os::ProgramPath();
    const size_t slash = program.rfind('/');
    // "/opt/game/run" gives "/opt/game"; a path without a slash falls back to the current folder.
    const std::string folder = slash == std::string::npos ? "." : program.substr(0, slash);
    return LoadTavoLibraryFrom(folder + "/" + kTavoLibraryFile, missing);
}

bool LoadTavoLibraryFrom(const std::string& path, std::string& missing)
{
    if (g_loaded) return true;
    // The library stays loaded for the life of the process.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        missing = kTavoLibraryFile;
        return false;
    }
    // Gathered in a local first, so a missing export leaves the shared table untouched. The ||
    // chain stops at the first failure, and that name ends up in `missing`.
    TavoExports found;
    if (!Resolve(library, "Tavo_Startup", found.startup, missing) ||
        !Resolve(library, "Tavo_QueryInterface", found.queryInterface, missing) ||
        !Resolve(library, "Tavo_QueryInterfaceName", found.interfaceName, missing) ||
        !Resolve(library, "Tavo_QueryInterfaceVersion", found.interfaceVersion, missing) ||
        !Resolve(library, "Tavo_Cleanup", found.cleanup, missing)) {
        dlclose(library);
        return false;
    }
    g_exports = found;
    g_loaded = true;
    return true;
}

bool TavoLibraryLoaded() { return g_loaded; }

const TavoExports& Tavo() { return g_exports; }

void InstallTavoExports(const TavoExports* exports)
{
    g_exports = exports ? *exports : TavoExports{};
    // Null also clears the flag, so a later load opens the real library.
    g_loaded = exports != nullptr;
}

} // namespace online
