// A settings file of the registry store read, rewritten and read again, as the service library
// and the game keep their settings.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/support/fuzz_session.h"
#include "platform/registry/registry_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string kSubkey = "Software\\Orvane\\TAVO";
    // Runs once per process. The empty probe file is written only to learn the scratch folder's
    // path; its "registry" subfolder then holds the current-user root for every later input.
    static const bool ready = [] {
        const std::string probe = fuzz::WriteScratchFile(nullptr, 0, "probe");
        const std::string folder = std::filesystem::path(probe).parent_path() / "registry";
        std::filesystem::create_directories(folder);
        registry::SetFolder(registry::Root::CurrentUser, folder);
        return true;
    }();
    static_cast<void>(ready);
    const std::string file = registry::KeyFile(registry::Root::CurrentUser, kSubkey);
    // Opening an output stream creates no folders, so the key file's parent must exist first.
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    // The temporary stream closes at the end of this statement, so the input is in the file before
    // the first read; truncation drops what the previous input left.
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    registry::Value value;
    for (const char* name : {"Server", "Language", "Version", ""}) registry::Read(registry::Root::CurrentUser, kSubkey, name, value);
    registry::Value written{registry::kString, {'x', 0}};
    // A refused write is accepted. After a successful one, the read must return the same two
    // bytes, 'x' and its terminating zero.
    if (registry::Write(registry::Root::CurrentUser, kSubkey, "Server", written) &&
        (!registry::Read(registry::Root::CurrentUser, kSubkey, "Server", value) || value.data != written.data)) {
        __builtin_trap();  // a value written must read back
    }
    return 0;
}
