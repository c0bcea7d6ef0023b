#pragma once
// printf-style formatting that a signal handler may use: no allocation, no
// locale, no lock. Knows %d %i %u %x %X %p %s %c %% with an optional 0 flag,
// a width and the h, l, ll and z size letters; anything else is copied as is.

#include <cstdarg>
#include <cstddef>

namespace crash {

// Always terminates (when size > 0); returns the length written.
size_t SafeFormat(char* out, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
size_t SafeFormatV(char* out, size_t size, const char* format, va_list args);

// Copies at most size - 1 characters and terminates; returns the length.
size_t SafeCopy(char* out, size_t size, const char* text);

}  // namespace crash
