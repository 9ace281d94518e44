// The whole program under pictures from other players: many players' large
// avatars browsed in the lobby cost memory that levels off, pictures full of
// compressed text, as avatars and as the advert, leave the screen answering,
// and measurements of large plain pictures: the frames while they come, every
// item of a lobby of fifty with its record and avatar and an advert that
// comes after it, and the memory with heavy progressive JPEGs and bursts of
// adverts; and a check of the measure's count of items without their record.
// (Avatars asked for again and answered without their pictures are counted
// on the frame clock by the lobby menu's own test, MenuAvatarsKnownPlayers.)
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "E2EChecks.h"
#include "E2ELobby.h"
#include "support/TestPictures.h"
#include "support/TestProgramRun.h"

namespace {

using namespace e2e;

const int kLimitMs = 40000;

// The server holds up to this many bytes for the client (one link, and all
// links) while the client reads them at its own pace.
const char* const kHeld = "536870912";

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

// alice, then `others` players "pl000", "pl001", ...
std::vector<std::string> PlayerNames(int others)
{
    std::vector<std::string> names = { "alice" };
    for (int i = 0; i < others; i++) {
        char name[8];
        snprintf(name, sizeof name, "pl%03d", i);
        names.push_back(name);
    }
    return names;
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
    const std::vector<std::string> names = PlayerNames(kSearches * 10);
    std::string why;
    ASSERT_TRUE(PrepareManyPlayers(base, names, kLobbyPassword, why)) << why;
    const std::string avatar = base + "/avatar.png";
    ASSERT_TRUE(WritePicture(avatar, TestPictureEncoded("png", 2048, 2048)));
    TestProgramRun run(ServerRun(base, { "--no-computer", "--verbose", "--avatar", avatar, "--link-buffer",
                                        kHeld, "--output-memory", kHeld }));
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
    TestProgramRun run(ServerRun(base, { "--no-computer", "--verbose", "--advert", path, "--avatar", path,
                                        "--link-buffer", kHeld, "--output-memory", kHeld }));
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

// The frames presented from frame `from` on: how many, over how long, the
// longest time between two and how many such times were over 250 ms.
struct FrameGaps {
    int frames = 0;
    double seconds = 0;
    long long longestMs = 0;
    int over250 = 0;
};

FrameGaps GapsFrom(const std::vector<long long>& times, size_t from)
{
    FrameGaps g;
    if (times.size() <= from) return g;
    for (size_t i = from + 1; i < times.size(); i++) {
        const long long gap = times[i] - times[i - 1];
        g.longestMs = std::max(g.longestMs, gap / 1000);
        g.over250 += gap > 250000;
    }
    g.frames = (int)(times.size() - from);
    g.seconds = (times.back() - times[from]) / 1e6;
    return g;
}

// Records the figures of a measurement as the test's properties.
void Record(const FrameGaps& g, long peakMiB)
{
    ::testing::Test::RecordProperty("frames", g.frames);
    ::testing::Test::RecordProperty("longest_gap_ms", (int)g.longestMs);
    ::testing::Test::RecordProperty("gaps_over_250_ms", g.over250);
    ::testing::Test::RecordProperty("peak_mib", (int)peakMiB);
}

// A run with the picture as the advert and every avatar, the frames logged,
// and the server's console open; the players registered beforehand.
TestProgramRun::Options PictureRun(const std::string& base, const std::vector<std::string>& names,
                                   const std::string& bytes, const std::string& frames,
                                   const std::string& linkBuffer, const std::vector<std::string>& more = {})
{
    std::string why;
    EXPECT_TRUE(PrepareManyPlayers(base, names, kLobbyPassword, why)) << why;
    const std::string picture = base + "/picture";
    EXPECT_TRUE(WritePicture(picture, bytes));
    unlink(frames.c_str());
    std::vector<std::string> server = { "--no-computer", "--verbose", "--advert", picture, "--avatar", picture,
                                        "--link-buffer", linkBuffer, "--output-memory", linkBuffer };
    server.insert(server.end(), more.begin(), more.end());
    TestProgramRun::Options options = ServerRun(base, server);
    options.preload = TARROW_FRAME_LOG_PATH;
    options.environment = { "TARROW_FRAME_LOG=" + frames };
    options.serverConsole = true;
    return options;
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
    const std::string base = Folder(), frames = base + "/frames.log";
    const int kSearches = 10;
    const std::string plain = TestPicturePlain(2048, 2048);
    ASSERT_GT(plain.size(), 3800000u);
    ASSERT_LT(plain.size(), 4u << 20);
    TestProgramRun run(PictureRun(base, PlayerNames(kSearches * 10 + 10), plain, frames, kHeld));
    if (HasFailure()) return;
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
    const FrameGaps g = GapsFrom(times, fromLogin);
    Record(g, peak);
    printf("plain 3.9 MB pictures as the advert and every avatar: %d frames in %.1f s, longest gap %lld ms, "
           "%d gaps over 250 ms, peak memory %ld MiB\n",
           g.frames, g.seconds, g.longestMs, g.over250, peak);
}

namespace {

// Colours of a player item's card (its rim and its face), lit once the
// item has its record, dimmed under the "Loading..." frame before.
bool Near(uint32_t c, int r, int g, int b, int by)
{
    return abs(R(c) - r) <= by && abs(G(c) - g) <= by && abs(B(c) - b) <= by;
}
bool CardRim(uint32_t c) { return Near(c, 59, 84, 135, 8) || Near(c, 18, 28, 48, 4); }
bool LitFace(uint32_t c) { return Near(c, 34, 48, 79, 3); }
bool CardFace(uint32_t c) { return LitFace(c) || Near(c, 11, 18, 32, 4); }

// The players list's items in view, top to bottom, each found by the rim
// along the top of its card (between the name and the rank, where an item
// has no text): whether its record came (its card lit, not dimmed under
// "Loading...") and whether its avatar shows the test picture. Items cut by
// the list's edges are left out.
struct ItemsInView {
    int items = 0;
    int withRecord = 0;
    int shown = 0;
};

ItemsInView AvatarsInView(const XScreenshot& s)
{
    ItemsInView v;
    const int bottom = 478;
    auto rim = [&](int y) { return Count(s, 270, y, 330, y + 1, CardRim) >= 25; };
    auto face = [&](int y) { return Count(s, 270, y, 330, y + 1, CardFace) >= 25; };
    for (int y = kItemTop - 4; y + kItemHeight <= bottom; y++) {
        if (!rim(y) || rim(y - 2) || !face(y + 4)) continue;
        v.items++;
        // The face below the rim, beside the name.
        v.withRecord += Count(s, 270, y + 8, 330, y + 60, LitFace) > 700;
        // Every second pixel of 64 x 56 counted: 896.
        v.shown += Count(s, 24, y + 4, 88, y + 60, PictureBlue) > 600;
        y += kItemHeight - 8;
    }
    return v;
}

// Reads the list from its top down to its end, three items at a time: at
// each place, waits (up to waitMs) for every item in view to have its
// record and show its avatar. Totals of the items seen, of those seen with
// their record and of those seen with their avatar.
ItemsInView AvatarsThroughTheList(TestProgramRun& run, Shots& shots, int waitMs)
{
    ItemsInView total;
    // A drag reaches a list that stands still, not the welcome toast over it
    // (its teal rim right of the list, wherever it is on its way).
    Await(run, shots, "scan", kLimitMs,
          [](const XScreenshot& s) { return Count(s, 420, 330, 600, 480, Teal) < 10; });
    UntilStill(run, shots, "scan", 16, kItemTop, 416, 395, kWaitMs);
    for (int step = 0; step < 40; step++) {
        ItemsInView here;
        Await(run, shots, "scan", waitMs, [&](const XScreenshot& s) {
            here = AvatarsInView(s);
            return here.items > 0 && here.withRecord == here.items && here.shown == here.items;
        });
        total.items += here.items;
        total.withRecord += here.withRecord;
        total.shown += here.shown;
        const XScreenshot before = shots.all.back();
        run.Drag(200, 400, 200, 200, 600);
        if (!UntilStill(run, shots, "scan", 16, kItemTop, 416, 395, kWaitMs) ||
            !Differs(before, shots.all.back(), 16, kItemTop, 416, 395))
            break;
    }
    return total;
}

// The advert of the test picture shows: its close button once it counted down.
void UntilAdvertCloses(TestProgramRun& run, Shots& shots)
{
    auto closable = [](const XScreenshot& s) {
        return IsPlainAdvert(s) && Count(s, 550, 380, 710, 425, Orange) > 500 && !IsToast(s);
    };
    for (int i = 0; i < 5; i++) {
        if (!closable(shots.all.back()))
            ASSERT_TRUE(Until(run, shots, "advert", kLimitMs, closable)) << "the advert did not count down";
        Tap(run, kAdvertClose);
        if (Until(run, shots, "lobby", kWaitMs, [](const XScreenshot& s) { return !IsPlainAdvert(s); })) return;
    }
    FAIL() << "the advert did not close";
}

// Starts the run, logs alice in, closes the advert of her login and shows
// everyone in the players list; the frames logged before the login in *fromLogin.
void IntoTheLobby(TestProgramRun& run, Shots& shots, const std::string& frames, size_t* fromLogin)
{
    const std::string skip = run.Start();
    if (!skip.empty()) GTEST_SKIP() << skip;
    ASSERT_TRUE(Until(run, shots, "start", kLimitMs, IsLoginStart)) << run.ProgramLog();
    *fromLogin = FrameTimes(frames).size();
    LogIn(run, shots, "alice", kLobbyPassword);
    CloseAdvertAndOpenTheList(run, shots, IsPlainAdvert);
}

}  // namespace

// A measurement, not a timed check: the 3.9 MB 2048 x 2048 PNG as every
// avatar of a lobby opened on fifty players, and an advert of it from the
// server 2 s after the lobby opened. The advert shows, and every item read
// from the list's top to its end shows its avatar; the frames (longest gap,
// gaps over 250 ms) and the peak memory are recorded (figures to meet: a
// frame at least every 250 ms, under 400 MB).
TEST(ProgramPictures, FiftyLargeAvatarsAndALaterAdvertAllShow)
{
    const std::string base = Folder(), frames = base + "/frames.log";
    const std::vector<std::string> names = PlayerNames(49);
    const std::string plain = TestPicturePlain(2048, 2048);
    ASSERT_GT(plain.size(), 3800000u);
    TestProgramRun run(PictureRun(base, names, plain, frames, kHeld));
    if (HasFailure()) return;
    Shots shots("pictures-fifty");
    size_t fromLogin = 0;
    IntoTheLobby(run, shots, frames, &fromLogin);
    if (HasFatalFailure() || IsSkipped()) return;
    // 2 s into the lobby, while its avatars come: an advert.
    const double opened = TestWait::Now();
    Until(run, shots, "lobby", 2000, Any);
    ASSERT_TRUE(run.ServerConsole("advert"));
    const bool advert = Until(run, shots, "advert", kLimitMs, IsPlainAdvert);
    const double advertAfter = TestWait::Now() - opened;
    EXPECT_TRUE(advert) << "the advert sent 2 s after the lobby opened did not show";
    if (advert) UntilAdvertCloses(run, shots);
    if (HasFatalFailure()) return;
    const ItemsInView seen = AvatarsThroughTheList(run, shots, 20000);
    EXPECT_TRUE(run.ProgramRunning());
    const long peak = ProgramMemoryMiB(run, "VmHWM");
    const FrameGaps g = GapsFrom(FrameTimes(frames), fromLogin);
    Record(g, peak);
    RecordProperty("items_seen", seen.items);
    RecordProperty("items_with_their_record", seen.withRecord);
    RecordProperty("avatars_shown", seen.shown);
    printf("fifty players, the 3.9 MB PNG as every avatar: %d frames in %.1f s, longest gap %lld ms, %d gaps over "
           "250 ms, peak memory %ld MiB; items seen through the list %d, with their record %d, with their avatar "
           "%d; the advert sent 2 s after the lobby opened %s (%.1f s after it opened)\n",
           g.frames, g.seconds, g.longestMs, g.over250, peak, seen.items, seen.withRecord, seen.shown,
           advert ? "showed" : "never showed", advertAfter);
    EXPECT_EQ(seen.withRecord, seen.items) << "items that never got their record";
    EXPECT_EQ(seen.shown, seen.items) << "avatars that never showed";
    EXPECT_GE(seen.items, 50);
}

// A measurement, not a timed check: a progressive 2048 x 2048 JPEG of about
// 4.18 MB as every avatar while searches bring ten new players at a time, then
// three bursts of 200 adverts of it at once. The peak memory and the frames
// are recorded (figure to meet: under 400 MB).
TEST(ProgramPictures, HeavyProgressiveJpegsAndBurstsOfAdverts)
{
    const std::string base = Folder(), frames = base + "/frames.log";
    const int kSearches = 10;
    const std::vector<std::string> names = PlayerNames(kSearches * 10);
    const std::string jpeg = TestPictureProgressivePlain(2048, 2048, 4180000);
    ASSERT_GT(jpeg.size(), 4100000u);
    // Two hundred adverts of it wait at the server for the client at once.
    TestProgramRun run(PictureRun(base, names, jpeg, frames, std::to_string(200 * (jpeg.size() + 4096))));
    if (HasFailure()) return;
    Shots shots("pictures-jpeg");
    size_t fromLogin = 0;
    IntoTheLobby(run, shots, frames, &fromLogin);
    if (HasFatalFailure() || IsSkipped()) return;
    for (int k = 0; k < kSearches; k++) {
        SearchPage(run, shots, k);
        if (HasFatalFailure()) return;
    }
    const long browsing = ProgramMemoryMiB(run, "VmHWM");
    int advertsShown = 0;
    for (int burst = 1; burst <= 3; burst++) {
        SCOPED_TRACE(burst);
        for (int i = 0; i < 200; i++) ASSERT_TRUE(run.ServerConsole("advert"));
        ASSERT_TRUE(UntilLogLines(run, { "console: advert to 1 players" }, 200 * burst, kLimitMs / 1000.0))
            << run.ServerLog();
        const bool shown = Until(run, shots, "burst", kLimitMs, IsPlainAdvert);
        EXPECT_TRUE(shown) << "no advert after the burst";
        if (shown) UntilAdvertCloses(run, shots);
        if (HasFatalFailure()) return;
        advertsShown += shown;
    }
    EXPECT_TRUE(run.ProgramRunning());
    Until(run, shots, "settle", 1000, Any);
    const long peak = ProgramMemoryMiB(run, "VmHWM"), after = ProgramMemoryMiB(run, "VmRSS");
    const FrameGaps g = GapsFrom(FrameTimes(frames), fromLogin);
    Record(g, peak);
    RecordProperty("peak_mib_browsing", (int)browsing);
    RecordProperty("rss_mib_after_bursts", (int)after);
    RecordProperty("bursts_with_their_advert_shown", advertsShown);
    printf("the %.2f MB progressive JPEG as every avatar: peak memory %ld MiB after browsing, %ld MiB after three "
           "bursts of 200 adverts (the advert shown after %d of them; %ld MiB in use a second later); %d frames in "
           "%.1f s, longest gap %lld ms, %d gaps over 250 ms\n",
           jpeg.size() / 1e6, browsing, peak, advertsShown, after, g.frames, g.seconds, g.longestMs, g.over250);
}

// The measure itself: a lobby of 55 players, five more than the list
// holds, read down to its end, then scrolled back to its top. The server
// answers no query for players it sent before, so the items the list
// loads anew at its top on the way back never get their records: the
// measure counts them as items without one (and without their avatar),
// and every item on the way down with both.
TEST(ProgramPictures, TheMeasureCountsItemsThatNeverGotTheirRecord)
{
    const std::string base = Folder();
    std::string why;
    ASSERT_TRUE(PrepareManyPlayers(base, PlayerNames(54), kLobbyPassword, why)) << why;
    const std::string avatar = base + "/avatar.png";
    ASSERT_TRUE(WritePicture(avatar, TestPictureEncoded("png", 64, 64)));
    TestProgramRun run(ServerRun(base, { "--no-computer", "--verbose", "--avatar", avatar, "--known-players",
                                        "silent" }));
    const std::string skip = run.Start();
    if (!skip.empty()) GTEST_SKIP() << skip;
    Shots shots("pictures-measure");
    ToGlobalList(run, shots);
    if (HasFatalFailure()) return;
    const ItemsInView down = AvatarsThroughTheList(run, shots, 10000);
    // Items 50 to 54 were loaded at the end, in place of items 0 to 4.
    EXPECT_TRUE(UntilLogLines(run, QueryLine("alice", 0, 50), 1)) << run.ServerLog();
    for (int i = 0; i < 20; i++) {
        const XScreenshot before = shots.all.back();
        run.Drag(200, 150, 200, 450, 300);
        if (!UntilStill(run, shots, "up", 16, kItemTop, 416, 395, kWaitMs) ||
            !Differs(before, shots.all.back(), 16, kItemTop, 416, 395))
            break;
    }
    // Loaded anew on the way, their page's query is not answered.
    EXPECT_TRUE(UntilLogLines(run, QueryLine("alice", 0, 0), 2)) << run.ServerLog();
    ItemsInView top;
    Await(run, shots, "top", 3000, [&](const XScreenshot& s) {
        top = AvatarsInView(s);
        return top.withRecord > 0;
    });
    printf("down the list: %d items, %d with their record, %d with their avatar; at its top again: %d, %d, %d\n",
           down.items, down.withRecord, down.shown, top.items, top.withRecord, top.shown);
    EXPECT_GE(down.items, 55);
    EXPECT_EQ(down.withRecord, down.items);
    EXPECT_EQ(down.shown, down.items);
    EXPECT_GE(top.items, 4);
    EXPECT_EQ(top.withRecord, 0) << "items without their record counted as items with one";
    EXPECT_EQ(top.shown, 0);
    EXPECT_TRUE(run.ProgramRunning());
}
