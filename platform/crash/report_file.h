#pragma once
// A report file written from a signal handler: appended to, each line
// formatted into a fixed buffer and written through at once.

#include <cstdint>
#include <ctime>

namespace crash {

class ReportFile {
public:
    ReportFile() = default;
    ~ReportFile() { Close(); }
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;

    // Created when missing. Another process writing its report to the same
    // file is waited for a little; false when the file cannot be had.
    bool Open(const char* path);
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Close();
    bool IsOpen() const { return file_ >= 0; }

private:
    int file_ = -1;
    char line_[1024] = {};
};

// The text ctime gives ("Wed Jun 30 21:49:08 1993\n"), for a time and the
// local offset from UTC in seconds; out holds at least 26 characters.
void FormatCtime(time_t when, long utcOffset, char* out);

}  // namespace crash
