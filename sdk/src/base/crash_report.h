#pragma once
// The crash report: installed when the library is loaded, it appends a plain
// text report of every crash in the process (the game's own threads too) to
// a file the user can send, then passes the crash on to the handler that was
// installed before. Nothing secret goes in: no lobby password, key or seed.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/crash/crash_signals.h"

constexpr const char* kLobbyCrashReportPath = "error.rpt";

// Notes the program, the machine and the start time, points the report at
// the program's own path with the extension "RPT", and installs the
// handlers. The program path is the running program's unless one is given.
bool CrashReportInstall(const char* programPath = nullptr);
// Back to the handlers of before.
void CrashReportRemove();

// The report for as long as the library is loaded.
class CCrashReportInstallation {
public:
    CCrashReportInstallation() { CrashReportInstall(); }
    ~CCrashReportInstallation() { CrashReportRemove(); }
    CCrashReportInstallation(const CCrashReportInstallation&) = delete;
    CCrashReportInstallation& operator=(const CCrashReportInstallation&) = delete;
};

// Where the next report goes (the lobby client sets "error.rpt").
void CrashReportSetPath(const char* path);
std::string CrashReportPath();

// "game.exe" gives "game.RPT"; a path without an extension of three or more
// characters gets ".RPT" appended ("hearthmoor.RPT").
std::string CrashReportPathFor(const std::string& programPath);

// The name a report gives an exception code ("ACCESS_VIOLATION").
const char* ExceptionName(uint32_t code);

// Writes the report of one crash; runs inside the signal handler.
void CrashReportFilter(const crash::CrashInfo& info);
