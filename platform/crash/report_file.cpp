/*
 * Appends formatted lines to a report file shared between processes, and turns a time into ctime's
 * text by arithmetic alone. Open takes an exclusive lock that Close gives up, so one report is not
 * mixed with another that uses the same lock. In between, each Printf formats into the object's
 * own line buffer and writes it out, so an object serves one caller at a time. Without an open
 * file, Printf does nothing.
 */
#include "platform/crash/report_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>

#include "platform/crash/safe_format.h"

namespace crash {

namespace {

// 100 tries, 20 ms apart, wait about two seconds before giving up.
constexpr int kLockTries = 100;
constexpr long kLockWaitNs = 20 * 1000 * 1000;

bool LockExclusive(int file)
{
    for (int attempt = 0; attempt < kLockTries; ++attempt) {
        if (flock(file, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        timespec pause{0, kLockWaitNs};
        nanosleep(&pause, nullptr);
    }
    return false;
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(int64_t days, int& year, unsigned& month, unsigned& day)
{
    // Counts from 1 March of year 0, so that a leap day falls at the end of a year. Day 0 becomes
    // 719468: era 4, year 369 of it, day 306, which gives 1 January 1970.
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

}  // namespace

bool ReportFile::Open(const char* path)
{
    Close();
    if (!path || !path[0]) return false;
    file_ = open(path, O_WRONLY | O_CREAT | O_APPEND | O_DSYNC | O_CLOEXEC, 0644);
    if (file_ < 0) return false;
    if (!LockExclusive(file_)) {
        Close();
        return false;
    }
    return true;
}

void ReportFile::Printf(const char* format, ...)
{
    if (file_ < 0) return;
    va_list args;
    va_start(args, format);
    const size_t length = SafeFormatV(line_, sizeof line_, format, args);
    va_end(args);
    size_t done = 0;
    // A write may take only part of the line; an error other than EINTR drops the rest.
    while (done < length) {
        const ssize_t n = write(file_, line_ + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

void ReportFile::Close()
{
    if (file_ < 0) return;
    flock(file_, LOCK_UN);
    close(file_);
    file_ = -1;
}

void FormatCtime(time_t when, long utcOffset, char* out)
{
    static const char kDays[] = "ThuFriSatSunMonTueWed";
    static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const int64_t local = static_cast<int64_t>(when) + utcOffset;
    int64_t days = local / 86400;
    int64_t seconds = local % 86400;
    // Division rounds toward zero, so times before 1970 need a borrow: -1 becomes day -1, second
    // 86399.
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    int year = 0;
    unsigned month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    // Day 0 was a Thursday, hence the table's order; the second % keeps negative days in 0 to 6.
    const int64_t weekday = ((days % 7) + 7) % 7;
    SafeFormat(out, 26, "%c%c%c %c%c%c %2u %02d:%02d:%02d %d\n", kDays[weekday * 3], kDays[weekday * 3 + 1],
               kDays[weekday * 3 + 2], kMonths[(month - 1) * 3], kMonths[(month - 1) * 3 + 1],
               kMonths[(month - 1) * 3 + 2], day, static_cast<int>(seconds / 3600),
               static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60), year);
}

}  // namespace crash
