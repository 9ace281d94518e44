/*
 * Names, describes and removes the numbered copies beside a file. TestCopiesBeside gives plain
 * text that can be taken before and after a step and compared; the inode in it shows a file that
 * was replaced by one with the same bytes.
 */
#include "support/TestKeptCopies.h"

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

std::string TestCopyName(const std::string& path, int n)
{
    return path + ".damaged" + (n > 1 ? "." + std::to_string(n) : std::string());
}

std::string TestCopiesBeside(const std::string& path, int names)
{
    std::string out;
    for (int n = 1; n <= names; n++) {
        const std::string name = TestCopyName(path, n);
        out += name + ": ";
        struct stat st;
        // lstat does not follow links, so a link is reported as such even when its target is
        // missing. A FIFO is never opened, since that would wait for a writer.
        if (lstat(name.c_str(), &st) != 0) {
            out += "nothing\n";
        } else if (S_ISDIR(st.st_mode)) {
            out += "folder\n";
        } else if (S_ISFIFO(st.st_mode)) {
            out += "fifo\n";
        } else if (S_ISLNK(st.st_mode)) {
            char target[4096];
            const ssize_t got = readlink(name.c_str(), target, sizeof target);
            out += "link to " + std::string(target, got > 0 ? (size_t)got : 0) + "\n";
        } else {
            out += "file " + std::to_string((unsigned long long)st.st_ino) + " of " +
                   std::to_string((long long)st.st_size) + " bytes: ";
            FILE* f = fopen(name.c_str(), "rb");
            char bytes[65536];
            const size_t got = f ? fread(bytes, 1, sizeof bytes, f) : 0;
            if (f) fclose(f);
            out += std::string(bytes, got) + "\n";
        }
    }
    return out;
}

void TestRemoveCopies(const std::string& path, int names)
{
    for (int n = 1; n <= names; n++) {
        const std::string name = TestCopyName(path, n);
        // unlink does not remove folders, so rmdir takes those, but only empty ones. Names that do
        // not exist are passed over.
        if (unlink(name.c_str()) != 0) rmdir(name.c_str());
        unlink((name + ".tmp").c_str());
    }
}
