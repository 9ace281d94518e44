// The lobby overlay of two whole clients with the local platform server:
// adverts, player lists with filters, search and paging, buddy and rival
// requests, the own profile's history, settings across a restart, a
// challenge rejected and then accepted, and adverts whose picture is left out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "E2EChecks.h"
#include "E2ELobby.h"
#include "support/TestPictures.h"
#include "support/TestProgramRun.h"
#include "net/VorlLobbyMessages.h"
#include "net/VorlPlayerRecord.h"

namespace {

const int kLimitMs = 40000;

using namespace e2e;

// Logs a lobby client of the test in as `name` on the run's server: its socket is
// made by a thread that joined the run's network namespace, and used from here on.
bool EnterInNetworkOf(const TestProgramRun& run, VorlTestClient& client, const std::string& name)
{
    bool entered = false;
    std::thread joined([&] {
        const int ns = open(("/proc/" + std::to_string(run.ProgramPid()) + "/ns/net").c_str(), O_RDONLY | O_CLOEXEC);
        if (ns < 0) return;
        const bool in = setns(ns, CLONE_NEWNET) == 0;
        close(ns);
        entered = in && client.Enter(5000, name, e2e::kLobbyPassword, false);
    });
    joined.join();
    return entered;
}

// The id of the one player whose name matches, as the client's query finds it; 0 when none.
int PlayerId(VorlTestClient& client, const std::string& name)
{
    VorlTestClient::Bytes m;
    if (!client.SendPlayerQuery(0, 0, 10, name) || !client.Expect(20, m)) return 0;
    int total = 0, offset = 0, filter = 0;
    CVorlPlayerRecord* slots[10] = {};
    VorlCodec::DecodePlayerQueryReply(m.data(), (int)m.size(), total, offset, filter, slots, 10);
    const int id = total == 1 && slots[0] ? slots[0]->id : 0;
    for (CVorlPlayerRecord* r : slots) delete r;
    return id;
}

// Hex of the text as the device stand-in records its arguments.
std::string Hex(const std::string& text)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

class ProgramLobby : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A folder (database, advert pictures) per test: ctest runs them side by side.
        base = std::string(TARROW_BINARY_DIR) + "/e2e-lobby-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::vector<std::string> names = { "alice", "bobby" };
        for (int i = 1; i <= 12; ++i) names.push_back((i < 10 ? "fan0" : "fan") + std::to_string(i));
        std::string why;
        ASSERT_TRUE(PrepareDatabase(base, names, kLobbyPassword, 5, why)) << why;
        ASSERT_TRUE(WriteAdvertImage(base + "/advert.png", 300, 100, 0xff00ff));
    }

    // Both clients at their game menus, logged in as alice and bobby.
    void StartBoth(std::unique_ptr<TestProgramRun>& a, std::unique_ptr<TestProgramRun>& b)
    {
        const TestProgramRun::Options first =
            ServerRun(base, { "--no-computer", "--verbose", "--advert", base + "/advert.png", "--advert-link", kAdvertLink });
        a.reset(new TestProgramRun(first));
        skip = a->Start();
        if (!skip.empty()) return;
        TestProgramRun::Options second;
        second.joinNetwork = a.get();
        b.reset(new TestProgramRun(second));
        ASSERT_EQ("", b->Start());
    }

    std::string base, skip;
    const char* kAdvertLink = "http://ads.example.org/offer?from=the lobby";
};

}  // namespace

TEST_F(ProgramLobby, TwoPlayersListSearchBefriendChallengeAndKeepTheirSettings)
{
    std::unique_ptr<TestProgramRun> ra, rb;
    StartBoth(ra, rb);
    if (!skip.empty()) GTEST_SKIP() << skip;
    TestProgramRun& a = *ra;
    TestProgramRun& b = *rb;
    Shots sa("lobby-a"), sb("lobby-b");
    ASSERT_TRUE(Until(a, sa, "start", kLimitMs, IsLoginStart)) << a.ProgramLog();
    ASSERT_TRUE(Until(b, sb, "start", kLimitMs, IsLoginStart)) << b.ProgramLog();
    // The second player first: the first one's countdown is watched from its start.
    LogIn(b, sb, "bobby", kLobbyPassword);
    LogIn(a, sa, "alice", kLobbyPassword);

    // The advert pushed at the login counts down from 5 to 1, then offers its close button.
    ASSERT_TRUE(Until(a, sa, "advert", kWaitMs, IsAdvert)) << a.ProgramLog();
    const size_t first = sa.all.size() - 1;
    ASSERT_TRUE(Until(a, sa, "advert", kWaitMs, AdvertCloses)) << "no close button on the advert";
    {
        // The countdown's number (right end of its text) changes four times: 5, 4, 3, 2, 1. Each
        // number shows for a second of the program's time: only half a second or more without a
        // look at the display can have hidden one (a slow frame of the program on a busy machine
        // takes the rest).
        int changes = 0;
        for (size_t i = first + 1; i + 1 < sa.all.size(); i++)
            if (Differs(sa.all[i - 1], sa.all[i], 690, 388, 725, 416)) changes++;
        const int unseen = sa.Missable(first, 0.5);
        printf("countdown: %d changes seen, %d numbers may have come between two looks\n", changes, unseen);
        EXPECT_LE(changes, 4) << "countdown numbers shown: " << changes + 1;
        EXPECT_GE(changes + unseen, 4) << "countdown numbers shown: " << changes + 1 << ", " << unseen
                                       << " may have come between two looks";
        EXPECT_FALSE(AdvertCloses(sa.all[sa.all.size() - 2])) << "the close button came with the first frames";
    }
    // Tapping the picture opens its link through the device, made safe for the browser.
    Tap(a, kAdvertImage);
    ASSERT_TRUE(Until(a, sa, "game", kWaitMs, [](const XScreenshot& s) { return !IsAdvert(s); }));
    TestWait::Until([&] { return a.DeviceCalls().find("load_url") != std::string::npos; }, [] { usleep(100000); });
    EXPECT_NE(std::string::npos,
              a.DeviceCalls().find("load_url\t" + Hex("http://ads.example.org/offer?from=the%20lobby") + "\n"))
        << a.DeviceCalls();
    // The other player closes his advert once he may (a tap on a toast only dismisses the toast).
    ASSERT_TRUE(Until(b, sb, "advert", kWaitMs, [](const XScreenshot& s) { return AdvertCloses(s) && !IsToast(s); }))
        << b.ProgramLog();
    Tap(b, kAdvertClose);
    ASSERT_TRUE(Until(b, sb, "menu", kWaitMs, IsGameMenu));
    EXPECT_EQ(std::string::npos, b.DeviceCalls().find("load_url"));

    // The second player sets both volumes low, then quits and starts again on the same home.
    Tap(b, kEmblem);
    ASSERT_TRUE(Until(b, sb, "lobby", kWaitMs, IsLobbyOpen));
    Tap(b, kPageSettings);
    ASSERT_TRUE(Until(b, sb, "settings", kWaitMs, [](const XScreenshot& s) { return KnobX(s, kSoundSlider) > 0; }));
    const int soundBefore = KnobX(sb.all.back(), kSoundSlider), musicBefore = KnobX(sb.all.back(), kMusicSlider);
    b.Click(300, kSoundSlider);
    b.Click(380, kMusicSlider);
    ASSERT_TRUE(Until(b, sb, "set", kWaitMs, [&](const XScreenshot& s) {
        return KnobX(s, kSoundSlider) < soundBefore - 40 && KnobX(s, kMusicSlider) < musicBefore - 40;
    })) << "the knobs did not move: " << soundBefore << " " << musicBefore;
    const int soundSet = KnobX(sb.all.back(), kSoundSlider), musicSet = KnobX(sb.all.back(), kMusicSlider);
    EXPECT_LT(soundSet, musicSet);
    Tap(b, kEmblem);
    ASSERT_TRUE(Until(b, sb, "menu", kWaitMs, IsGameMenu));
    b.Click(478, 328);
    ASSERT_TRUE(Until(b, sb, "exit", kWaitMs, IsLoginStart));
    b.Click(95, 438);
    const int status = b.WaitProgram(kWaitMs);
    ASSERT_NE(-1, status) << "the program did not end after Quit";
    ExpectCleanExit(status, b.ProgramLog());
    b.StopProgram();
    ASSERT_EQ("", b.StartProgram());
    ASSERT_TRUE(Until(b, sb, "again", kLimitMs, IsLoginStart)) << b.ProgramLog();
    LogIn(b, sb, "bobby", kLobbyPassword);

    // The first lobby shows the buddies: nobody yet.
    Tap(a, kEmblem);
    ASSERT_TRUE(Until(a, sa, "lobby", kWaitMs, IsPlayersPage));
    EXPECT_TRUE(UntilLogLines(a, QueryLine("alice", 24, -1), 1)) << a.ServerLog();

    // Everyone: one count query, then one query for the first page.
    Tap(a, kGlobal);
    ASSERT_TRUE(UntilLogLines(a, QueryLine("alice", 0, -1), 1)) << a.ServerLog();
    ASSERT_TRUE(UntilLogLines(a, QueryLine("alice", 0, 0), 1)) << a.ServerLog();
    ASSERT_TRUE(Until(a, sa, "global", kWaitMs, [](const XScreenshot& s) { return ItemShown(s, 4); }));
    // The list fills the items ahead of the view as well: each page is queried once, however far
    // and often the list moves. Each drag waits for the list to stand still after the one before.
    auto settled = [&] { EXPECT_TRUE(UntilStill(a, sa, "scroll", 16, kItemTop, 416, 395, kWaitMs)); };
    for (int i = 0; i < 3; i++) {
        a.Drag(200, 440, 200, 150);
        settled();
    }
    EXPECT_TRUE(UntilLogLines(a, QueryLine("alice", 0, 10), 1)) << a.ServerLog();
    a.Drag(200, 150, 200, 440);
    settled();
    a.Drag(200, 440, 200, 150);
    settled();
    {
        const std::string log = a.ServerLog();
        EXPECT_EQ(1, VorlTestCountLines(log, QueryLine("alice", 0, 0))) << log;
        EXPECT_EQ(1, VorlTestCountLines(log, QueryLine("alice", 0, 10))) << log;
        EXPECT_EQ(0, VorlTestCountLines(log, QueryLine("alice", 0, 20))) << log;
    }

    // A search: typed into the field, sent with Go. The tap, the keys and the tap on Go reach the
    // program in this order, each handled as it comes: the field holds the text when Go is tapped.
    Tap(a, kSearchField);
    Type(a, "fan0");
    a.Key("Return");
    Tap(a, kSearchGo);
    EXPECT_TRUE(
        UntilLogLines(a, { "player query from alice: filter 0 offset -1", "search \"fan0\", 9 matching" }, 1))
        << a.ServerLog();
    EXPECT_TRUE(UntilLogLines(a, QueryLine("alice", 0, 0, "fan0"), 1)) << a.ServerLog();
    EXPECT_TRUE(Until(a, sa, "found", kWaitMs, [](const XScreenshot& s) { return ItemShown(s, 0); }));

    // The other filters, each with its count query; switching clears the search.
    Tap(a, kLocal);
    EXPECT_TRUE(UntilLogLines(a, QueryLine("alice", 1, -1), 1)) << a.ServerLog();
    Tap(a, kRivals);
    EXPECT_TRUE(UntilLogLines(a, QueryLine("alice", 4, -1), 1)) << a.ServerLog();
    Tap(a, kGlobal);
    EXPECT_TRUE(UntilLogLines(a, QueryLine("alice", 0, -1), 2)) << a.ServerLog();
    ASSERT_TRUE(Until(a, sa, "global", kWaitMs, [](const XScreenshot& s) { return ItemShown(s, 1); }));

    // After the restart the sliders stand where they were set.
    ASSERT_TRUE(Until(b, sb, "advert", kWaitMs, [](const XScreenshot& s) { return AdvertCloses(s) && !IsToast(s); }))
        << b.ProgramLog();
    Tap(b, kAdvertClose);
    ASSERT_TRUE(Until(b, sb, "menu", kWaitMs, IsGameMenu));
    Tap(b, kEmblem);
    ASSERT_TRUE(Until(b, sb, "lobby", kWaitMs, IsLobbyOpen));
    Tap(b, kPageSettings);
    ASSERT_TRUE(Until(b, sb, "settings", kWaitMs, [](const XScreenshot& s) { return KnobX(s, kSoundSlider) > 0; }));
    EXPECT_NEAR(soundSet, KnobX(sb.all.back(), kSoundSlider), 3);
    EXPECT_NEAR(musicSet, KnobX(sb.all.back(), kMusicSlider), 3);
    Tap(b, kPagePlayers);
    ASSERT_TRUE(Until(b, sb, "players", kWaitMs, IsPlayersPage));

    // Buddy and rival requests from the first player's list, on the second one's item.
    ASSERT_TRUE(OpenItemDetails(a, sa, 1));
    // A rival first: a pending buddy request puts its own buttons in place of Buddy and Rival.
    a.Click(248, ItemTop(1) + 175);
    EXPECT_TRUE(Until(a, sa, "rival", kWaitMs, IsToast)) << "no toast for the rival";
    ASSERT_TRUE(Until(a, sa, "rival", kWaitMs, [](const XScreenshot& s) { return !IsToast(s); }));
    a.Click(144, ItemTop(1) + 175);
    EXPECT_TRUE(Until(a, sa, "pending", kWaitMs, IsToast)) << "no toast for the buddy request";
    EXPECT_TRUE(Until(b, sb, "asked", kWaitMs, IsToast)) << "no toast for the request received";
    // The rival is the server's: the rivals filter finds one.
    Tap(a, kRivals);
    EXPECT_TRUE(UntilLogLines(a, { "player query from alice: filter 4 offset -1", "1 matching" }, 1))
        << a.ServerLog();
    // The second player accepts from his buddies list; both hear of it.
    Until(a, sa, "pending", kWaitMs, [](const XScreenshot& s) { return !IsToast(s); });
    ASSERT_TRUE(Until(b, sb, "asked", kWaitMs, [](const XScreenshot& s) { return !IsToast(s); }));
    Tap(b, kBuddies);
    ASSERT_TRUE(UntilLogLines(a, { "player query from bobby: filter 24 offset 0", "1 matching" }, 1))
        << a.ServerLog();
    ASSERT_TRUE(Until(b, sb, "buddies", kWaitMs, [](const XScreenshot& s) { return ItemShown(s, 0); }));
    ASSERT_TRUE(OpenItemDetails(b, sb, 0));
    b.Click(276, ItemTop(0) + 175);
    EXPECT_TRUE(Until(b, sb, "added", kWaitMs, IsToast)) << "no toast for the accepted request";
    EXPECT_TRUE(Until(a, sa, "accepted", kWaitMs, IsToast)) << "no toast for the answer";

    // The own profile: five results of the matches played before.
    Tap(a, kPageProfile);
    EXPECT_TRUE(Until(a, sa, "profile", kWaitMs, [](const XScreenshot& s) { return HistoryRows(s) == 5; }))
        << "history rows shown: " << HistoryRows(sa.all.back());

    // A challenge rejected: the challenger's wait turns into the rejection.
    Tap(a, kPagePlayers);
    ASSERT_TRUE(Until(a, sa, "players", kWaitMs, [](const XScreenshot& s) { return ItemShown(s, 0); }));
    a.Click(390, ItemTop(0) + 27);  // the rival's invite button: the first item of the rivals list
    Tap(a, kPlay);
    ASSERT_TRUE(Until(a, sa, "waiting", kWaitMs, IsDialog)) << "no wait dialog";
    const XScreenshot waiting = sa.all.back();
    ASSERT_TRUE(Until(b, sb, "challenged", kWaitMs, IsDialog)) << "no challenge on the other screen";
    Tap(b, kConfirmReject);
    ASSERT_TRUE(Until(b, sb, "rejected", kWaitMs, [](const XScreenshot& s) { return !IsDialog(s); }));
    ASSERT_TRUE(Until(a, sa, "rejected", kWaitMs, [&](const XScreenshot& s) {
        return IsDialog(s) && Differs(s, waiting, 224, 182, 576, 278);
    })) << "no rejection";
    Tap(a, kDialogButton);
    ASSERT_TRUE(Until(a, sa, "ok", kWaitMs, [](const XScreenshot& s) { return !IsDialog(s) && IsPlayersPage(s); }));

    // Accepted: the match starts on both screens.
    Tap(a, kPlay);
    ASSERT_TRUE(Until(a, sa, "waiting", kWaitMs, IsDialog)) << "no wait dialog";
    ASSERT_TRUE(Until(b, sb, "challenged", kWaitMs, IsDialog)) << "no challenge on the other screen";
    Tap(b, kConfirmAccept);
    EXPECT_TRUE(Until(a, sa, "match", kWaitMs, IsMatch)) << "no match on the challenger's screen";
    EXPECT_TRUE(Until(b, sb, "match", kWaitMs, IsMatch)) << "no match on the challenged screen";
}

// An advert whose picture is an SVG, a PNG that claims 12000 x 12000 pixels, or a PNG
// or JPEG cut short, is left out: the game menu stays in front after the login that
// brought it, and the lobby opens.
TEST_F(ProgramLobby, AdvertsWithHostilePicturesAreLeftOut)
{
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        { "svg", TestPictureSvg(12000, 12000) },
        { "png", TestPictureResized(TestPictureEncoded("png", 300, 100), 12000, 12000) },
        { "cut-png", VorlTestReadFile(base + "/advert.png").substr(0, VorlTestReadFile(base + "/advert.png").size() - 12) },
        { "cut-jpeg", TestPictureEncoded("jpeg", 300, 100).substr(0, TestPictureEncoded("jpeg", 300, 100).size() - 2) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = base + "/hostile-" + c.name;
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(fwrite(c.bytes.data(), 1, c.bytes.size(), f), c.bytes.size());
        fclose(f);
        TestProgramRun run(ServerRun(base, { "--no-computer", "--advert", path }));
        skip = run.Start();
        if (!skip.empty()) GTEST_SKIP() << skip;
        Shots shots(std::string("lobby-hostile-") + c.name);
        ASSERT_TRUE(Until(run, shots, "start", kLimitMs, IsLoginStart)) << run.ProgramLog();
        LogIn(run, shots, "alice", kLobbyPassword);
        ASSERT_TRUE(Until(run, shots, "menu", kWaitMs, IsGameMenu)) << run.ProgramLog();
        // The advert came with the login reply; a popup would cover the menu within these frames.
        EXPECT_FALSE(Until(run, shots, "advert", 3000, [](const XScreenshot& s) { return !IsGameMenu(s); }))
            << "the advert covered the menu";
        Tap(run, kEmblem);
        EXPECT_TRUE(Until(run, shots, "lobby", kWaitMs, IsLobbyOpen)) << "the lobby did not open";
        EXPECT_TRUE(run.ProgramRunning());
        const long peak = ProgramMemoryMiB(run, "VmHWM");
        RecordProperty(std::string("peak_mib_") + c.name, (int)peak);
        printf("peak memory with the %s advert: %ld MiB\n", c.name, peak);
    }
}

// A challenge from a player who waits for the answer however long it takes: the
// dialog stays up, and nothing is answered in the player's name, for longer than
// the minute after which a rejection used to be sent; the player's own Reject
// answers it.
TEST_F(ProgramLobby, AReceivedChallengeWaitsForItsAnswer)
{
    TestProgramRun b(ServerRun(base, { "--no-computer" }));
    skip = b.Start();
    if (!skip.empty()) GTEST_SKIP() << skip;
    Shots sb("lobby-challenge-waits");
    ASSERT_TRUE(Until(b, sb, "start", kLimitMs, IsLoginStart)) << b.ProgramLog();
    LogIn(b, sb, "bobby", kLobbyPassword);
    ASSERT_TRUE(Until(b, sb, "menu", kWaitMs, IsGameMenu)) << b.ProgramLog();
    VorlTestClient alice;
    ASSERT_TRUE(EnterInNetworkOf(b, alice, "alice")) << b.ServerLog();
    const int bobby = PlayerId(alice, "bobby");
    ASSERT_GT(bobby, 0);
    ASSERT_TRUE(alice.SendChallenge(bobby));
    ASSERT_TRUE(Until(b, sb, "challenged", kWaitMs, IsDialog)) << "no challenge on the screen";
    EXPECT_TRUE(alice.Quiet(40, 75.0)) << "an answer came that the player did not give";
    sb.Take(b, "still");
    XScreenshot now;
    ASSERT_TRUE(b.Screenshot(now));
    EXPECT_TRUE(IsDialog(now)) << "the challenge went away by itself";
    Tap(b, kConfirmReject);
    VorlTestClient::Bytes m;
    ASSERT_TRUE(alice.Expect(40, m)) << "Reject sent nothing";
    int outcome = -1, game = 0, player = 0, other = 0;
    CTarrowString name, text;
    ASSERT_EQ(VorlCodec::DecodeChallengeAnswer(m.data(), (int)m.size(), outcome, game, player, other, name, text), 1);
    EXPECT_EQ(outcome, 0);
    EXPECT_EQ(player, bobby);
    EXPECT_TRUE(Until(b, sb, "answered", kWaitMs, [](const XScreenshot& s) { return !IsDialog(s); }));
}
