/*
 * Writes time-stamped lines to a rotating log file and sends call traces and stack dumps to the
 * debug output. One process-wide LibraryLog holds level, folder and file: the first line offered
 * loads the settings, and the first line kept opens the log. Where both locks are needed,
 * settingsMutex is taken before the log's own lock, and new code must keep that order.
 */
#include "sdk/src/base/debug_log.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>

#include "platform/crash/module_info.h"
#include "platform/crash/stack_walk.h"
#include "platform/os/message.h"
#include "sdk/src/base/tavo_settings.h"

namespace {

// Generation 0 is the live log and has no suffix; folder "logs" with generation 3 gives
// "logs/sdkdebug.log.3".
std::string LogPath(const std::string& folder, int generation)
{
    std::string path = folder.empty() ? std::string() : folder + "/";
    path += CDebugLog::kFileName;
    if (generation > 0) path += "." + std::to_string(generation);
    return path;
}

void RotateLogs(const std::string& folder)
{
    std::remove(LogPath(folder, CDebugLog::kKeptLogs).c_str());
    // Runs from the oldest down, 7 to 8 first and 0 to 1 last, so each target name has already
    // been vacated. Going upwards would overwrite each log with its newer neighbour. Missing
    // generations just make a rename fail, which is ignored.
    for (int generation = CDebugLog::kKeptLogs - 1; generation >= 0; --generation)
        std::rename(LogPath(folder, generation).c_str(), LogPath(folder, generation + 1).c_str());
}

void FormatInto(CDebugLogLine& line, const char* format, va_list args)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    int used = std::snprintf(line.text, sizeof line.text, "%02d:%02d:%02d.%03d %5ld ", local.tm_hour,
                             local.tm_min, local.tm_sec, static_cast<int>(now.tv_nsec / 1000000),
                             static_cast<long>(syscall(SYS_gettid)));
    size_t length = used > 0 ? static_cast<size_t>(used) : 0;
    if (length < CDebugLogLine::kMaxLength) {
        // vsnprintf returns the length the full text would have had, not what fitted. A
        // 19-character prefix with 600 characters of text gives 619, which is then limited to 511;
        // the line feed goes to index 511 and the terminator to 512, the last byte of the array.
        const int text = std::vsnprintf(line.text + length, sizeof line.text - length, format, args);
        if (text > 0) length += static_cast<size_t>(text);
    }
    // A cut line keeps its last place for the line feed.
    if (length > CDebugLogLine::kMaxLength - 1) length = CDebugLogLine::kMaxLength - 1;
    if (length == 0 || line.text[length - 1] != '\n') line.text[length++] = '\n';
    line.text[length] = '\0';
    line.length = length;
}

struct LibraryLog {
    // Guards folder, openTried and every change of level; level is atomic so that LoadLevel can
    // read it without the lock.
    std::mutex settingsMutex;
    std::atomic<int> level{-1};  // -1: the settings are not read yet
    std::string folder;
    bool openTried = false;
    CDebugLog log;
};

// Never destroyed: pool threads may still write while the process exits.
LibraryLog& TheLibraryLog()
{
    static LibraryLog* instance = new LibraryLog;
    return *instance;
}

TraceLevel LoadLevel(LibraryLog& state)
{
    int level = state.level.load();
    if (level >= 0) return static_cast<TraceLevel>(level);
    std::lock_guard<std::mutex> guard(state.settingsMutex);
    // Checked again under the lock, because another thread may have loaded the settings while this
    // one waited.
    if (state.level.load() < 0) {
        state.folder = ReadDebugLogFolder();
        // Stored after the folder, since a level of 0 or more tells other threads that the
        // settings are loaded.
        state.level.store(static_cast<int>(ReadDebugLevel()));
    }
    return static_cast<TraceLevel>(state.level.load());
}

bool DebuggerAttached()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // Linux reports the tracing process here, and 0 when there is none. The label is ten
    // characters long, hence the offset, and atoi skips the blank after it. An unreadable file
    // counts as no debugger.
    while (std::getline(status, line))
        if (line.rfind("TracerPid:", 0) == 0) return std::atoi(line.c_str() + 10) != 0;
    return false;
}

thread_local int t_traceDepth = 0;

constexpr size_t kMaxDumpedFrames = 1024;

const char* BaseName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

void DumpFrame(uintptr_t address)
{
    crash::AddressInfo where;
    // Looks up the byte before the return address so that a call at the very end of a function is
    // credited to that function; the displacement printed below adds the byte back.
    const bool mapped = crash::DescribeAddress(address - 1, where);
    const char* module = mapped && where.module[0] ? BaseName(where.module) : "<no module>";
    if (where.symbol[0])
        os::DebugPrintf("%8.8lX: %s! %s + %lu bytes\r\n", static_cast<unsigned long>(address), module, where.symbol,
                        static_cast<unsigned long>(where.displacement + 1));
    else
        os::DebugPrintf("%8.8lX: %s! <no symbol>\r\n", static_cast<unsigned long>(address), module);
}

} // namespace

std::unique_ptr<CDebugLogLine> MakeDebugLogLine(const char* format, ...)
{
    auto line = std::make_unique<CDebugLogLine>();
    va_list args;
    va_start(args, format);
    FormatInto(*line, format, args);
    va_end(args);
    return line;
}

int CDebugLog::Open(const std::string& folder)
{
    CNamedLockGuard guard(lock_, "Open");
    if (file_ >= 0) ::close(file_);
    RotateLogs(folder);
    // Truncation matters when the rename failed and the old log is still there; close-on-exec
    // keeps the descriptor out of programs the process starts. On failure file_ is negative, which
    // makes Write drop its lines.
    file_ = ::open(LogPath(folder, 0).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    return file_ >= 0 ? 0 : errno;
}

void CDebugLog::Write(std::unique_ptr<CDebugLogLine> line)
{
    CNamedLockGuard guard(lock_, "Write");
    if (!line || line->length == 0 || file_ < 0) return;
    size_t done = 0;
    while (done < line->length) {
        // A write may take only part of the line, so the loop continues from what is done. An
        // interrupted call is repeated; any other failure abandons the rest of the line.
        const ssize_t n = ::write(file_, line->text + done, line->length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

CDebugLog::~CDebugLog()
{
    // Nobody else can hold the log now; the lock may depend on what is already gone.
    if (file_ >= 0) ::close(file_);
}

void CDebugLog::Close()
{
    CNamedLockGuard guard(lock_, "Close");
    if (file_ >= 0) ::close(file_);
    file_ = -1;
}

bool CDebugLog::IsOpen()
{
    CNamedLockGuard guard(lock_, "IsOpen");
    return file_ >= 0;
}

TraceLevel DebugLogLevel()
{
    return LoadLevel(TheLibraryLog());
}

void DebugLogPrintf(TraceLevel level, const char* format, ...)
{
    LibraryLog& state = TheLibraryLog();
    const TraceLevel wanted = LoadLevel(state);
    // Decided before any formatting or file access: with Diagnosis (1) wanted, a Calls (2) line
    // ends here. Off is no level for a line and is refused too.
    if (level == TraceLevel::Off || static_cast<uint32_t>(level) > static_cast<uint32_t>(wanted)) return;
    {
        // One attempt per configuration: a folder that cannot be written stays quiet.
        std::lock_guard<std::mutex> guard(state.settingsMutex);
        if (!state.openTried) {
            state.openTried = true;
            state.log.Open(state.folder);
        }
    }
    auto line = std::make_unique<CDebugLogLine>();
    va_list args;
    va_start(args, format);
    FormatInto(*line, format, args);
    va_end(args);
    state.log.Write(std::move(line));
}

void ConfigureDebugLog(TraceLevel level, const std::string& folder)
{
    LibraryLog& state = TheLibraryLog();
    std::lock_guard<std::mutex> guard(state.settingsMutex);
    state.log.Close();
    // Lets the next kept line open the log again, in the new folder, which also rotates the files
    // there.
    state.openTried = false;
    state.folder = folder;
    state.level.store(static_cast<int>(level));
}

void ResetDebugLog()
{
    LibraryLog& state = TheLibraryLog();
    std::lock_guard<std::mutex> guard(state.settingsMutex);
    state.log.Close();
    state.openTried = false;
    state.folder.clear();
    state.level.store(-1);
}

// Keeps the pointer and not a copy, so the name must outlive the object; a literal fits.
CCallTrace::CCallTrace(const char* name) : name_(name ? name : "")
{
    if (t_traceDepth > 0) {
        os::DebugPrintf("ENTER %s while inside a traced call\n", name_);
        // Without a debugger the trap would end the process.
        if (DebuggerAttached()) std::raise(SIGTRAP);
    }
    // Counted even after the nested-call message, because the destructor takes one off in every
    // case.
    ++t_traceDepth;
    os::DebugPrintf("ENTER %s\n", name_);
    DebugLogPrintf(TraceLevel::Calls, "ENTER %s", name_);
}

CCallTrace::~CCallTrace()
{
    --t_traceDepth;
    os::DebugPrintf("LEAVE %s\n", name_);
    DebugLogPrintf(TraceLevel::Calls, "LEAVE %s", name_);
}

void DumpStack()
{
    // Keeps the dumps of two threads from mixing their lines.
    static std::mutex dumpMutex;
    std::lock_guard<std::mutex> guard(dumpMutex);
    uintptr_t addresses[kMaxDumpedFrames];
    const size_t count = crash::CurrentStack(addresses, kMaxDumpedFrames);
    os::DebugOutput("Stack:\n");
    for (size_t i = 0; i < count; ++i) DumpFrame(addresses[i]);
    os::DebugOutput("Stack end.\n");
}

int CCallTrace::Depth()
{
    return t_traceDepth;
}
