/*
 * Finds the file and load address of the running program or of the module that contains an
 * address, through /proc and the dynamic linker.
 */
#include "platform/os/module_path.h"

#include <climits>
#include <dlfcn.h>
#include <unistd.h>

namespace os {

std::string ProgramPath()
{
    char path[PATH_MAX];
    // readlink adds no terminator, so the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    return std::string(path, static_cast<size_t>(n));
}

std::string ModulePathOf(const void* address)
{
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname || !info.dli_fname[0]) return {};
    const std::string name = info.dli_fname;
    // The program itself may be reported by its bare argv name.
    if (name.find('/') == std::string::npos) return ProgramPath();
    char resolved[PATH_MAX];
    // When the path cannot be resolved, the linker's own spelling is returned.
    return realpath(name.c_str(), resolved) ? std::string(resolved) : name;
}

void* ModuleBaseOf(const void* address)
{
    Dl_info info{};
    if (!dladdr(address, &info)) return nullptr;
    return info.dli_fbase;
}

}  // namespace os
