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

// The file linked as `copy` (a newer link taking the place of an older one),
// for a file too large to copy.
bool LinkAside(const std::string& file, const std::string& copy)
{
    const std::string temp = copy + ".tmp";
    if (!ClearTemporary(temp, copy)) return false;
    unlink(temp.c_str());
    if (linkat(AT_FDCWD, file.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) != 0) return false;
    const bool renamed = rename(temp.c_str(), copy.c_str()) == 0;
    // A copy that is already a link of the file makes the rename do nothing
    // and leave the temporary: it goes either way.
    unlink(temp.c_str());
    return renamed;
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
    if (!ClearTemporary(temp, target)) return TARROW_ERR_OPEN;
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) return TARROW_ERR_OPEN;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return TARROW_ERR_OPEN;
    }
    const bool written = WriteAll(fd, data, (size_t)size) && fsync(fd) == 0;
    const bool closed = close(fd) == 0;
    if (!written || !closed || rename(temp.c_str(), target.c_str()) != 0) {
        unlink(temp.c_str());
        return TARROW_ERR_OPEN;
    }
    // The rename itself reaches the disk with the folder.
    SyncFolder(target);
    return TARROW_OK;
}

CTarrowString CVorlFileWriter::DamagedPath(const CTarrowString& path)
{
    CTarrowString copy = path;
    copy.Append(CTarrowString(".damaged"));
    return copy;
}

TarrowResult CVorlFileWriter::PutAside(const CTarrowString& path, CTarrowString& copyPath)
{
    copyPath = DamagedPath(path);
    const std::string file = ToPath(path);
    const std::string copy = ToPath(copyPath);
    struct stat st;
    if (stat(file.c_str(), &st) != 0) return errno == ENOENT ? TARROW_ERR_NOT_FOUND : TARROW_ERR_OPEN;
    if (S_ISREG(st.st_mode) && st.st_size > READ_LIMIT) {
        if (!LinkAside(file, copy)) return TARROW_ERR_OPEN;
        SyncFolder(copy);
        return TARROW_OK;
    }
    std::vector<uint8_t> bytes;
    if (!ReadWhole(path, bytes)) return TARROW_ERR_OPEN;
    return Replace(copyPath, bytes.data(), (int)bytes.size());
}

TarrowResult CVorlFileWriter::KeepDamaged(const CTarrowString& path, const char* kind, int kept)
{
    CTarrowString copyPath;
    const TarrowResult result = PutAside(path, copyPath) == TARROW_OK ? TARROW_OK : TARROW_ERR_OPEN;
    const std::string file = ToPath(path);
    const std::string copy = ToPath(copyPath);
    if (result == TARROW_OK)
        fprintf(stderr, "%s could not be read whole: the %d %s before the damage are kept; the file as it was is in %s\n",
                file.c_str(), kept, kind, copy.c_str());
    else
        fprintf(stderr, "%s could not be read whole: the %d %s before the damage are kept; %s could not be written, so the "
                "file is left as it is and nothing is saved over it\n",
                file.c_str(), kept, kind, copy.c_str());
    return result;
}
