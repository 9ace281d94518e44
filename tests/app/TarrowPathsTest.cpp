/*
 * Checks how the program builds its file paths: the hidden per-title folder under a home folder,
 * the folder of the executable, and resource files beside it. The tests that create folders work
 * below TestDirs paths and look at the disk as well as at the returned text. The case of an
 * unknown user runs in a child process, which reports back through its exit status.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "app/TarrowPaths.h"
#include "support/TestDirs.h"

namespace {

std::string Chars(const CTarrowString& s) {
    std::string out;
    for (int i = 0; i < s.GetLength(); i++) out.push_back((char)(s[i] & 0xFF));
    return out;
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(TarrowPaths, TitleToFolderName) {
    // In "Rock & Roll 2" the blank, the ampersand and the next blank become one underscore apiece,
    // hence three in a row. 0x0141 is cut to 0x41, which is 'A' and therefore stays.
    const struct {
        const wchar_t* title;
        const char* folder;
    } cases[] = {
        { L"Tribrawl", ".Tribrawl" },
        { L"Rock & Roll 2", ".Rock___Roll_2" },
        { L"a.b/c\\d:e", ".a_b_c_d_e" },
        { L"", "." },
        { L"Caf\u00e9", ".Caf_" },
        { L"\u0141x", ".Ax" },       // units are cut to their low 8 bits first
    };
    for (const auto& c : cases) {
        CTarrowString out;
        TE_GetUserFolderName(out, CTarrowString(c.title));
        EXPECT_EQ(Chars(out), c.folder);
    }
}

TEST(TarrowPaths, UserDataPathMakesTheFolder) {
    const std::string home = TestDirs::Path("home/user");   // parents are missing too
    CTarrowString out;
    TE_GetUserDataPathIn(out, home.c_str(), CTarrowString("Rock & Roll 2"), CTarrowString("stats.dat"));
    EXPECT_EQ(Chars(out), home + "/.Rock___Roll_2/stats.dat");
    EXPECT_TRUE(IsFolder(home + "/.Rock___Roll_2"));
    // Again, with the folder already there.
    TE_GetUserDataPathIn(out, home.c_str(), CTarrowString("Rock & Roll 2"), CTarrowString("a.xml"));
    EXPECT_EQ(Chars(out), home + "/.Rock___Roll_2/a.xml");
}

TEST(TarrowPaths, UserWithoutPasswordEntry) {
    // A user id that the password database does not know: the folder is made
    // in the working folder instead of dereferencing a missing entry.
    const std::string work = TestDirs::Path("nobody-home");
    ASSERT_EQ(mkdir(work.c_str(), 0777), 0);
    // mkdir's mode is reduced by the umask; chmod sets it in full, so that the other user id may
    // create a folder here.
    chmod(work.c_str(), 0777);
    pid_t child = fork();
    if (child == 0) {
        // Done in a child because the changed user id and working folder would otherwise stay with
        // the later tests. chdir comes first, while the original rights still apply. Status 2
        // means the setup failed, not the check.
        if (chdir(work.c_str()) != 0 || setuid(54321) != 0) _exit(2);
        CTarrowString out;
        TE_GetUserDataPathIn(out, nullptr, CTarrowString("Tribrawl"), CTarrowString("stats.dat"));
        _exit(Chars(out) == ".Tribrawl/stats.dat" && IsFolder(".Tribrawl") ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot change the user id";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The parent kept its own working folder, so it looks for the folder by its full path.
    EXPECT_TRUE(IsFolder(work + "/.Tribrawl"));
}

TEST(TarrowPaths, ExecutableDirAndResourcePath) {
    char self[1024];
    // readlink adds no terminating zero, so one byte is held back for it.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    std::string dir(self);
    // The + 1 keeps the final slash, which lets file names be appended directly below.
    dir = dir.substr(0, dir.rfind('/') + 1);

    CTarrowString out;
    TE_GetExecutableDir(out);
    EXPECT_EQ(Chars(out), dir);

    CTarrowString plain, slashed;
    TE_GetResourcePath(plain, CTarrowString("vorlsounds.tpk"));
    TE_GetResourcePath(slashed, CTarrowString("\\vorlsounds.tpk"));
    EXPECT_EQ(Chars(plain), dir + "vorlsounds.tpk");
    EXPECT_EQ(Chars(slashed), Chars(plain));
}

TEST(TarrowPaths, ErrorText) {
    CTarrowString out;
    TE_GetErrorText(-9, out);
    EXPECT_EQ(Chars(out), "Error: -9");
}

}
