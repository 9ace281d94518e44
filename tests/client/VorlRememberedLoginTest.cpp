// The remembered login's digest in "stats.dat": sealed with a key file only
// the user can read, never in the clear, and a clear digest of an old store
// resealed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "client/VorlRememberedLogin.h"
#include "client/VorlSecretSeal.h"
#include "client/VorlSettings.h"
#include "support/TestDirs.h"

namespace {

const char kDigest[] = "5f4dcc3b5aa765d61d8327deb882cf99";

std::string Narrow(const CTarrowString& s)
{
    std::string out;
    for (int i = 0; i < s.GetLength(); i++) out.push_back((char)s[i]);
    return out;
}

std::string ReadFile(const std::string& path)
{
    std::string out;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return out;
    int c;
    while ((c = fgetc(f)) != EOF) out.push_back((char)c);
    fclose(f);
    return out;
}

// The store's file as text with the UTF-16 units' high bytes dropped.
std::string StoreText(const std::string& path)
{
    std::string out;
    for (char c : ReadFile(path))
        if (c) out.push_back(c);
    return out;
}

struct RememberedLogin : ::testing::Test {
    void SetUp() override
    {
        static int n = 0;
        const std::string dir = TestDirs::Path("login" + std::to_string(n++));
        mkdir(dir.c_str(), 0700);
        keyPath = dir + "/login.key";
        storePath = dir + "/stats.dat";
        settings.SetPath(CTarrowString(storePath.c_str()));
        login.SetKeyFile(CTarrowString(keyPath.c_str()));
    }
    void TearDown() override { settings.DeleteEntries(); }

    std::string keyPath, storePath;
    CVorlSettings settings;
    CVorlRememberedLogin login;
};

TEST_F(RememberedLogin, DefaultsAreAddedOnceAndKeepExistingValues)
{
    CVorlRememberedLogin::AddDefaults(&settings);
    EXPECT_EQ(4, settings.GetEntryCount());
    EXPECT_EQ(0, CVorlRememberedLogin::IsAutoLogin(&settings));
    EXPECT_EQ(1, settings.GetBool(CTarrowString("__Vorl_FirstRun"), 0));
    CVorlRememberedLogin::SetAutoLogin(&settings, 1);
    CVorlRememberedLogin::AddDefaults(&settings);
    EXPECT_EQ(4, settings.GetEntryCount());
    EXPECT_EQ(1, CVorlRememberedLogin::IsAutoLogin(&settings));
}

TEST_F(RememberedLogin, DigestIsStoredSealedAndReadBackAfterARestart)
{
    CVorlRememberedLogin::AddDefaults(&settings);
    ASSERT_EQ(TARROW_OK, login.Write(&settings, CTarrowString("alice"), CTarrowString(kDigest)));
    ASSERT_EQ(TARROW_OK, settings.Save());
    const std::string stored = StoreText(storePath);
    EXPECT_EQ(std::string::npos, stored.find(kDigest));
    EXPECT_NE(std::string::npos, stored.find("vs1:"));
    EXPECT_NE(std::string::npos, stored.find("alice"));

    struct stat st;
    ASSERT_EQ(0, stat(keyPath.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);
    EXPECT_EQ(CVorlSecretSeal::KEY_SIZE, st.st_size);

    // A new run: a new store object and a new seal reading the same key file.
    CVorlSettings again;
    again.SetPath(CTarrowString(storePath.c_str()));
    ASSERT_EQ(TARROW_OK, again.Load());
    CVorlRememberedLogin next;
    next.SetKeyFile(CTarrowString(keyPath.c_str()));
    CTarrowString name, digest;
    next.Read(&again, name, digest);
    EXPECT_EQ("alice", Narrow(name));
    EXPECT_EQ(kDigest, Narrow(digest));
    again.DeleteEntries();
}

TEST_F(RememberedLogin, ClearDigestOfAnOldStoreIsUsedAndResealed)
{
    settings.GetOrAddEntry(CTarrowString("__Vorl_Username"))->SetString(CTarrowString("bob"));
    settings.GetOrAddEntry(CTarrowString("__Vorl_Password"))->SetString(CTarrowString(kDigest));
    CTarrowString name, digest;
    login.Read(&settings, name, digest);
    EXPECT_EQ("bob", Narrow(name));
    EXPECT_EQ(kDigest, Narrow(digest));
    const CTarrowString entry = settings.GetString(CTarrowString("__Vorl_Password"), CTarrowString());
    EXPECT_TRUE(CVorlSecretSeal::IsSealed(entry)) << Narrow(entry);
    ASSERT_EQ(TARROW_OK, settings.Save());
    EXPECT_EQ(std::string::npos, StoreText(storePath).find(kDigest));
}

TEST_F(RememberedLogin, UnreadableOrForeignSealsGiveNoLogin)
{
    CVorlSecretSeal other;
    const std::string otherKey = keyPath + ".other";
    other.SetKeyFile(CTarrowString(otherKey.c_str()));
    CTarrowString foreign;
    ASSERT_EQ(TARROW_OK, other.Seal(CTarrowString(kDigest), foreign));
    ASSERT_EQ(TARROW_OK, login.Write(&settings, CTarrowString("alice"), CTarrowString(kDigest)));
    const CTarrowString own = settings.GetString(CTarrowString("__Vorl_Password"), CTarrowString());

    CTarrowString altered(own);
    altered.SetAt(10, altered[10] == 'a' ? 'b' : 'a');
    const CTarrowString inputs[] = {foreign, altered, CTarrowString("plain text password"),
                                    CTarrowString("vs1:zz"), CTarrowString("vs1:")};
    for (const CTarrowString& stored : inputs) {
        CVorlSecretSeal seal;
        seal.SetKeyFile(CTarrowString(keyPath.c_str()));
        CTarrowString secret("junk");
        EXPECT_EQ(TARROW_ERR_FORMAT, seal.Unseal(stored, secret, nullptr)) << Narrow(stored);
        EXPECT_EQ("", Narrow(secret));
    }
    // The store keeps a password it cannot read, but does not log in with it.
    settings.GetOrAddEntry(CTarrowString("__Vorl_Password"))->SetString(foreign);
    CTarrowString name("x"), digest("x");
    login.Read(&settings, name, digest);
    EXPECT_EQ("", Narrow(name));
    EXPECT_EQ("", Narrow(digest));
}

TEST_F(RememberedLogin, KeyFileOthersCanReadIsRefusedAndNothingIsStoredInTheClear)
{
    const int fd = open(keyPath.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    const char bytes[CVorlSecretSeal::KEY_SIZE] = {1, 2, 3};
    ASSERT_EQ((ssize_t)sizeof bytes, write(fd, bytes, sizeof bytes));
    close(fd);
    chmod(keyPath.c_str(), 0644);
    settings.GetOrAddEntry(CTarrowString("__Vorl_Username"))->SetString(CTarrowString("old"));
    EXPECT_EQ(TARROW_ERR_OPEN, login.Write(&settings, CTarrowString("alice"), CTarrowString(kDigest)));
    EXPECT_EQ("", Narrow(settings.GetString(CTarrowString("__Vorl_Password"), CTarrowString("x"))));
    EXPECT_EQ("", Narrow(settings.GetString(CTarrowString("__Vorl_Username"), CTarrowString("x"))));

    // A symbolic link in the key's place is not followed.
    unlink(keyPath.c_str());
    const std::string target = keyPath + ".target";
    ASSERT_EQ(0, symlink(target.c_str(), keyPath.c_str()));
    CVorlSecretSeal seal;
    seal.SetKeyFile(CTarrowString(keyPath.c_str()));
    CTarrowString sealed;
    EXPECT_EQ(TARROW_ERR_OPEN, seal.Seal(CTarrowString(kDigest), sealed));
    struct stat st;
    EXPECT_NE(0, stat(target.c_str(), &st));
}

// A FIFO in the key's place is refused at once (nothing to seal with), not
// waited on; a blocked child ends by its alarm instead of the test run.
TEST_F(RememberedLogin, KeyFileThatIsAFifoIsRefusedWithoutBlocking)
{
    ASSERT_EQ(0, mkfifo(keyPath.c_str(), 0600));
    const pid_t child = fork();
    if (child == 0) {
        alarm(20);
        CVorlSecretSeal seal;
        seal.SetKeyFile(CTarrowString(keyPath.c_str()));
        CTarrowString sealed;
        _exit(seal.Seal(CTarrowString(kDigest), sealed) == TARROW_ERR_OPEN && sealed.GetLength() == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status)) << "the key file's open blocked";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(RememberedLogin, EverySealDiffersAndEmptyStaysEmpty)
{
    CVorlSecretSeal seal;
    seal.SetKeyFile(CTarrowString(keyPath.c_str()));
    CTarrowString a, b, back;
    ASSERT_EQ(TARROW_OK, seal.Seal(CTarrowString(kDigest), a));
    ASSERT_EQ(TARROW_OK, seal.Seal(CTarrowString(kDigest), b));
    EXPECT_NE(Narrow(a), Narrow(b));
    ASSERT_EQ(TARROW_OK, seal.Seal(CTarrowString(), back));
    EXPECT_EQ("", Narrow(back));
    int wasClear = 7;
    ASSERT_EQ(TARROW_OK, seal.Unseal(b, back, &wasClear));
    EXPECT_EQ(kDigest, Narrow(back));
    EXPECT_EQ(0, wasClear);
}

}
