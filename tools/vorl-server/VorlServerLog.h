#ifndef VORL_SERVER_LOG_H
#define VORL_SERVER_LOG_H

#include <stdio.h>

// The server's log: one line per event, prefixed with the UTC time. Lines
// name players and addresses, never a digest, salt or token.
class CVorlServerLog {
public:
    CVorlServerLog() = default;
    ~CVorlServerLog();
    CVorlServerLog(const CVorlServerLog&) = delete;
    CVorlServerLog& operator=(const CVorlServerLog&) = delete;

    // Appends to path (standard error when empty); false when it cannot open.
    bool Open(const char* path);
    void Line(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    FILE* file = nullptr;
    bool own = false;
};

#endif
