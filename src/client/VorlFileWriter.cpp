#include "client/VorlFileWriter.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

namespace {

int RealOpen(const char* path, int flags, mode_t mode)
{
    return open(path, flags, mode);
}

int RealLink(const char* from, const char* to)
{
    return linkat(AT_FDCWD, from, AT_FDCWD, to, AT_SYMLINK_FOLLOW);
}

int RealRenameNoReplace(const char* from, const char* to)
{
#if defined(__GLIBC__) && defined(RENAME_NOREPLACE)
    // glibc 2.28 and later declare it with its flags
    return renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
#elif defined(SYS_renameat2)
    return (int)syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 1u /* RENAME_NOREPLACE */);
#else
    (void)from;
    (void)to;
    errno = ENOSYS;
    return -1;
#endif
}

const CVorlFileWriter::Calls kRealCalls = { RealOpen, read, write, fsync, RealLink, RealRenameNoReplace, rename, unlink };
const CVorlFileWriter::Calls* g_calls = &kRealCalls;

const CVorlFileWriter::Calls& Fs()
{
    return *g_calls;
}

// Flags of every file the writer makes: it never follows a link there, nor
// waits on what it opens.
const int kNewFile = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

bool WriteAll(int fd, const uint8_t* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = Fs().write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = ENOSPC;
        if (n <= 0) return false;
        data += n;
        size -= (size_t)n;
    }
    return true;
}

std::string ToPath(const CTarrowString& path)
{
    std::string out((size_t)path.GetLength() + 1, '\0');
    path.ToChars(&out[0]);
    out.resize((size_t)path.GetLength());
    return out;
}

// The bytes of a regular file, opened without blocking; false when it
// cannot be read whole (errno says why).
bool ReadWhole(const std::string& path, std::vector<uint8_t>& out)
{
    const int fd = Fs().open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (fd < 0) return false;
    struct stat st;
    bool whole = fstat(fd, &st) == 0;
    if (whole && (!S_ISREG(st.st_mode) || st.st_size > CVorlFileWriter::READ_LIMIT)) {
        errno = S_ISREG(st.st_mode) ? EFBIG : EINVAL;
        whole = false;
    }
    if (whole) out.resize((size_t)st.st_size);
    for (size_t at = 0; whole && at < out.size();) {
        const ssize_t n = Fs().read(fd, out.data() + at, out.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = EIO;   // shorter than it was a moment ago
        if (n <= 0) whole = false;
        else at += (size_t)n;
    }
    const int why = errno;
    close(fd);
    errno = why;
    return whole;
}

// A stale temporary that is no regular file is removed without being followed
// or opened (unlink takes a link or a FIFO itself; a folder only when empty).
// false when something stays in the way: said once for that temporary.
bool ClearTemporary(const std::string& temp, const std::string& target)
{
    struct stat st;
    if (lstat(temp.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return true;
    if ((S_ISDIR(st.st_mode) ? rmdir(temp.c_str()) : Fs().unlink(temp.c_str())) == 0 || errno == ENOENT) return true;
    static std::set<std::string> told;
    if (told.insert(temp).second)
        fprintf(stderr, "%s cannot be saved: %s is in the way and cannot be removed (%s)\n", target.c_str(),
                temp.c_str(), strerror(errno));
    return false;
}

// The folder of a path reaches the disk (a rename in it is kept). File
// systems that cannot sync a folder are left to keep it as they do.
void SyncFolder(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const int dir = Fs().open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (dir >= 0) {
        Fs().fsync(dir);
        close(dir);
    }
}

// The bytes into the file just made at `path` (fd), and on the disk; when
// they are not, the file is removed again. false then (errno says why).
bool FillNewFile(int fd, const std::string& path, const uint8_t* data, size_t size)
{
    bool written = WriteAll(fd, data, size) && Fs().fsync(fd) == 0;
    int why = errno;
    if (close(fd) != 0 && written) {
        written = false;
        why = errno;
    }
    if (!written) {
        Fs().unlink(path.c_str());
        errno = why;
    }
    return written;
}

// The bytes in `temp` (owner-only, made anew) and on the disk; false when
// they are not (nothing left behind).
bool WriteTemporary(const std::string& temp, const std::string& target, const uint8_t* data, size_t size)
{
    if (!ClearTemporary(temp, target)) return false;
    const int fd = Fs().open(temp.c_str(), kNewFile | O_TRUNC, 0600);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EINVAL;
        return false;
    }
    return FillNewFile(fd, temp, data, size);
}

enum Made { kMade, kTaken, kFailed };

// `to` becomes a name of `from` without replacing anything there: a hard
// link where the file system makes them, else a rename that replaces nothing
// (moved: `from` is gone). kTaken when anything is at `to`; kFailed when
// both are refused (errno: the rename's).
Made Publish(const std::string& from, const std::string& to, bool& moved)
{
    moved = false;
    if (Fs().link(from.c_str(), to.c_str()) == 0) return kMade;
    if (errno == EEXIST) return kTaken;
    if (Fs().renameNoReplace(from.c_str(), to.c_str()) != 0) return errno == EEXIST ? kTaken : kFailed;
    moved = true;
    return kMade;
}

// A new file `copy` that holds the bytes: a temporary published under its
// name, or, where the file system can neither link nor rename without
// replacing, a file made there only if the name is free. errno on kFailed.
Made CopyBytes(const std::string& copy, const std::vector<uint8_t>& bytes)
{
    const std::string temp = copy + ".tmp";
    if (!WriteTemporary(temp, copy, bytes.data(), bytes.size())) return kFailed;
    bool moved;
    const Made made = Publish(temp, copy, moved);
    if (!moved) Fs().unlink(temp.c_str());
    if (made != kFailed) return made;
    const int fd = Fs().open(copy.c_str(), kNewFile | O_EXCL, 0600);
    if (fd < 0) return errno == EEXIST ? kTaken : kFailed;
    return FillNewFile(fd, copy, bytes.data(), bytes.size()) ? kMade : kFailed;
}

// The file itself under the name `copy`: linked, or else moved there (moved).
// Where neither a link nor a rename that replaces nothing is made, the name
// is taken by a new empty file, made only if it is free, and the file is
// renamed over it. errno on kFailed.
Made LinkOrMove(const std::string& file, const std::string& copy, bool& moved)
{
    const Made made = Publish(file, copy, moved);
    if (made != kFailed) return made;
    const int fd = Fs().open(copy.c_str(), kNewFile | O_EXCL, 0600);
    if (fd < 0) return errno == EEXIST ? kTaken : kFailed;
    close(fd);
    if (Fs().rename(file.c_str(), copy.c_str()) != 0) {
        const int why = errno;
        Fs().unlink(copy.c_str());
        errno = why;
        return kFailed;
    }
    moved = true;
    return kMade;
}

// The copy holds the file as it is: the same file, or the same bytes.
bool Holds(const std::string& copy, const struct stat& file, const std::vector<uint8_t>* bytes)
{
    struct stat st;
    if (lstat(copy.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (st.st_dev == file.st_dev && st.st_ino == file.st_ino) return true;
    if (!bytes || (size_t)st.st_size != bytes->size()) return false;
    std::vector<uint8_t> held;
    return ReadWhole(copy, held) && held == *bytes;
}

}

const CVorlFileWriter::Calls& CVorlFileWriter::RealCalls()
{
    return kRealCalls;
}

void CVorlFileWriter::SetCalls(const Calls* calls)
{
    g_calls = calls ? calls : &kRealCalls;
}

void CVorlFileWriter::ToChars(const CTarrowString& path, char* out, int capacity)
{
    const std::string s = ToPath(path);
    snprintf(out, (size_t)capacity, "%s", s.c_str());
}

TarrowResult CVorlFileWriter::Replace(const CTarrowString& path, const uint8_t* data, int size)
{
    if (size < 0 || (size > 0 && !data)) return TARROW_ERR_ARGUMENT;
    const std::string target = ToPath(path);
    if (target.empty()) return TARROW_ERR_OPEN;
    const std::string temp = target + ".tmp";
    if (!WriteTemporary(temp, target, data, (size_t)size)) return TARROW_ERR_OPEN;
    if (Fs().rename(temp.c_str(), target.c_str()) != 0) {
        Fs().unlink(temp.c_str());
        return TARROW_ERR_OPEN;
    }
    // The rename itself reaches the disk with the folder.
    SyncFolder(target);
    return TARROW_OK;
}

CTarrowString CVorlFileWriter::DamagedPath(const CTarrowString& path, int n)
{
    char suffix[32];
    snprintf(suffix, sizeof suffix, n > 1 ? ".damaged.%d" : ".damaged", n);
    CTarrowString copy = path;
    copy.Append(CTarrowString(suffix));
    return copy;
}

TarrowResult CVorlFileWriter::PutAside(const CTarrowString& path, Kept& kept)
{
    kept = Kept();
    const std::string file = ToPath(path);
    struct stat st;
    const bool there = stat(file.c_str(), &st) == 0;
    if (!there && errno != ENOENT) {
        kept.how = Kept::UNREADABLE;
        kept.error = errno;
        return TARROW_ERR_OPEN;
    }
    // Nothing, or no regular file (which no load reads): nothing to keep.
    if (!there || !S_ISREG(st.st_mode)) return TARROW_ERR_NOT_FOUND;
    std::vector<uint8_t> bytes;
    const bool large = st.st_size > READ_LIMIT;
    if (!large && !ReadWhole(file, bytes)) {
        kept.how = Kept::UNREADABLE;
        kept.error = errno;
        return TARROW_ERR_OPEN;
    }
    // A file kept before (a start that ended before its first save) is not
    // kept twice.
    for (int n = 1; n <= KEPT_COPIES; n++) {
        if (!Holds(ToPath(DamagedPath(path, n)), st, large ? nullptr : &bytes)) continue;
        kept.how = Kept::COPIED;
        kept.copy = DamagedPath(path, n);
        return TARROW_OK;
    }
    for (int n = 1; n <= KEPT_COPIES; n++) {
        const CTarrowString name = DamagedPath(path, n);
        const std::string copy = ToPath(name);
        struct stat taken;
        if (lstat(copy.c_str(), &taken) == 0) continue;
        bool moved = false;
        const Made made = large ? LinkOrMove(file, copy, moved) : CopyBytes(copy, bytes);
        if (made == kTaken) continue;
        kept.copy = name;
        if (made == kFailed) {
            kept.how = Kept::NOT_WRITTEN;
            kept.error = errno;
            return TARROW_ERR_OPEN;
        }
        SyncFolder(copy);
        kept.how = moved ? Kept::MOVED : Kept::COPIED;
        return TARROW_OK;
    }
    kept.how = Kept::NAMES_TAKEN;
    return TARROW_ERR_OPEN;
}

void CVorlFileWriter::NoCopyReason(const CTarrowString& path, const Kept& kept, char* out, int capacity)
{
    char why[256] = "";
    if (kept.error) snprintf(why, sizeof why, " (%s)", strerror(kept.error));
    if (kept.how == Kept::NOT_WRITTEN) {
        snprintf(out, (size_t)capacity, "%s could not be written%s", ToPath(kept.copy).c_str(), why);
    } else if (kept.how == Kept::UNREADABLE) {
        snprintf(out, (size_t)capacity, "%s could not be read for its copy%s", ToPath(path).c_str(), why);
    } else {
        snprintf(out, (size_t)capacity, "the %d names for its copies, %s to %s, are all taken", (int)KEPT_COPIES,
                 ToPath(DamagedPath(path, 1)).c_str(), ToPath(DamagedPath(path, KEPT_COPIES)).c_str());
    }
}

TarrowResult CVorlFileWriter::KeepAgain(const CTarrowString& path)
{
    Kept kept;
    PutAside(path, kept);
    if (!kept.MayWriteOver()) return TARROW_ERR_OPEN;
    const std::string file = ToPath(path);
    char why[2048];
    switch (kept.how) {
    case Kept::COPIED:
    case Kept::MOVED:
        fprintf(stderr, "%s: the file as it was is kept in %s now, and the saves go on\n", file.c_str(),
                ToPath(kept.copy).c_str());
        break;
    case Kept::NAMES_TAKEN:
        NoCopyReason(path, kept, why, (int)sizeof why);
        fprintf(stderr, "%s: %s, so the file as it was is not kept, and the saves go on\n", file.c_str(), why);
        break;
    default:
        fprintf(stderr, "%s: the file is gone, and the saves go on\n", file.c_str());
        break;
    }
    return TARROW_OK;
}

TarrowResult CVorlFileWriter::KeepDamaged(const CTarrowString& path, const char* kind, int count, Kept& kept)
{
    PutAside(path, kept);
    const std::string file = ToPath(path);
    char why[2048];
    switch (kept.how) {
    case Kept::COPIED:
    case Kept::MOVED:
        fprintf(stderr, "%s could not be read whole: the %d %s before the damage are kept; the file as it was is in %s\n",
                file.c_str(), count, kind, ToPath(kept.copy).c_str());
        break;
    case Kept::NO_FILE:
        fprintf(stderr, "%s could not be read whole: the %d %s before the damage are kept; the file is gone, so "
                "nothing of it is kept\n", file.c_str(), count, kind);
        break;
    case Kept::NAMES_TAKEN:
        NoCopyReason(path, kept, why, (int)sizeof why);
        fprintf(stderr, "%s could not be read whole: the %d %s before the damage are kept; %s, so the file as it "
                "was is not kept, and the next save writes over it\n", file.c_str(), count, kind, why);
        break;
    default:
        NoCopyReason(path, kept, why, (int)sizeof why);
        fprintf(stderr, "%s could not be read whole: the %d %s before the damage are kept; %s, so the file is left "
                "as it is and nothing is saved over it\n", file.c_str(), count, kind, why);
        break;
    }
    return kept.MayWriteOver() ? TARROW_OK : TARROW_ERR_OPEN;
}
