/*
 * Collects what a crash report needs while the process is healthy, and writes the report when a
 * crash arrives. CrashReportInstall fills the shared g_report with machine, program and path, then
 * registers the callback. On a crash the callback reaches CrashReportFilter, which opens the
 * current path and writes header, exception, registers and call stack in that order. The crash
 * side only reads g_report, so whatever it prints from there must have been stored beforehand.
 */
#include "sdk/src/base/crash_report.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <ctime>

#include "platform/crash/machine_state.h"
#include "platform/crash/module_info.h"
#include "platform/crash/report_file.h"
#include "platform/crash/safe_format.h"
#include "platform/crash/stack_walk.h"

namespace {

constexpr size_t kPathBytes = 512;
// Bounds both stack walks, and with them the frame array that WriteCallStack keeps on the stack it
// runs on.
constexpr size_t kMaxFrames = 128;

struct ReportState {
    // Two buffers so that a new path never changes one that a crash reads.
    char paths[2][kPathBytes] = {};
    // Index of the buffer that readers use; the other one is free for the next CrashReportSetPath.
    std::atomic<int> currentPath{0};
    char application[kPathBytes] = {};
    char computerName[256] = {};
    char startTime[32] = {};
    // Seconds east of UTC, taken once at install so that the crash side can print local time
    // without calling localtime_r, which is not async-signal-safe. UTC+1 gives 3600.
    long utcOffset = 0;
    // Stays 0 when dladdr cannot find the library, and the report then prints 00000000.
    uintptr_t libraryBase = 0;
};

ReportState g_report;

struct ExceptionNameEntry {
    uint32_t code;
    const char* name;
};

// Searched from front to back by ExceptionName, so the order is free but a code should appear
// once: a second entry with the same code would never be reached.
constexpr ExceptionNameEntry kExceptionNames[] = {
    {0x80000001, "GUARD_PAGE"},
    {0x80000002, "DATATYPE_MISALIGNMENT"},
    {0x80000003, "BREAKPOINT"},
    {0x80000004, "SINGLE_STEP"},
    {0xC0000005, "ACCESS_VIOLATION"},
    {0xC0000006, "IN_PAGE_ERROR"},
    {0xC0000008, "INVALID_HANDLE"},
    {0xC000001D, "ILLEGAL_INSTRUCTION"},
    {0xC0000025, "NONCONTINUABLE_EXCEPTION"},
    {0xC0000026, "INVALID_DISPOSITION"},
    {0xC000008C, "ARRAY_BOUNDS_EXCEEDED"},
    {0xC000008D, "FLT_DENORMAL_OPERAND"},
    {0xC000008E, "FLT_DIVIDE_BY_ZERO"},
    {0xC000008F, "FLT_INEXACT_RESULT"},
    {0xC0000090, "FLT_INVALID_OPERATION"},
    {0xC0000091, "FLT_OVERFLOW"},
    {0xC0000092, "FLT_STACK_CHECK"},
    {0xC0000093, "FLT_UNDERFLOW"},
    {0xC0000094, "INT_DIVIDE_BY_ZERO"},
    {0xC0000095, "INT_OVERFLOW"},
    {0xC0000096, "PRIV_INSTRUCTION"},
    {0xC00000FD, "STACK_OVERFLOW"},
};

const char* CurrentPath()
{
    return g_report.paths[g_report.currentPath.load()];
}

// Runs at install and not at the crash, because gethostname, localtime_r and dladdr are not on the
// list of calls that a signal handler may make.
void NoteMachine()
{
    crash::NoteProgramPath();
    // The last byte is withheld from gethostname and stays zero from the initializer, so a name
    // that just fills the space is still terminated. On failure the name becomes empty.
    if (gethostname(g_report.computerName, sizeof g_report.computerName - 1) != 0)
        g_report.computerName[0] = '\0';
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    g_report.utcOffset = local.tm_gmtoff;
    crash::FormatCtime(now, g_report.utcOffset, g_report.startTime);
    Dl_info self{};
    // Any function of this library would do as the probe: dladdr finds the loaded object that
    // contains the address and gives the base it is mapped at.
    if (dladdr(reinterpret_cast<void*>(&CrashReportFilter), &self))
        g_report.libraryBase = reinterpret_cast<uintptr_t>(self.dli_fbase);
}

// Takes the time of the crash afresh, but start time, names and UTC offset come from g_report as
// NoteMachine and CrashReportInstall left them.
void WriteHeader(crash::ReportFile& file)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    char caught[32];
    crash::FormatCtime(now.tv_sec, g_report.utcOffset, caught);
    file.Printf("//=====================================================\n");
    file.Printf("// Exception caught on %s", caught);
    file.Printf("// Application started on %s", g_report.startTime);
    file.Printf("// Computername: %s\n", g_report.computerName);
    file.Printf("// Application : %s\n", g_report.application);
    file.Printf("// Application Version: %s\n\n", "unknown");
    const crash::MemoryStatus memory = crash::ReadMemoryStatus();
    file.Printf("// Memory Used in percent: %u\n", memory.usedPercent);
    file.Printf("// Phys Memory : %lu Free: %lu\n", static_cast<unsigned long>(memory.physicalTotal),
                static_cast<unsigned long>(memory.physicalFree));
    file.Printf("// Virt Memory : %lu Free: %lu\n", static_cast<unsigned long>(memory.virtualTotal),
                static_cast<unsigned long>(memory.virtualFree));
}

void WriteException(crash::ReportFile& file, const crash::CrashInfo& info)
{
    file.Printf("// Base Address: %08lX", static_cast<unsigned long>(g_report.libraryBase));
    file.Printf("Exception code: %08X %s\n", info.exceptionCode, ExceptionName(info.exceptionCode));
    crash::AddressInfo where;
    crash::DescribeAddress(info.instruction, where);
    // The 8 in the format is a minimum width: 0x401000 prints as 00401000, while a longer address
    // such as 0x7F0012345678 keeps all its twelve digits.
    file.Printf("Fault address:  %08lX %02X:%08lX %s\n", static_cast<unsigned long>(info.instruction),
                where.section, static_cast<unsigned long>(where.offset), where.module);
}

void WriteRegisters(crash::ReportFile& file, const crash::CrashInfo& info)
{
    const crash::Registers r = crash::ReadRegisters(info.context);
    file.Printf("\nRegisters:\n");
    // Without register values only this section is cut short; CrashReportFilter still goes on to
    // the call stack.
    if (!r.known) {
        file.Printf("(not readable on this processor)\n");
        return;
    }
    file.Printf("RAX:%016lX\nRBX:%016lX\nRCX:%016lX\nRDX:%016lX\nRSI:%016lX\nRDI:%016lX\n", r.rax, r.rbx, r.rcx,
                r.rdx, r.rsi, r.rdi);
    file.Printf("R8:%016lX\nR9:%016lX\nR10:%016lX\nR11:%016lX\n", r.r8, r.r9, r.r10, r.r11);
    file.Printf("R12:%016lX\nR13:%016lX\nR14:%016lX\nR15:%016lX\n", r.r12, r.r13, r.r14, r.r15);
    file.Printf("CS:RIP:%04X:%016lX\n", r.cs, r.rip);
    file.Printf("SS:RSP:%04X:%016lX  RBP:%016lX\n", r.ss, r.rsp, r.rbp);
    file.Printf("DS:%04X  ES:%04X  FS:%04X  GS:%04X\n", r.ds, r.es, r.fs, r.gs);
    file.Printf("Flags:%08lX\n", r.flags);
}

void WriteFrame(crash::ReportFile& file, const crash::StackFrame& frame, bool first)
{
    file.Printf("%08lX  %08lX  ", static_cast<unsigned long>(frame.address), static_cast<unsigned long>(frame.frame));
    // A return address may lie just past its function's end.
    const uintptr_t back = first ? 0 : 1;
    crash::AddressInfo where;
    // Stepping back one byte keeps the lookup inside the calling function. If a function starts at
    // 0x1F00 and its last call returns to 0x2000, the lookup of 0x1FFF gives displacement 0xFF,
    // and adding the byte back prints +100. The first frame is the interrupted instruction itself
    // and is looked up unchanged.
    crash::DescribeAddress(frame.address - back, where);
    where.displacement += back;
    where.offset += back;
    if (where.symbol[0])
        file.Printf("%s+%lX\n", where.symbol, static_cast<unsigned long>(where.displacement));
    else
        file.Printf("%04X:%08lX %s\n", where.section, static_cast<unsigned long>(where.offset), where.module);
}

// Tries the unwinder first and follows the chain of frame pointers only when that yields no frame
// at all. Both walks fill the same array.
void WriteCallStack(crash::ReportFile& file, const crash::CrashInfo& info)
{
    crash::StackFrame frames[kMaxFrames];
    const size_t count = crash::WalkFromInterruption(info.instruction, frames, kMaxFrames);
    if (count > 0) {
        file.Printf("\nCall stack:\n");
        file.Printf("Address   Frame\n");
        for (size_t i = 0; i < count; ++i) WriteFrame(file, frames[i], i == 0);
        file.Printf("\n");
        return;
    }
    file.Printf("\nNo unwind information at the fault address\n");
    const size_t walked = crash::WalkFramePointers(info.instruction, info.framePointer, frames, kMaxFrames);
    file.Printf("\nCall stack:\n");
    file.Printf("Address   Frame     Logical addr  Module\n");
    for (size_t i = 0; i < walked; ++i) {
        crash::AddressInfo where;
        crash::DescribeAddress(frames[i].address, where);
        file.Printf("%08lX  %08lX  %04X:%08lX %s\n", static_cast<unsigned long>(frames[i].address),
                    static_cast<unsigned long>(frames[i].frame), where.section,
                    static_cast<unsigned long>(where.offset), where.module);
    }
}

void CrashSignalReached(const crash::CrashInfo& info)
{
    CrashReportFilter(info);
}

} // namespace

// The handlers go in last, so that a crash straight after installation finds the names, the start
// time and the report path in place. The result is that of installing the handlers.
bool CrashReportInstall(const char* programPath)
{
    NoteMachine();
    crash::SafeCopy(g_report.application, sizeof g_report.application,
                    programPath ? programPath : crash::ProgramPath());
    CrashReportSetPath(CrashReportPathFor(g_report.application).c_str());
    return crash::InstallCrashHandlers(CrashSignalReached);
}

void CrashReportRemove()
{
    crash::RemoveCrashHandlers();
}

void CrashReportSetPath(const char* path)
{
    // Flips between the two buffers: 0 gives 1 and 1 gives 0. Calls must come one at a time, since
    // two at once would fill the same spare buffer.
    const int next = 1 - g_report.currentPath.load();
    crash::SafeCopy(g_report.paths[next], kPathBytes, path ? path : "");
    // Published only after the copy is complete, so a crash in the middle of the copy still uses
    // the former path.
    g_report.currentPath.store(next);
}

std::string CrashReportPath()
{
    return CurrentPath();
}

std::string CrashReportPathFor(const std::string& programPath)
{
    const size_t slash = programPath.find_last_of('/');
    const size_t dot = programPath.find_last_of('.');
    // A dot counts only in the last path component. In "/opt/v1.2/game" the dot at 7 lies before
    // the slash at 9, so the result is "/opt/v1.2/game.RPT".
    const bool hasDot = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    // "/opt/game.exe" has three characters after the dot, so the text up to and including the dot
    // is kept and gives "/opt/game.RPT". "run.sh" has only two and becomes "run.sh.RPT".
    if (hasDot && programPath.size() - dot - 1 > 2) return programPath.substr(0, dot + 1) + "RPT";
    return programPath + ".RPT";
}

// Never returns null, so WriteException can print the result directly; the text is a literal and
// needs no freeing.
const char* ExceptionName(uint32_t code)
{
    for (const ExceptionNameEntry& entry : kExceptionNames)
        if (entry.code == code) return entry.name;
    return "UNKNOWN_EXCEPTION";
}

void CrashReportFilter(const crash::CrashInfo& info)
{
    crash::ReportFile file;
    // With no file to write to, the crash goes unreported and control returns to the caller.
    if (!file.Open(CurrentPath())) return;
    WriteHeader(file);
    WriteException(file, info);
    WriteRegisters(file, info);
    WriteCallStack(file, info);
    file.Close();
}
