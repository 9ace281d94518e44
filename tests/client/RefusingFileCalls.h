#ifndef TARROW_TESTS_CLIENT_REFUSINGFILECALLS_H
#define TARROW_TESTS_CLIENT_REFUSINGFILECALLS_H

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "client/VorlFileWriter.h"

// The saved files' writer on a file system that refuses what some do: hard
// links (FAT, exFAT, some network and FUSE file systems: EPERM), renames
// that replace nothing (NFS, older FUSE: EINVAL); or where the last way to a
// copy, a file made anew, cannot be written, or the file to keep cannot be
// read. In use while the object lives (one at a time); the real calls
// otherwise.
class RefusingFileCalls {
public:
    struct Refusals {
        int link = 0;              // errno of every link; 0: made
        int renameNoReplace = 0;   // errno of every rename that replaces nothing
        int newFileWrite = 0;      // errno of writes into a file made only if its name was free
        std::string unreadable;    // a file every open for reading refuses with EACCES
    };
    // A file system by what it refuses.
    struct FileSystem {
        const char* what;
        Refusals refusals;
    };
    // Those without hard links a kept copy must cope with.
    static std::vector<FileSystem> WithoutLinks()
    {
        return { { "links refused", { EPERM, 0, 0, "" } },
                 { "links and renames that replace nothing refused", { EPERM, EINVAL, 0, "" } } };
    }
    // Refusals that leave no way to a copy of the file at `path`, with the
    // reason standard error is to give.
    struct NoCopy {
        const char* what;
        Refusals refusals;
        std::string why;
    };
    static std::vector<NoCopy> NoCopies(const std::string& path)
    {
        return { { "links and renames refused, and the new file cannot be written", { EPERM, EINVAL, ENOSPC, "" },
                   path + ".damaged could not be written (" + strerror(ENOSPC) + ")" },
                 { "the file cannot be read for its copy", { 0, 0, 0, path },
                   path + " could not be read for its copy (" + strerror(EACCES) + ")" } };
    }

    explicit RefusingFileCalls(const Refusals& refusals) : refusals(refusals)
    {
        current = this;
        calls = CVorlFileWriter::RealCalls();
        calls.open = Open;
        calls.write = Write;
        calls.link = Link;
        calls.renameNoReplace = RenameNoReplace;
        CVorlFileWriter::SetCalls(&calls);
    }
    ~RefusingFileCalls()
    {
        CVorlFileWriter::SetCalls(nullptr);
        current = nullptr;
    }
    RefusingFileCalls(const RefusingFileCalls&) = delete;
    RefusingFileCalls& operator=(const RefusingFileCalls&) = delete;

private:
    static int Refuse(int error)
    {
        errno = error;
        return -1;
    }
    static int Open(const char* path, int flags, mode_t mode)
    {
        const Refusals& r = current->refusals;
        if ((flags & O_ACCMODE) == O_RDONLY && path == r.unreadable) return Refuse(EACCES);
        const int fd = CVorlFileWriter::RealCalls().open(path, flags, mode);
        if (fd >= 0 && (flags & O_EXCL)) current->made = path;
        return fd;
    }
    static ssize_t Write(int fd, const void* data, size_t size)
    {
        struct stat of, made;
        if (current->refusals.newFileWrite && !current->made.empty() && fstat(fd, &of) == 0 &&
            stat(current->made.c_str(), &made) == 0 && of.st_ino == made.st_ino && of.st_dev == made.st_dev)
            return Refuse(current->refusals.newFileWrite);
        return CVorlFileWriter::RealCalls().write(fd, data, size);
    }
    static int Link(const char* from, const char* to)
    {
        if (current->refusals.link) return Refuse(current->refusals.link);
        return CVorlFileWriter::RealCalls().link(from, to);
    }
    static int RenameNoReplace(const char* from, const char* to)
    {
        if (current->refusals.renameNoReplace) return Refuse(current->refusals.renameNoReplace);
        return CVorlFileWriter::RealCalls().renameNoReplace(from, to);
    }

    static inline RefusingFileCalls* current = nullptr;
    Refusals refusals;
    CVorlFileWriter::Calls calls;
    std::string made;   // the last file made only if its name was free
};

#endif
