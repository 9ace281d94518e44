#include "client/VorlFileWriter.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "core/TarrowFile.h"

namespace {

bool WriteAll(int fd, const uint8_t* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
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

// The bytes of a regular file (the engine's open refuses anything else
// without blocking); false when it cannot be read whole.
bool ReadWhole(const CTarrowString& path, std::vector<uint8_t>& out)
{
    CTarrowFile file;
    if (file.Open(path, TARROW_FILE_READ) != TARROW_OK) return false;
    const int size = file.GetSize();
    if (size < 0) return false;
    out.resize((size_t)size);
    return size == 0 || file.Read(out.data(), size) == size;
}

// A stale temporary that is no regular file is removed without being followed
// or opened (unlink takes a link or a FIFO itself; a folder only when empty).
// false when something stays in the way: said once for that temporary.
bool ClearTemporary(const std::string& temp, const std::string& target)
{
    struct stat st;
    if (lstat(temp.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return true;
    if ((S_ISDIR(st.st_mode) ? rmdir(temp.c_str()) : unlink(temp.c_str())) == 0 || errno == ENOENT) return true;
    static std::set<std::string> told;
    if (told.insert(temp).second)
        fprintf(stderr, "%s cannot be saved: %s is in the way and cannot be removed (%s)\n", target.c_str(),
                temp.c_str(), strerror(errno));
    return false;
}

// The folder of a path reaches the disk (a rename in it is kept).
void SyncFolder(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
}

// The bytes in `temp` (owner-only, made anew) and on the disk; false when
// they are not (nothing left behind).
bool WriteTemporary(const std::string& temp, const std::string& target, const uint8_t* data, size_t size)
{
    if (!ClearTemporary(temp, target)) return false;
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    const bool written = WriteAll(fd, data, size) && fsync(fd) == 0;
    if (close(fd) != 0 || !written) {
        unlink(temp.c_str());
        return false;
    }
    return true;
}

enum Made { kMade, kTaken, kFailed };

// A new file `copy` that holds the bytes, or is a link of `file` when there
// are none: a link is made to the name, which fails when anything is there,
// so nothing there is ever replaced.
Made MakeCopy(const std::string& copy, const std::string& file, const std::vector<uint8_t>* bytes)
{
    const std::string temp = copy + ".tmp";
    if (!bytes) {
        if (linkat(AT_FDCWD, file.c_str(), AT_FDCWD, copy.c_str(), AT_SYMLINK_FOLLOW) != 0)
            return errno == EEXIST ? kTaken : kFailed;
    } else {
        if (!WriteTemporary(temp, copy, bytes->data(), bytes->size())) return kFailed;
        const int linked = link(temp.c_str(), copy.c_str());
        const int why = errno;
        unlink(temp.c_str());
        if (linked != 0) return why == EEXIST ? kTaken : kFailed;
    }
    SyncFolder(copy);
    return kMade;
}

// The copy holds the file as it is: the same file, or the same bytes.
bool Holds(const CTarrowString& copy, const struct stat& file, const std::vector<uint8_t>* bytes)
{
    struct stat st;
    if (lstat(ToPath(copy).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (st.st_dev == file.st_dev && st.st_ino == file.st_ino) return true;
    if (!bytes || (size_t)st.st_size != bytes->size()) return false;
    std::vector<uint8_t> held;
    return ReadWhole(copy, held) && held == *bytes;
}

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
    if (rename(temp.c_str(), target.c_str()) != 0) {
        unlink(temp.c_str());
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

TarrowResult CVorlFileWriter::PutAside(const CTarrowString& path, CTarrowString& copyPath)
{
    copyPath = CTarrowString();
    const std::string file = ToPath(path);
    struct stat st;
    if (stat(file.c_str(), &st) != 0) return errno == ENOENT ? TARROW_ERR_NOT_FOUND : TARROW_ERR_OPEN;
    std::vector<uint8_t> bytes;
    const bool large = S_ISREG(st.st_mode) && st.st_size > READ_LIMIT;
    if (!large && !ReadWhole(path, bytes)) {
        copyPath = DamagedPath(path, 1);
        return TARROW_ERR_OPEN;
    }
    const std::vector<uint8_t>* content = large ? nullptr : &bytes;
    // A file kept before (a start that ended before its first save) is not
    // kept twice.
    for (int n = 1; n <= KEPT_COPIES; n++) {
        if (!Holds(DamagedPath(path, n), st, content)) continue;
        copyPath = DamagedPath(path, n);
        return TARROW_OK;
    }
    for (int n = 1; n <= KEPT_COPIES; n++) {
        const CTarrowString name = DamagedPath(path, n);
        const std::string copy = ToPath(name);
        struct stat taken;
        if (lstat(copy.c_str(), &taken) == 0) continue;
        const Made made = MakeCopy(copy, file, content);
        if (made == kTaken) continue;
        copyPath = name;
        return made == kMade ? TARROW_OK : TARROW_ERR_OPEN;
    }
    return TARROW_ERR_OPEN;
}

void CVorlFileWriter::NoCopyReason(const CTarrowString& path, const CTarrowString& copy, char* out, int capacity)
{
    if (!copy.IsEmpty()) {
        snprintf(out, (size_t)capacity, "%s could not be written", ToPath(copy).c_str());
        return;
    }
    snprintf(out, (size_t)capacity, "the %d names for its copies, %s to %s, are all taken", (int)KEPT_COPIES,
             ToPath(DamagedPath(path, 1)).c_str(), ToPath(DamagedPath(path, KEPT_COPIES)).c_str());
}

TarrowResult CVorlFileWriter::KeepDamaged(const CTarrowString& path, const char* kind, int kept)
{
    CTarrowString copyPath;
    const TarrowResult result = PutAside(path, copyPath) == TARROW_OK ? TARROW_OK : TARROW_ERR_OPEN;
    const std::string file = ToPath(path);
    if (result == TARROW_OK) {
        fprintf(stderr, "%s could not be read whole: the %d %s before the damage are kept; the file as it was is in %s\n",
                file.c_str(), kept, kind, ToPath(copyPath).c_str());
    } else {
        char why[2048];
        NoCopyReason(path, copyPath, why, (int)sizeof why);
        fprintf(stderr, "%s could not be read whole: the %d %s before the damage are kept; %s, so the file is left "
                "as it is and nothing is saved over it\n",
                file.c_str(), kept, kind, why);
    }
    return result;
}
