/*
 * Routes error boxes to an installed hook and debug text to standard error. Both end in
 * WriteStderr, the error box only when no hook takes it. The hook and the debug override are
 * atomics, so they can be changed while other threads report.
 */
#include "platform/os/message.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace os {

namespace {

std::atomic<ErrorBoxHook> g_error_box_hook{nullptr};
// Held for a whole message, so prefix, text and line end of two threads do not mix.
std::mutex g_stderr_mutex;

// -1: as the environment says; else 0 or 1 as set.
std::atomic<int> g_debug_override{-1};

bool DebugFromEnvironment()
{
    const char* value = std::getenv("HEARTHMOOR_DEBUG");
    // Compared as text: only an empty value or exactly "0" means off, so "00" turns it on.
    return value && *value && std::strcmp(value, "0") != 0;
}

void WriteStderr(const char* prefix, const char* text)
{
    std::lock_guard<std::mutex> guard(g_stderr_mutex);
    std::fputs(prefix, stderr);
    std::fputs(text, stderr);
    const size_t length = std::strlen(text);
    if (length == 0 || text[length - 1] != '\n') std::fputc('\n', stderr);
    std::fflush(stderr);
}

}  // namespace

void SetErrorBoxHook(ErrorBoxHook hook)
{
    g_error_box_hook.store(hook);
}

void ShowErrorBox(const char* title, const char* text)
{
    if (!title) title = "";
    if (!text) text = "";
    // Copied once, so the null test and the call use the same pointer. A hook removed at this
    // moment may still get this call.
    ErrorBoxHook hook = g_error_box_hook.load();
    if (hook && hook(title, text)) return;
    std::string prefix = std::string(title) + ": ";
    WriteStderr(prefix.c_str(), text);
}

bool DebugOutputEnabled()
{
    const int state = g_debug_override.load();
    // While no override is set, the environment is read again on each call.
    return state < 0 ? DebugFromEnvironment() : state == 1;
}

void SetDebugOutput(bool enabled)
{
    g_debug_override.store(enabled ? 1 : 0);
}

void ClearDebugOutputSetting()
{
    g_debug_override.store(-1);
}

void DebugOutput(const char* text)
{
    if (!text || !DebugOutputEnabled()) return;
    WriteStderr("", text);
}

void DebugPrintf(const char* format, ...)
{
    if (!format || !DebugOutputEnabled()) return;
    char buffer[2048];
    va_list args;
    va_start(args, format);
    // Text beyond 2047 characters is cut off; the buffer stays terminated.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    WriteStderr("", buffer);
}

}  // namespace os
