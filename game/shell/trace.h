#pragma once
// Lines for the program's driver when HEARTHMOOR_TRACE=1: what the menus show and where a
// network game stands, one line each on standard error. A test that drives two programs
// reads them to know when to act.

// printf-style; nothing unless tracing is on.
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool TraceEnabled();
