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

// The avatars of the list's first and fourth items show.
void UntilAvatarsShown(TestProgramRun& run, Shots& shots)
{
    ASSERT_TRUE(Until(run, shots, "avatars", kLimitMs, [](const XScreenshot& s) {
        return AvatarShown(s, 0) && AvatarShown(s, 3);
    })) << "the avatars did not show\n" << run.ProgramLog();
}

// Search k ("pl00", "pl01", ...): the server answers it and its ten players' avatars show.
void SearchPage(TestProgramRun& run, Shots& shots, int k)
{
    char text[8];
    snprintf(text, sizeof text, "pl%02d", k);
    SCOPED_TRACE(text);
    Search(run, text);
    ASSERT_TRUE(UntilLogLines(run, QueryLine("alice", 0, 0, text), 1, kLimitMs / 1000.0)) << run.ServerLog();
    UntilAvatarsShown(run, shots);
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
        SearchPage(run, shots, k);
        if (HasFatalFailure()) return;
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

// Once the advert (told by shown) shows and may be closed, closes it (a tap on
// a toast, when the welcome comes first, only dismisses the toast), opens the
// lobby and shows everyone in the players list.
void CloseAdvertAndOpenTheList(TestProgramRun& run, Shots& shots, bool (*shown)(const XScreenshot&))
{
    ASSERT_TRUE(Until(run, shots, "advert", kLimitMs, shown)) << "no advert\n" << run.ProgramLog();
    auto closable = [shown](const XScreenshot& s) {
        return shown(s) && Count(s, 550, 380, 710, 425, Orange) > 500 && !IsToast(s);
    };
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
    CloseAdvertAndOpenTheList(run, shots, IsAdvert);
    if (HasFatalFailure()) return;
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

namespace {

// The test colour of TestPicturePlain in the advert's place.
bool IsPlainAdvert(const XScreenshot& s)
{
    return Count(s, 150, 140, 650, 280, PictureBlue) > 8000;
}

// The times of the frames the program presented (FrameLog.c), microseconds.
std::vector<long long> FrameTimes(const std::string& path)
{
    std::vector<long long> times;
    FILE* f = fopen(path.c_str(), "r");
    if (!f) return times;
    long long t;
    while (fscanf(f, "%lld", &t) == 1) times.push_back(t);
    fclose(f);
    return times;
}

}  // namespace

// A measurement, not a timed check: a plain 2048 x 2048 RGBA PNG of 3.9 MB
// (Paeth-filtered rows, inside the byte and pixel limits) as the advert and
// as every avatar, while the lobby opens and then while searches bring new
// players with every reply. The frames keep coming: the longest time between
// two presented frames, the number of gaps over 250 ms and the peak memory
// are recorded (figures to meet: a frame at least every 250 ms, under 400 MB).
TEST(ProgramPictures, LargePlainPicturesKeepTheFramesComing)
{
    const std::string base = Folder();
    const int kSearches = 10;
    std::vector<std::string> names = { "alice" };
    for (int i = 0; i < kSearches * 10 + 10; i++) {
        char name[8];
        snprintf(name, sizeof name, "pl%03d", i);
        names.push_back(name);
    }
    std::string why;
    ASSERT_TRUE(PrepareManyPlayers(base, names, kLobbyPassword, why)) << why;
    const std::string plain = TestPicturePlain(2048, 2048);
    ASSERT_GT(plain.size(), 3800000u);
    ASSERT_LT(plain.size(), 4u << 20);
    const std::string picture = base + "/plain.png", frames = base + "/frames.log";
    ASSERT_TRUE(WritePicture(picture, plain));
    unlink(frames.c_str());
    TestProgramRun::Options options = ServerRun(
        base, { "--no-computer", "--verbose", "--advert", picture, "--avatar", picture, "--link-buffer", "67108864" });
    options.preload = TARROW_FRAME_LOG_PATH;
    options.environment = { "TARROW_FRAME_LOG=" + frames };
    TestProgramRun run(options);
    const std::string skip = run.Start();
    if (!skip.empty()) GTEST_SKIP() << skip;
    Shots shots("pictures-plain");
    ASSERT_TRUE(Until(run, shots, "start", kLimitMs, IsLoginStart)) << run.ProgramLog();
    const size_t fromLogin = FrameTimes(frames).size();
    LogIn(run, shots, "alice", kLobbyPassword);
    // Opening the lobby: every player's avatar at once.
    CloseAdvertAndOpenTheList(run, shots, IsPlainAdvert);
    if (HasFatalFailure()) return;
    UntilAvatarsShown(run, shots);
    if (HasFatalFailure()) return;
    // Browsing: new players with every reply.
    for (int k = 0; k < kSearches; k++) {
        SearchPage(run, shots, k);
        if (HasFatalFailure()) return;
    }
    EXPECT_TRUE(run.ProgramRunning());
    const long peak = ProgramMemoryMiB(run, "VmHWM");
    const std::vector<long long> times = FrameTimes(frames);
    ASSERT_GT(times.size(), fromLogin + 10) << "no frames logged";
    long long longest = 0;
    int over = 0;
    for (size_t i = fromLogin + 1; i < times.size(); i++) {
        const long long gap = times[i] - times[i - 1];
        longest = gap > longest ? gap : longest;
        over += gap > 250000;
    }
    const double seconds = (times.back() - times[fromLogin]) / 1e6;
    RecordProperty("frames", (int)(times.size() - fromLogin));
    RecordProperty("longest_gap_ms", (int)(longest / 1000));
    RecordProperty("gaps_over_250_ms", over);
    RecordProperty("peak_mib", (int)peak);
    printf("plain 3.9 MB pictures as the advert and every avatar: %zu frames in %.1f s, longest gap %lld ms, "
           "%d gaps over 250 ms, peak memory %ld MiB\n",
           times.size() - fromLogin, seconds, longest / 1000, over, peak);
}
