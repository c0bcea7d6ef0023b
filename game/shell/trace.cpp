/*
 * Formats trace lines and writes them to standard error while tracing is on.
 */
#include "game/shell/trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

bool TraceEnabled()
{
    // The environment is read on the first call; later changes to it have no effect.
    static const bool enabled = [] {
        const char* v = std::getenv("HEARTHMOOR_TRACE");
        return v != nullptr && std::strcmp(v, "1") == 0;
    }();
    return enabled;
}

void Trace(const char* format, ...)
{
    if (!TraceEnabled()) return;
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fprintf(stderr, "%s\n", line);
    std::fflush(stderr);
}
