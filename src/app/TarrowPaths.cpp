#include "app/TarrowPaths.h"

#include <errno.h>
#include <pwd.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {
// mkdir -p; failures are left to the file operations that follow.
void MakeFolders(const std::string& path)
{
    for (size_t i = 1; i <= path.size(); i++) {
        if (i == path.size() || path[i] == '/') {
            std::string part = path.substr(0, i);
            if (!part.empty() && part != ".") mkdir(part.c_str(), 0755);
        }
    }
}

// "." and the title with every unit but the ASCII letters and digits as "_".
std::string UserFolderName(const CTarrowString& title)
{
    std::string name = ".";
    for (int i = 0; i < title.GetLength(); i++) {
        unsigned char c = (unsigned char)(title[i] & 0xFF);
        bool keep = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        name.push_back(keep ? (char)c : '_');
    }
    return name;
}
}

void TE_GetExecutableDir(CTarrowString& out)
{
    char link[64];
    snprintf(link, sizeof link, "/proc/%u/exe", (unsigned)getpid());
    char target[1024];
    ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0) return;
    target[n] = 0;
    char* slash = strrchr(target, '/');
    if (slash) slash[1] = 0;
    out = CTarrowString(target);
}

void TE_GetResourcePath(CTarrowString& out, const CTarrowString& name)
{
    CTarrowString copy = name;
    if (!copy.IsEmpty() && copy[0] == '\\') copy = CTarrowString(name, 1, -1);
    TE_GetExecutableDir(out);
    out.Append(copy);
}

void TE_GetUserFolderName(CTarrowString& out, const CTarrowString& title)
{
    out = CTarrowString(UserFolderName(title).c_str());
}

void TE_GetUserDataPathIn(CTarrowString& out, const char* home, const CTarrowString& title,
                          const CTarrowString& fileName)
{
    std::string path;
    if (home) {
        path = std::string(home) + "/";
    } else {
        struct passwd* entry = getpwuid(getuid());
        if (entry && entry->pw_dir) path = std::string(entry->pw_dir) + "/";
    }
    path += UserFolderName(title);
    MakeFolders(path);
    path += "/";
    out = CTarrowString(path.c_str());
    out.Append(fileName);
}

void TE_GetErrorText(int code, CTarrowString& out)
{
    out.Format(L"Error: %d", code);
}
