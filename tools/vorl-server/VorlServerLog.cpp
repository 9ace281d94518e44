/*
 * Writes time-stamped lines to a file it owns, or to standard error, which it never closes.
 */
#include "VorlServerLog.h"

#include <stdarg.h>
#include <time.h>

CVorlServerLog::~CVorlServerLog()
{
    if (own && file) fclose(file);
}

bool CVorlServerLog::Open(const char* path)
{
    if (own && file) fclose(file);
    // Reset before fopen, so a failed open leaves later lines on standard error, not the closed
    // file.
    own = false;
    file = stderr;
    if (!path || !*path) return true;
    FILE* f = fopen(path, "a");
    if (!f) return false;
    file = f;
    own = true;
    return true;
}

void CVorlServerLog::Line(const char* format, ...)
{
    // Lines written before any Open go to standard error.
    FILE* out = file ? file : stderr;
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm tm;
    gmtime_r(&ts.tv_sec, &tm);
    // Milliseconds are cut, not rounded: 1999999 ns prints as .001.
    fprintf(out, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
            tm.tm_min, tm.tm_sec, (int)(ts.tv_nsec / 1000000));
    va_list args;
    va_start(args, format);
    vfprintf(out, format, args);
    va_end(args);
    fputc('\n', out);
    fflush(out);
}
