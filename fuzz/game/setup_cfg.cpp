// "setup.cfg" read as the program reads it at start, written back as at the end, and read again.
#include <cstddef>
#include <cstdint>

#include "fuzz/support/fuzz_session.h"
#include "game/shell/setup_options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetupOptions options;
    ParseSetupText(reinterpret_cast<const char*>(data), size, options);
    const std::string path = fuzz::WriteScratchFile(nullptr, 0, "setup.cfg");
    WriteSetupCfgTo(path.c_str(), options);
    SetupOptions again;
    ReadSetupCfgFrom(path.c_str(), again);
    return 0;
}
