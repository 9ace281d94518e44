// The whole program under pictures from other players: many players' large
// avatars browsed in the lobby cost memory that levels off, and pictures
// full of compressed text, as avatars and as the advert, leave the screen
// answering.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "E2EChecks.h"
#include "E2ELobby.h"
#include "support/TestPictures.h"
#include "support/TestProgramRun.h"

namespace {

using namespace e2e;

const int kLimitMs = 40000;

bool Any(const XScreenshot&) { return false; }

// The colour of the test pictures (TestPictureEncoded).
bool PictureBlue(uint32_t c)
{
    return abs((int)R(c) - 0x30) < 24 && abs((int)G(c) - 0x80) < 24 && abs((int)B(c) - 0xC0) < 24;
}

// The avatar of the players list's item `index` shows the test picture.
bool AvatarShown(const XScreenshot& s, int index)
{
    return Count(s, 0, ItemTop(index), 96, ItemTop(index) + kItemHeight, PictureBlue) > 400;
}

bool WritePicture(const std::string& path, const std::string& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && written;
}

std::string Folder()
{
    return std::string(TARROW_BINARY_DIR) + "/e2e-pictures-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// Logs in as alice and shows everyone in the lobby's players list.
void ToGlobalList(TestProgramRun& run, Shots& shots)
{
    ASSERT_TRUE(Until(run, shots, "start", kLimitMs, IsLoginStart)) << run.ProgramLog();
    LogIn(run, shots, "alice", kLobbyPassword);
    ASSERT_TRUE(Until(run, shots, "menu", kWaitMs, IsGameMenu)) << run.ProgramLog();
    Tap(run, kEmblem);
    ASSERT_TRUE(Until(run, shots, "lobby", kWaitMs, IsPlayersPage)) << run.ProgramLog();
    Tap(run, kGlobal);
    ASSERT_TRUE(UntilLogLines(run, QueryLine("alice", 0, 0), 1, kLimitMs / 1000.0)) << run.ServerLog();
}

// A new search for the text, sent with Go. The taps and keys reach the
// program in this order, each handled as it comes.
void Search(TestProgramRun& run, const std::string& text)
{
    Tap(run, kSearchField);
    for (int i = 0; i < 8; i++) run.Key("BackSpace");
    Type(run, text);
    run.Key("Return");
    Tap(run, kSearchGo);
}

}  // namespace

// 200 players whose avatars are 2048 x 2048 pictures, browsed ten at a time by
// searches: the avatars show, and the program's memory after the last ones is
// about what it was after the first, however many it has shown.
TEST(ProgramPictures, ManyPlayersLargeAvatarsLeaveTheMemoryLevel)
{
    const std::string base = Folder();
    const int kSearches = 20;
    std::vector<std::string> names = { "alice" };
    for (int i = 0; i < kSearches * 10; i++) {
        char name[8];
        snprintf(name, sizeof name, "pl%03d", i);
        names.push_back(name);
    }
    std::string why;
    ASSERT_TRUE(PrepareManyPlayers(base, names, kLobbyPassword, why)) << why;
    const std::string avatar = base + "/avatar.png";
    ASSERT_TRUE(WritePicture(avatar, TestPictureEncoded("png", 2048, 2048)));
    TestProgramRun run(
        ServerRun(base, { "--no-computer", "--verbose", "--avatar", avatar, "--link-buffer", "67108864" }));
    const std::string skip = run.Start();
    if (!skip.empty()) GTEST_SKIP() << skip;
    Shots shots("pictures-avatars");
    ToGlobalList(run, shots);
    if (HasFatalFailure()) return;

    long afterFirst = -1;
    for (int k = 0; k < kSearches; k++) {
        char text[8];
        snprintf(text, sizeof text, "pl%02d", k);
        SCOPED_TRACE(text);
        Search(run, text);
        ASSERT_TRUE(UntilLogLines(run, QueryLine("alice", 0, 0, text), 1, kLimitMs / 1000.0)) << run.ServerLog();
        ASSERT_TRUE(Until(run, shots, "avatars", kLimitMs, [](const XScreenshot& s) {
            return AvatarShown(s, 0) && AvatarShown(s, 3);
        })) << "the avatars did not show";
        if (k == 1) afterFirst = ProgramMemoryMiB(run, "VmRSS");
    }
    Until(run, shots, "settle", 1000, Any);
    const long afterLast = ProgramMemoryMiB(run, "VmRSS"), peak = ProgramMemoryMiB(run, "VmHWM");
    RecordProperty("rss_mib_after_20", (int)afterFirst);
    RecordProperty("rss_mib_after_200", (int)afterLast);
    RecordProperty("peak_mib", (int)peak);
    printf("memory after 20 avatars %ld MiB, after 200 %ld MiB, peak %ld MiB\n", afterFirst, afterLast, peak);
    ASSERT_GT(afterFirst, 0);
    // 180 more avatars held at full size would be more than 2.8 GiB.
    EXPECT_LT(afterLast - afterFirst, 100) << "the avatars shown stay in memory";
    EXPECT_TRUE(run.ProgramRunning());
}

namespace {

bool AdvertMagenta(const XScreenshot& s, int index)
{
    return Count(s, 0, ItemTop(index), 96, ItemTop(index) + kItemHeight, Magenta) > 200;
}

}  // namespace

// The advert's picture and every avatar: a 3 MB PNG with 380 compressed texts
// that would inflate to 7.9 MB each. The advert shows and closes, the avatars
// show, and the lobby answers a tap while they arrive.
TEST(ProgramPictures, PicturesFullOfCompressedTextLeaveTheScreenAnswering)
{
    const std::string base = Folder();
    std::vector<std::string> names = { "alice", "bobby" };
    for (int i = 1; i <= 12; ++i) names.push_back((i < 10 ? "fan0" : "fan") + std::to_string(i));
    std::string why;
    ASSERT_TRUE(PrepareDatabase(base, names, kLobbyPassword, 0, why)) << why;
    ASSERT_TRUE(WriteAdvertImage(base + "/plain.png", 300, 100, 0xff00ff));
    const std::string bomb = TestPictureTextBomb(VorlTestReadFile(base + "/plain.png"), 380, 7900000);
    ASSERT_GT(bomb.size(), 2900000u);
    ASSERT_LT(bomb.size(), 4u << 20);
    const std::string path = base + "/texts.png";
    ASSERT_TRUE(WritePicture(path, bomb));
    TestProgramRun run(ServerRun(
        base, { "--no-computer", "--verbose", "--advert", path, "--avatar", path, "--link-buffer", "67108864" }));
    const std::string skip = run.Start();
    if (!skip.empty()) GTEST_SKIP() << skip;
    Shots shots("pictures-texts");
    ASSERT_TRUE(Until(run, shots, "start", kLimitMs, IsLoginStart)) << run.ProgramLog();
    LogIn(run, shots, "alice", kLobbyPassword);
    ASSERT_TRUE(Until(run, shots, "advert", kLimitMs, IsAdvert)) << "no advert\n" << run.ProgramLog();
    // Closed once it may be; a tap on a toast (the welcome may come first) only dismisses the toast.
    auto closable = [](const XScreenshot& s) { return AdvertCloses(s) && !IsToast(s); };
    bool closed = false;
    for (int i = 0; i < 5 && !closed; i++) {
        if (!closable(shots.all.back()))
            ASSERT_TRUE(Until(run, shots, "advert", kLimitMs, closable)) << "the advert did not count down";
        Tap(run, kAdvertClose);
        closed = Until(run, shots, "menu", kWaitMs, IsGameMenu);
    }
    ASSERT_TRUE(closed) << "the advert did not close\n" << run.ProgramLog();

    Tap(run, kEmblem);
    ASSERT_TRUE(Until(run, shots, "lobby", kLimitMs, IsPlayersPage));
    Tap(run, kGlobal);
    ASSERT_TRUE(UntilLogLines(run, QueryLine("alice", 0, 0), 1, kLimitMs / 1000.0)) << run.ServerLog();
    EXPECT_TRUE(Until(run, shots, "avatars", kLimitMs, [](const XScreenshot& s) {
        return AdvertMagenta(s, 0) && AdvertMagenta(s, 3);
    })) << "the avatars did not show";
    // Another page of the lobby, while the second page's avatars come.
    Tap(run, kPageSettings);
    EXPECT_TRUE(Until(run, shots, "settings", kLimitMs, [](const XScreenshot& s) { return KnobX(s, kSoundSlider) > 0; }))
        << "the lobby did not answer";
    EXPECT_TRUE(run.ProgramRunning());
    const long peak = ProgramMemoryMiB(run, "VmHWM");
    RecordProperty("peak_mib", (int)peak);
    printf("peak memory with the pictures of compressed texts: %ld MiB\n", peak);
}
