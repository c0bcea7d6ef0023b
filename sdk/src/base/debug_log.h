#pragma once
// The library's diagnosis aids: a debug log that keeps the logs of the eight
// runs before, and trace lines around calls. The "Debug" setting switches
// them on; a normal run writes none of them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "sdk/src/base/named_lock.h"

// What the "Debug" setting asks for; each level includes those below it.
enum class TraceLevel : uint32_t {
    Off = 0,
    Diagnosis = 1,  // the pools' and locks' diagnosis points
    Calls = 2,      // also ENTER and LEAVE around traced calls
};

struct CDebugLogLine {
    static constexpr size_t kMaxLength = 512;
    char text[kMaxLength + 1] = {};
    size_t length = 0;
};

// "hh:mm:ss.mmm thread text", cut to the line's limit and always ending in a
// line feed. Only our own diagnosis texts go in: never a password, key or seed.
std::unique_ptr<CDebugLogLine> MakeDebugLogLine(const char* format, ...)
    __attribute__((format(printf, 1, 2)));

class CDebugLog {
public:
    static constexpr int kKeptLogs = 8;
    static constexpr const char* kFileName = "sdkdebug.log";

    CDebugLog() = default;
    ~CDebugLog();
    CDebugLog(const CDebugLog&) = delete;
    CDebugLog& operator=(const CDebugLog&) = delete;

    // Moves sdkdebug.log to .1, .1 to .2 and so on, dropping .8, then starts
    // a new sdkdebug.log in the folder (empty: the current directory).
    // Returns 0, or the system's error code when the log cannot be opened.
    int Open(const std::string& folder);
    // Under the log's lock, so lines of several threads never mix; each line
    // reaches the file at once. The line is consumed either way.
    void Write(std::unique_ptr<CDebugLogLine> line);
    void Close();
    bool IsOpen();

private:
    CNamedLock lock_{"DebugLog"};
    int file_ = -1;
};

// The library's own log. Its level and folder come from the settings the
// first time a line is offered; it opens at the first line it keeps.
void DebugLogPrintf(TraceLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));
TraceLevel DebugLogLevel();
// Replaces what the settings say (tests, or a build that wants its log).
void ConfigureDebugLog(TraceLevel level, const std::string& folder);
// Closes the log; the next line reads the settings again.
void ResetDebugLog();

// The calling thread's stack on the debug output: "Stack:", a line per frame
// (at most 1024) with its module and function, then "Stack end.".
void DumpStack();

// ENTER and LEAVE on the debug output (and in the log at the Calls level)
// around a traced call. Entering while the thread is already inside one is a
// fault of the tracing itself: it stops in a debugger when one is attached.
class CCallTrace {
public:
    explicit CCallTrace(const char* name);
    ~CCallTrace();
    CCallTrace(const CCallTrace&) = delete;
    CCallTrace& operator=(const CCallTrace&) = delete;

    // Traced calls the current thread is inside.
    static int Depth();

private:
    const char* name_;
};
