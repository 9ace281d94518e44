// The game screen against a recording stand-in of the platform's side of the
// game contract: a match from the menu to the winner page, moves on the wire,
// the callbacks' edge cases, give-up and options, timer bars and the mended
// faults (decided matches, lost links, missing players, second starts, odd
// opponent bytes); the menu's search, help and speaker; sounds gated by the
// Sounds tick; the round and match pictures; the layout per orientation.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/TarrowApplication.h"
#include "client/VorlSettings.h"
#include "game/GameState.h"
#include "game/GameSubStates.h"
#include "graphics/TarrowBitmapFont.h"
#include "net/VorlPlayer.h"
#include "support/RecordingGraphicsContext.h"
#include "support/TestSoftwareApplication.h"
#include "support/TestTraceSound.h"
#include "support/TestWidgetResources.h"
#include "ui/IWidgetDevice.h"
#include "ui/WebButton.h"

namespace {

// SetUp puts a surface under each of these names into the resources, and the tests on references
// walk the list again, so an image added to the screen belongs here too. The names must match the
// ones the game asks for letter by letter, "horizonal" included.
const char* const kImages[] = {
    "sprite-vorl.png", "background-vertical.jpg", "background-horizonal.jpg", "glow-background.jpg",
    "glow-background-horizonal.jpg", "board.png", "playerbar-v-top.png", "playerbar-v-bottom.png",
    "playerbar-h-left.png", "playerbar-h-right.png", "button-menu.png", "button-close.png", "timerbar-back.png",
    "timerbar.png", "menu-options.png", "menu-options-horizontal.png", "button-round-close.png", "menu-tickbox.png",
    "icon-ok.png", "button-exit-game.png", "window-notice.png", "button-confirm.png", "title.png",
    "button-play.png", "button-exit.png", "button-help.png", "speaker.png", "speaker-muted.png",
    "button-apply-disabled.png", "button-select.png", "icon-rock.png", "icon-paper.png", "icon-scissors.png",
    "button-rock.png", "button-paper.png", "button-scissors.png", "button-selected.png", "highlight.png",
    "you-win.png", "you-lose.png", "its-a-tie.png",
};

// Converts to std::string, which can be a map key and which googletest prints readably when a
// comparison fails.
std::string Str(const CTarrowString& s)
{
    std::string out;
    for (int i = 0; i < s.GetLength(); i++) out.push_back((char)s[i]);
    return out;
}

// The toolkit's test resources with a tracing sound for every name, held
// with reference counts.
class SoundResources : public TestWidgetResources {
public:
    using TestWidgetResources::TestWidgetResources;
    // The map lookup creates an empty entry for a new name and the sound is made then. Later calls
    // with the name return the same object and raise its count, so two gets and one release leave
    // 1. The sounds share one trace, which therefore keeps the order in which they were played.
    ITarrowSoundSource* GetSound(const CTarrowString& name) override
    {
        std::unique_ptr<TraceSound>& s = sounds[Str(name)];
        if (!s) s.reset(new TraceSound(Str(name), &trace));
        held[s.get()]++;
        return s.get();
    }
    // A null sound is accepted and a sound that was not handed out here is refused with 0. The
    // count is not held at zero, so one release too many shows as -1 when a test compares it with
    // 0.
    int ReleaseSound(ITarrowSoundSource* sound) override
    {
        if (!sound) return 1;
        auto it = held.find(sound);
        if (it == held.end()) return 0;
        it->second--;
        return 1;
    }
    // Images and fonts of these names are not found.
    CTarrowSurface* GetSurface(const CTarrowString& name, CTarrowRect* rect) override
    {
        // A listed name returns null before the base class is reached, so no reference is counted
        // for it.
        return missing.count(Str(name)) ? nullptr : TestWidgetResources::GetSurface(name, rect);
    }
    CTarrowBitmapFont* GetFont(const CTarrowString& name) override
    {
        return missing.count(Str(name)) ? nullptr : TestWidgetResources::GetFont(name);
    }
    // Read at each lookup: a change affects later loads, not the images and fonts already held.
    std::set<std::string> missing;
    // Whole trace entries are compared, so a play of "kl-button.wav" is not counted for
    // "button.wav".
    int Plays(const char* name) const
    {
        return (int)std::count(trace.begin(), trace.end(), "sound:" + std::string(name));
    }
    // Owns the sounds. Entries are not erased while the fixture lives, so the plain pointers used
    // as keys in held stay valid.
    std::map<std::string, std::unique_ptr<TraceSound>> sounds;
    std::map<ITarrowSoundSource*, int> held;
    Trace trace;
};

// Counts vibrations whatever their length and keeps the opened links in order. GetDeviceInfo
// leaves the six strings as the caller passed them.
class RecordingDevice : public IWidgetDevice {
public:
    void Vibrate(int) override { vibrations++; }
    void OpenUrl(const CTarrowString& url) override { urls.push_back(url); }
    void GetDeviceInfo(CTarrowString&, CTarrowString&, CTarrowString&, CTarrowString&, CTarrowString&,
                       CTarrowString&) override
    {
    }
    int vibrations = 0;
    std::vector<CTarrowString> urls;
};

// The platform's side of the contract, recorded.
class TestGame : public CGameState {
public:
    std::vector<std::vector<uint8_t>> sent;
    std::vector<std::vector<int>> reports;   // players then places, flattened
    int endGames = 0, finds = 0, cancels = 0, relogins = 0, logouts = 0;
    int muted = 0, vibrations = 1;
    // Equals the id SetUp gives players[0], so the own player sits in the first slot until a test
    // sets another id.
    int ownId = 11;
    CTarrowString linkQuery;
    CVorlPlayer players[2];
    // Limits what GetPlayer hands out. A test lowers it to 1 or 0 to act as a platform that has
    // dropped players; above 2 it would let GetPlayer run past the array.
    int playerCount = 2;
    std::vector<int> unlocked;

    void SendGameData(const void* bytes, int length) override
    {
        // The bytes are copied, so a test can look at a packet after the game has reused its
        // buffer.
        sent.push_back(std::vector<uint8_t>((const uint8_t*)bytes, (const uint8_t*)bytes + length));
    }
    // Ids come first and places after them: players 11 and 22 with places 1 and 2 give { 11, 22,
    // 1, 2 }, and an own player reported alone gives { 11, 1 }.
    void ReportResult(const CTarrowArray<int>& ids, const CTarrowArray<int>& places) override
    {
        std::vector<int> r;
        for (int i = 0; i < ids.count; i++) r.push_back(ids.items[i]);
        for (int i = 0; i < places.count; i++) r.push_back(places.items[i]);
        reports.push_back(r);
    }
    void EndGame(int) override { endGames++; }
    void FindOpponent(int) override { finds++; }
    void CancelFindOpponent() override { cancels++; }
    int GetOwnPlayerId() override { return ownId; }
    CTarrowString GetLinkQuery() override { return linkQuery; }
    int GetPlayerCount() override { return playerCount; }
    // An index outside the current player count gives null, which the screen has to cope with once
    // the opponent is gone.
    CVorlPlayer* GetPlayer(int index) override { return index >= 0 && index < playerCount ? &players[index] : nullptr; }
    int UnlockAchievement(int id) override
    {
        unlocked.push_back(id);
        return 1;
    }
    int IsAchievementUnlocked(int) override { return 0; }
    int AreSoundsMuted() override { return muted; }
    void SetSoundsMuted(int m) override { muted = m; }
    int AreVibrationsEnabled() override { return vibrations; }
    void SetVibrationsEnabled(int v) override { vibrations = v; }
    void Logout() override { logouts++; }
    void Relogin() override { relogins++; }
};

class GameStateTest : public testing::Test {
protected:
    // The order matters: the images and fonts have to be in the resources before Activate, which
    // fails when one is not found. The players get their ids and names before a match can start
    // and read them.
    void SetUp() override
    {
        ITarrowApplication* app = TestSoftwareApplication();
        ASSERT_NE(nullptr, app);
        res.reset(new SoundResources(app));
        for (const char* name : kImages) {
            // Names containing "background" get 800 x 800 pixels, the sprite 256 x 40 and the
            // others 60 x 40. The 60 pixels of timerbar.png are the full width that the timer test
            // measures.
            const int big = std::string(name).find("background") != std::string::npos;
            CTarrowSurface* s = new CTarrowSurface();
            CTarrowSurfaceDesc d = { big ? 800 : (std::string(name) == "sprite-vorl.png" ? 256 : 60), big ? 800 : 40,
                                     0, TARROW_FORMAT_RGBA8888, 0 };
            ASSERT_EQ(1, s->Create(nullptr, &d));
            // The resources keep one reference of their own, so an image that nobody else holds
            // has a count of 1.
            res->Adopt(name, s);
        }
        for (const char* name : { "main.fnt", "points.fnt" }) {
            CTarrowBitmapFont* f = new CTarrowBitmapFont();
            ASSERT_EQ(1, f->LoadDefault(app));
            res->AdoptFont(name, f);
        }
        ASSERT_TRUE(target.Init(800, 480));
        game.players[0].id = 11;
        game.players[0].name = CTarrowString("me");
        game.players[1].id = 22;
        game.players[1].name = CTarrowString("them");
        game.sleepWhenIdle = 0;
        // A failure here or in Activate ends SetUp and the test body is skipped, so tests can rely
        // on the menu being in front.
        ASSERT_EQ(1, game.InitWith(&settings, &device, res.get(), &target));
        ASSERT_EQ(1, game.Activate());
    }
    // Some tests have already deactivated the screen by then, so Deactivate must also work on a
    // screen that is not active.
    void TearDown() override
    {
        game.Deactivate();
        settings.DeleteEntries();
    }

    // 0.05 has no exact binary form, so the summed time can drift and the loop can take a step
    // more or less than the division suggests. Callers therefore ask for a little more than the
    // time they wait for, such as 2.6 s for a message of 2.5 s. Tests of an exact limit step by
    // 0.125 instead.
    void Run(float seconds, float dt = 0.05f)
    {
        for (float t = 0; t < seconds; t += dt) game.Update(dt);
    }
    // Presses and releases at the element's centre in screen pixels. It does not ask whether the
    // element is visible or covered, and tests use this to show that a page under a dialog gets no
    // taps.
    void Tap(CUIElement* e)
    {
        const int x = (int)(e->GetScreenPosition().x + e->GetSize().x / 2);
        const int y = (int)(e->GetScreenPosition().y + e->GetSize().y / 2);
        game.OnPointerDown(0, x, y);
        game.OnPointerUp(0, x, y);
    }
    // From the start of a round (get ready in front) to the showdown of a round with these moves.
    void PlayRound(GameMove own, GameMove opponent)
    {
        Run(1.6f);
        // A failed assert in a helper leaves the helper, not the test that called it, so later
        // failures can follow from this one.
        ASSERT_EQ(game.choose, game.GetFront());
        // MOVE_NONE is 0 and takes the other branch. The remaining moves start at 1 while the
        // buttons start at 0, so rock, move 1, is buttons[0]. The first tap selects and the second
        // one sends.
        if (own) {
            Tap(game.choose->buttons[own - 1]);
            Tap(game.choose->buttons[own - 1]);
        } else {
            // Goes past the 20 s limit of the choose page, at which the game sends its move
            // without a tap.
            Run(20.1f);
        }
        // A move on the wire is two bytes, a 1 and then the move: paper is { 1, 2 } and no move is
        // { 1, 0 }.
        const uint8_t packet[2] = { 1, (uint8_t)opponent };
        game.OnGameData(packet, 2);
        game.Update(0.05f);
        // With both moves known one update has to add the showdown. This reads the last sub state
        // on the stack directly instead of asking for the front one.
        ASSERT_EQ(game.showdown, game.GetSubState(game.GetSubStateCount() - 1));
        // Long enough for the showdown to end, so the caller continues with the next get ready
        // page or, after the third win, with the winner page.
        Run(3.7f);
    }
    // Two won rounds, then the deciding round's rock sent against scissors.
    void PlayToTheDecidingShowdown()
    {
        // Starts a match of its own, so it can follow another match in the same test.
        game.OnGameStarted(0);
        game.Update(0.05f);
        PlayRound(MOVE_ROCK, MOVE_SCISSORS);
        PlayRound(MOVE_ROCK, MOVE_SCISSORS);
        // Our move is sent below but the opponent's is left to the caller. The choose page is
        // therefore still waiting on return, and the showdown comes once Receive and an update
        // have run.
        Run(1.6f);
        Tap(game.choose->buttons[0]);
        Tap(game.choose->buttons[0]);
    }
    // Hands the packet over without an update, so a test decides when the game acts on the move.
    void Receive(GameMove move)
    {
        const uint8_t packet[2] = { 1, (uint8_t)move };
        game.OnGameData(packet, 2);
    }
    // The fallback of -1 cannot be mistaken for a stored count of 0.
    int Stat(const char* key) { return settings.GetInt(CTarrowString(key), -1); }
    // The reference is given back at once, so a lookup does not disturb the counts. The pointer
    // stays good for comparing because the resources still hold the surface. A name listed in
    // missing gives null.
    CTarrowSurface* Image(const char* name)
    {
        CTarrowSurface* s = res->GetSurface(CTarrowString(name), nullptr);
        res->ReleaseSurface(s);
        return s;
    }

    // The game is declared last and so destroyed first, while the resources, target, settings and
    // device it was given in SetUp still exist.
    std::unique_ptr<SoundResources> res;
    RecordingGraphicsContext target;
    CVorlSettings settings;
    RecordingDevice device;
    TestGame game;
};

TEST_F(GameStateTest, IdentityAndPacksPerScreen)
{
    EXPECT_EQ(60, game.GetGameId());
    EXPECT_TRUE(game.GetName() == CTarrowString("Tribrawl"));
    EXPECT_TRUE(game.GetVersion() == CTarrowString("1.16"));
    EXPECT_EQ(2, game.GetMinPlayers(0));
    EXPECT_EQ(2, game.GetMaxPlayers(0));
    EXPECT_EQ(31, game.GetGameKey().GetLength());
    EXPECT_EQ(1, game.OnKeyDown(65));
    // Both 240 x 400 and 400 x 240 are listed because the choice must not depend on which side is
    // longer. The same holds for the two large sizes.
    struct { int w, h; std::vector<std::string> packs; int required; } cases[] = {
        { 320, 480, { "data5_android320x480_1.tpk", "data5_android320x480_2.tpk" }, 1 },
        { 240, 400, { "data5.tpk", "data4.tpk" }, 0 },
        { 400, 240, { "data5.tpk", "data4.tpk" }, 0 },
        { 800, 480, { "data1.tpk", "data3.tpk", "data4.tpk" }, 1 },
        { 480, 800, { "data1.tpk", "data3.tpk", "data4.tpk" }, 1 },
    };
    for (const auto& c : cases) {
        const char* packs[4];
        // Begins at a value no case expects, so a call that leaves it unset fails the comparison.
        int required = -1;
        CGameState::GetPacksForScreen(c.w, c.h, packs, &required);
        std::vector<std::string> got;
        for (int i = 0; packs[i]; i++) got.push_back(packs[i]);
        EXPECT_EQ(c.packs, got) << c.w << " x " << c.h;
        EXPECT_EQ(c.required, required);
    }
}

TEST_F(GameStateTest, MatchToThreeWinsReachesTheWinnerPageAndReports)
{
    ASSERT_EQ(game.menu, game.GetFront());
    // A move arriving while the menu is in front is dropped by the start.
    const uint8_t early[2] = { 1, 2 };
    // Queues paper, which would count as the opponent's first move if the start did not empty the
    // queue.
    game.OnGameData(early, 2);
    Tap(game.menu->GetPlayButton());
    EXPECT_EQ(1, game.finds);
    EXPECT_EQ(CGameState::MENU_FINDING, game.menu->GetMode());
    game.OnGameStarted(0);
    EXPECT_EQ(0, game.opponentMoves.GetCount());
    EXPECT_TRUE(game.playerNames[0]->GetText() == CTarrowString("me"));
    EXPECT_TRUE(game.playerNames[1]->GetText() == CTarrowString("them"));
    // The callback has already put the get ready page on the stack, and this first update runs the
    // match's opening frame.
    game.Update(0.05f);
    EXPECT_EQ(game.getReady, game.GetFront());
    EXPECT_TRUE(game.getReady->GetRoundText() == CTarrowString("Round 1"));

    PlayRound(MOVE_ROCK, MOVE_SCISSORS);                    // won
    ASSERT_EQ(1u, game.sent.size());
    EXPECT_EQ((std::vector<uint8_t>{ 1, 1 }), game.sent[0]);
    EXPECT_EQ(game.getReady, game.GetFront());
    EXPECT_TRUE(game.getReady->GetRoundText() == CTarrowString("Round 2"));
    PlayRound(MOVE_PAPER, MOVE_PAPER);                      // tie
    PlayRound(MOVE_SCISSORS, MOVE_PAPER);                   // won
    PlayRound(MOVE_NONE, MOVE_ROCK);                        // lost: nothing chosen in 20 s
    EXPECT_EQ((std::vector<uint8_t>{ 1, 0 }), game.sent.back());
    // Rounds 1 and 3 were won, round 2 was a tie and round 4 was lost. The tie adds to neither
    // side, so the score is 2 to 1 and no report is due yet.
    EXPECT_EQ(2, game.matchScore.GetOwnWins());
    EXPECT_EQ(1, game.matchScore.GetOpponentWins());
    EXPECT_TRUE(game.reports.empty());
    PlayRound(MOVE_PAPER, MOVE_ROCK);                       // third win
    EXPECT_EQ(game.winner, game.GetFront());
    // Paper also appeared in round 2, but that was a tie. The final round is the one paper win.
    EXPECT_EQ(1, Stat("ConsecutivePaperWins"));
    // The winner page lasts 2.5 s, and the report is made when it ends, not when the third win
    // falls.
    Run(2.6f);
    EXPECT_EQ(game.menu, game.GetFront());
    ASSERT_EQ(1u, game.reports.size());
    EXPECT_EQ((std::vector<int>{ 11, 22, 1, 2 }), game.reports[0]);
    EXPECT_EQ(1, game.endGames);
    EXPECT_EQ(1, Stat("Wins"));
    EXPECT_EQ(1, Stat("WinsInARow"));
    EXPECT_FALSE(game.playerNames[0]->IsVisible());
    // Five rounds were played, each with a choose page of its own.
    EXPECT_GE(device.vibrations, 5);   // once per choose page
}

// A selection can be changed freely until it is confirmed by a second tap on the same button or by
// the time-out. After that the move is fixed for the round.
TEST_F(GameStateTest, ChoiceTapsAndTheApplyButton)
{
    game.OnGameStarted(0);
    Run(1.6f);
    CGameState::CChoose* c = game.choose;
    Tap(c->apply);                               // nothing selected: nothing sent
    Tap(c->buttons[0]);
    Tap(c->buttons[1]);                          // rock then paper: not sent yet
    EXPECT_TRUE(game.sent.empty());
    // The selection is shown by swapping the button's surface, so choosing paper must also give
    // rock its own picture back.
    EXPECT_EQ(Image("button-selected.png"), c->buttons[1]->GetSurface());
    EXPECT_EQ(Image("button-rock.png"), c->buttons[0]->GetSurface());
    Tap(c->buttons[1]);                          // second tap on paper sends paper
    ASSERT_EQ(1u, game.sent.size());
    EXPECT_EQ((std::vector<uint8_t>{ 1, 2 }), game.sent[0]);
    // The move has gone out already, so this tap on scissors must neither send again nor replace
    // the paper.
    Tap(c->buttons[2]);
    Run(25.0f);                                  // the time-out sends nothing more
    EXPECT_EQ(1u, game.sent.size());
    // Selected but never confirmed: the time-out sends the selection.
    game.OnGameStarted(0);
    Run(1.6f);
    Tap(game.choose->buttons[2]);
    Run(20.1f);
    // The paper packet of the first match is still in the list, so the scissors packet is the
    // second entry.
    ASSERT_EQ(2u, game.sent.size());
    EXPECT_EQ((std::vector<uint8_t>{ 1, 3 }), game.sent[1]);
}

TEST_F(GameStateTest, TimerBarsShrinkAndStayEmptyPastTwentySeconds)
{
    game.OnGameStarted(0);
    Run(1.6f);
    // Clears the recorded operations before drawing, so the rectangles returned come from one
    // frame, in drawing order.
    auto clips = [&]() {
        target.ops.clear();
        game.Draw();
        std::vector<CTarrowRect> out;
        for (const auto& op : target.Of("clip")) out.push_back(op.clip);
        return out;
    };
    std::vector<CTarrowRect> full = clips();
    ASSERT_EQ(3u, full.size());   // two bars, then the whole target again
    // The bars are cut by clipping rather than scaling, so the width of the clip rectangle is the
    // part of the bar still shown.
    const int width = full[0].right - full[0].left;
    EXPECT_NEAR(60, width, 1);
    Run(10.0f);
    std::vector<CTarrowRect> half = clips();
    // About 10 of the 20 s have gone, which leaves about half of 60 pixels. The tolerance covers
    // the steps spent before and after the choose page opened.
    EXPECT_NEAR(30, half[0].right - half[0].left, 2);
    Run(15.0f);   // 25 s: the move was sent, the page waits for the opponent
    ASSERT_EQ(game.choose, game.GetFront());
    std::vector<CTarrowRect> late = clips();
    // 25 s of a 20 s limit would give 60 * (1 - 1.25) = -15 pixels. The width has to stop at zero
    // instead, with the left and right edges equal.
    EXPECT_EQ(late[0].left, late[0].right);   // empty, not inverted
    EXPECT_EQ(late[1].left, late[1].right);
    // The last clip opens the whole 800 pixels again. Without it, whatever is drawn after the bars
    // would be cut to an empty rectangle.
    EXPECT_EQ(0, late[2].left);
    EXPECT_EQ(800, late[2].right);
    for (const auto& op : target.Of("blit"))
        EXPECT_NE(Image("timerbar.png"), op.surface) << "a bar drawn after 25 s";
}

TEST_F(GameStateTest, OpponentLeavingAnUnfinishedMatchIsAWin)
{
    game.OnPlayerLeft(22);   // menu in front: nothing
    game.Update(0.05f);
    EXPECT_TRUE(game.reports.empty());
    game.OnGameStarted(0);
    game.Update(0.05f);
    // From here GetPlayer(1) returns null, so the game has to recognise the leaver from what it
    // kept at the start of the match.
    game.playerCount = 1;    // the platform has dropped the opponent already
    game.OnPlayerLeft(22);
    game.Update(0.05f);
    EXPECT_EQ(game.menu, game.GetFront());
    EXPECT_EQ(CGameState::MENU_OPPONENT_LEFT, game.menu->GetMode());
    ASSERT_EQ(1u, game.reports.size());
    // With one player left the report holds just the own id and first place.
    EXPECT_EQ((std::vector<int>{ 11, 1 }), game.reports[0]);
    EXPECT_EQ(1, Stat("Wins"));
    // The message leaves by itself after 2.5 s.
    Run(2.6f);
    EXPECT_EQ(CGameState::MENU_IDLE, game.menu->GetMode());
}

// Only the opponent the running match started with decides it by leaving.
TEST_F(GameStateTest, OnlyTheOpponentLeavingIsAWin)
{
    // secondId is the opponent of the match being tested and leaver is the id passed to
    // OnPlayerLeft. The last case has 44 as opponent while 22, the opponent before, leaves: the
    // remembered id must have been replaced.
    struct { const char* name; int secondId; int leaver; int won; } cases[] = {
        { "the opponent", 22, 22, 1 },
        { "a player of no match", 22, 33, 0 },
        { "the own player", 22, 11, 0 },
        { "the opponent of the match before", 44, 22, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        game.reports.clear();
        if (c.secondId != 22) {
            // A whole match against 22 first, then the next one against another player.
            game.OnGameStarted(0);
            // Called directly, FinishMatch does not bring the menu back here, so the two lines
            // after it rebuild the page stack by hand.
            game.FinishMatch(0);
            game.ClearSubStates();
            game.PushSubState(game.menu);
        }
        game.players[1].id = c.secondId;
        // FinishMatch has just reported the first match, and that entry must not count for the
        // second.
        game.reports.clear();
        // The settings carry over from case to case, so the wins are compared with their value
        // before this match.
        const int wins = Stat("Wins");
        game.OnGameStarted(0);
        game.Update(0.05f);
        game.OnPlayerLeft(c.leaver);
        game.Update(0.05f);
        if (c.won) {
            EXPECT_EQ(game.menu, game.GetFront());
            EXPECT_EQ(CGameState::MENU_OPPONENT_LEFT, game.menu->GetMode());
            ASSERT_EQ(1u, game.reports.size());
            EXPECT_EQ((std::vector<int>{ 11, c.secondId, 1, 2 }), game.reports[0]);
            EXPECT_EQ(wins + 1, Stat("Wins"));
        } else {
            EXPECT_EQ(game.getReady, game.GetFront());
            EXPECT_NE(CGameState::MENU_OPPONENT_LEFT, game.menu->GetMode());
            EXPECT_TRUE(game.reports.empty());
            EXPECT_EQ(wins, Stat("Wins"));
        }
        // Puts the usual opponent and the menu back for the next case, including after the cases
        // where the match is still running.
        game.players[1].id = 22;
        game.ClearSubStates();
        game.PushSubState(game.menu);
    }
}

TEST_F(GameStateTest, NoPlayersKnownReportsNothingAndReadsNothing)
{
    // GetPlayer now returns null for both slots, so the start and the finish have no names or ids
    // to read.
    game.playerCount = 0;
    game.OnGameStarted(0);
    EXPECT_EQ(0, game.playerNames[0]->GetText().GetLength());
    game.FinishMatch(-1);
    EXPECT_TRUE(game.reports.empty());
    // Without ids there is nobody to report, yet the game is still ended and the loss still
    // counted.
    EXPECT_EQ(1, game.endGames);
    EXPECT_EQ(1, Stat("LossesInARow"));
}

// Names are shown with the own player first, while the report keeps the platform's slot order.
// With 22 as the own id, a win therefore gives { 11, 22, 2, 1 }: slot 0 is second and slot 1 is
// first. A tie gives both first place.
TEST_F(GameStateTest, PlacesFollowTheOwnPlayersSlot)
{
    game.ownId = 22;
    game.OnGameStarted(0);
    EXPECT_TRUE(game.playerNames[0]->GetText() == CTarrowString("them"));
    struct { int result; std::vector<int> report; } cases[] = {
        { 1, { 11, 22, 2, 1 } }, { -1, { 11, 22, 1, 2 } }, { 0, { 11, 22, 1, 1 } },
    };
    for (const auto& c : cases) {
        game.reports.clear();
        game.FinishMatch(c.result);
        ASSERT_EQ(1u, game.reports.size());
        EXPECT_EQ(c.report, game.reports[0]) << c.result;
    }
}

TEST_F(GameStateTest, LostGameLink)
{
    game.OnGameConnectionLost(0);            // menu: nothing
    EXPECT_EQ(CGameState::MENU_IDLE, game.menu->GetMode());
    game.OnGameStarted(0);
    Run(1.6f);
    game.OnGameConnectionLost(0);
    EXPECT_EQ(game.menu, game.GetFront());
    EXPECT_EQ(CGameState::MENU_DISCONNECT, game.menu->GetMode());
    EXPECT_TRUE(game.reports.empty());       // an unfinished match is not recorded
    // Runs the message to its end: losing the game link asks for no new login, unlike losing the
    // lobby link.
    Run(2.6f);
    EXPECT_EQ(0, game.relogins);
}

TEST_F(GameStateTest, LinkLostInTheLastShowdownStillRecordsTheMatch)
{
    PlayToTheDecidingShowdown();
    Receive(MOVE_SCISSORS);
    // The third win is already in the score at this point, but the winner page that would report
    // it has not been reached.
    Run(1.0f);                               // in the showdown of the deciding round
    ASSERT_EQ(game.showdown, game.GetFront());
    // The lost link leads straight to the menu and skips the winner page, so the decided match has
    // to be recorded here.
    game.OnGameConnectionLost(0);
    EXPECT_EQ(CGameState::MENU_DISCONNECT, game.menu->GetMode());
    ASSERT_EQ(1u, game.reports.size());
    EXPECT_EQ((std::vector<int>{ 11, 22, 1, 2 }), game.reports[0]);
    EXPECT_EQ(1, Stat("Wins"));
    // On the winner page a lost link changes nothing; the page reports once.
    game.reports.clear();
    game.OnGameStarted(0);
    game.Update(0.05f);
    for (int i = 0; i < 3; i++) PlayRound(MOVE_PAPER, MOVE_ROCK);
    ASSERT_EQ(game.winner, game.GetFront());
    game.OnGameConnectionLost(0);
    EXPECT_EQ(game.winner, game.GetFront());
    // Lets the winner page end by itself. Its single report and a total of 2 wins, one from each
    // match, show that the lost link did not record the match a second time.
    Run(2.6f);
    EXPECT_EQ(1u, game.reports.size());
    EXPECT_EQ(2, Stat("Wins"));
}

TEST_F(GameStateTest, LobbyLinkLostShowsDisconnectThenRelogsOnce)
{
    // A nonzero argument leaves the menu as it is; 0 brings the message.
    game.OnLobbyConnectionLost(1);
    EXPECT_EQ(CGameState::MENU_IDLE, game.menu->GetMode());
    game.OnLobbyConnectionLost(0);
    EXPECT_EQ(CGameState::MENU_DISCONNECT, game.menu->GetMode());
    // Just short of the 2.5 s of the message. The next run brings the total to 2.7 s, and the
    // login is asked for in between.
    Run(2.4f);
    EXPECT_EQ(0, game.relogins);
    Run(0.3f);
    EXPECT_EQ(1, game.relogins);
    Run(3.0f);
    EXPECT_EQ(1, game.relogins);
    // A tap on play during the message neither searches on the lost link nor
    // drops the Relogin; the message keeps its time.
    game.OnLobbyConnectionLost(0);
    Run(1.0f);
    Tap(game.menu->GetPlayButton());
    EXPECT_EQ(CGameState::MENU_DISCONNECT, game.menu->GetMode());
    EXPECT_EQ(0, game.finds);
    // 1.0 s and 1.6 s make 2.6 s since the link was lost. Had the tap started the message anew,
    // just 1.6 s of it would have passed and no login would have been asked for.
    Run(1.6f);
    EXPECT_EQ(2, game.relogins);
    EXPECT_EQ(CGameState::MENU_IDLE, game.menu->GetMode());
    Tap(game.menu->GetPlayButton());   // afterwards play searches again
    EXPECT_EQ(1, game.finds);
}

TEST_F(GameStateTest, SecondStartRunsOnePageChain)
{
    game.OnGameStarted(0);
    Run(1.6f);
    // Comes while the choose page of the first match is running. The old page has to leave the
    // stack at once, without waiting for an update.
    game.OnGameStarted(0);
    EXPECT_EQ(1, game.GetSubStateCount());
    EXPECT_EQ(game.getReady, game.GetFront());
    // If anything of the first chain had survived, there would be a second page beside the new
    // choose page here.
    Run(1.6f);
    EXPECT_EQ(1, game.GetSubStateCount());
    EXPECT_EQ(game.choose, game.GetFront());
}

TEST_F(GameStateTest, OddOpponentByteShowsNoMoveAndCountsAsNone)
{
    game.OnGameStarted(0);
    game.Update(0.05f);
    Run(1.6f);
    Tap(game.choose->buttons[0]);
    Tap(game.choose->buttons[0]);
    // Moves go from 0 to 3, so 7 would reach past the pictures if it were used as an index.
    const uint8_t packet[2] = { 1, 7 };
    game.OnGameData(packet, 2);
    // Reaches the part of the showdown where the final pictures and the result are set, but not
    // the end of the page.
    Run(2.0f);
    CGameState::CShowdown* s = game.showdown;
    ASSERT_EQ(s, game.GetFront());
    EXPECT_FALSE(s->icons[1]->IsVisible());
    // Without a move to show, the opponent's button has the "button-selected.png" picture, while
    // the own side shows rock.
    EXPECT_EQ(Image("button-selected.png"), s->buttons[1]->GetSurface());
    EXPECT_EQ(Image("button-rock.png"), s->buttons[0]->GetSurface());
    EXPECT_EQ(1, game.roundResult);   // as against an opponent without a move
    EXPECT_TRUE(s->GetResultText() == CTarrowString("You Win!"));
}

TEST_F(GameStateTest, GivingUpRecordsALossButNotOnceTheMatchIsDecided)
{
    game.OnGameStarted(0);
    game.Update(0.05f);
    Run(1.6f);
    Tap(game.closeButton);
    ASSERT_EQ(1, game.giveUpOpen);
    // The button lies under the open dialog. Two taps would be needed to send, and the check after
    // the dialog closes comes too early for a time-out, so the empty list is a first sign that the
    // page stayed untouched.
    Tap(game.choose->buttons[0]);            // the dialog takes the presses
    EXPECT_TRUE(game.sent.empty());
    Tap(game.dialogClose);
    EXPECT_EQ(0, game.giveUpOpen);
    Tap(game.closeButton);
    Tap(game.confirmButton);
    EXPECT_EQ(game.menu, game.GetFront());
    EXPECT_EQ(CGameState::MENU_IDLE, game.menu->GetMode());
    ASSERT_EQ(1u, game.reports.size());
    EXPECT_EQ((std::vector<int>{ 11, 22, 2, 1 }), game.reports[0]);
    EXPECT_EQ(1, Stat("LossesInARow"));

    // Two wins, the dialog opened in the deciding round, the match decided, then confirmed.
    game.reports.clear();
    // The dialog has to open before the last move arrives, because the close button does nothing
    // once the match is decided.
    PlayToTheDecidingShowdown();
    Tap(game.closeButton);
    ASSERT_EQ(1, game.giveUpOpen);
    Receive(MOVE_SCISSORS);
    // Updates go on while the dialog is open, so the showdown starts and the score is finished
    // behind it.
    Run(1.0f);
    ASSERT_TRUE(game.matchScore.IsFinished());
    // The match was decided in the meantime, so confirming just closes the dialog. Recording a
    // loss here would add a second result to a won match.
    Tap(game.confirmButton);
    EXPECT_EQ(0, game.giveUpOpen);
    EXPECT_TRUE(game.reports.empty());
    // Together with the second already spent, this outlasts the showdown and brings the winner
    // page.
    Run(3.0f);
    ASSERT_EQ(game.winner, game.GetFront());
    Tap(game.closeButton);                   // nothing left to give up
    EXPECT_EQ(0, game.giveUpOpen);
    // The winner page ends and reports the win, the one result of this match.
    Run(2.6f);
    ASSERT_EQ(1u, game.reports.size());
    EXPECT_EQ((std::vector<int>{ 11, 22, 1, 2 }), game.reports[0]);
    EXPECT_EQ(1, Stat("Wins"));
}

TEST_F(GameStateTest, OptionsMenuTogglesSoundsAndVibrations)
{
    game.OnGameStarted(0);
    game.Update(0.05f);
    Run(1.6f);
    Tap(game.menuButton);
    ASSERT_EQ(1, game.optionsOpen);
    Tap(game.choose->buttons[0]);            // nothing reaches the page
    // The move variable is checked as well as the packets elsewhere, since a single tap would
    // select without sending.
    EXPECT_EQ(MOVE_NONE, game.ownMove);
    Tap(game.tickBoxes[0]);
    EXPECT_EQ(1, game.muted);
    // The Sounds tick is the reverse of the muted flag: muted 1 hides it. The Vibrations tick
    // follows its flag directly.
    EXPECT_FALSE(game.ticks[0]->IsVisible());
    EXPECT_EQ(Image("speaker-muted.png"), game.menu->GetSpeakerSurface());
    Tap(game.tickBoxes[0]);
    EXPECT_EQ(0, game.muted);
    EXPECT_TRUE(game.ticks[0]->IsVisible());
    Tap(game.tickBoxes[1]);
    EXPECT_EQ(0, game.vibrations);
    EXPECT_FALSE(game.ticks[1]->IsVisible());
    // A press released beside the close button does nothing.
    const CTarrowVector2 p = game.optionsClose->GetScreenPosition();
    // The press lands in a corner of the button and the release 50 pixels up and to the left, off
    // the button. A click needs both on it.
    game.OnPointerDown(0, (int)p.x + 2, (int)p.y + 2);
    game.OnPointerUp(0, (int)p.x - 50, (int)p.y - 50);
    EXPECT_EQ(1, game.optionsOpen);
    Tap(game.logoutButton);
    // Logging out also closes the options menu, so it does not stay open over the next page.
    EXPECT_EQ(0, game.optionsOpen);
    EXPECT_EQ(1, game.logouts);
}

TEST_F(GameStateTest, OrientationPlacesTheTimerBars)
{
    // A width of zero is not a usable screen, so the call must not change the layout.
    game.OnResize(0, 480);   // ignored
    game.OnResize(480, 800);
    EXPECT_EQ(0, game.landscape);
    // In portrait the bars stand side by side at one height. In landscape they are stacked at one
    // x, the first above the second.
    EXPECT_FLOAT_EQ(game.timerBars[0]->GetPosition().y, game.timerBars[1]->GetPosition().y);
    EXPECT_LT(game.timerBars[0]->GetPosition().x, game.timerBars[1]->GetPosition().x);
    game.OnResize(800, 480);
    EXPECT_EQ(1, game.landscape);
    EXPECT_FLOAT_EQ(game.timerBars[0]->GetPosition().x, game.timerBars[1]->GetPosition().x);
    EXPECT_LT(game.timerBars[0]->GetPosition().y, game.timerBars[1]->GetPosition().y);
    EXPECT_EQ(Image("playerbar-h-left.png"), game.playerBars[0]->GetSurface());
}

TEST_F(GameStateTest, DeactivateGivesBackEveryImageAndFont)
{
    game.OnGameStarted(0);
    // Goes on to the choose page, so the counts are taken after pages of a match have been shown
    // and not just the menu.
    Run(2.0f);
    game.Deactivate();
    for (const char* name : kImages) {
        CTarrowSurface* s = res->GetSurface(CTarrowString(name), nullptr);
        // One reference is the resources' own and the other comes from the GetSurface call above.
        // A count of 3 would mean that the screen kept one.
        EXPECT_EQ(2, res->Count(s)) << name;
        res->ReleaseSurface(s);
    }
    EXPECT_EQ(0, game.GetSubStateCount());
    // The cast is valid because GetSound puts nothing but TraceSound objects into the map. It is
    // there for the name in the message.
    for (const auto& e : res->held) EXPECT_EQ(0, e.second) << ((TraceSound*)e.first)->name;
}

// A pack without one of the images or fonts a page loads: Activate reports
// it, nothing half made is left for the frame or input to reach, everything
// taken is given back, and the next Activate with the full pack works.
TEST_F(GameStateTest, AFailedLoadLeavesNoHalfMadeScreen)
{
    // The names are spread over the screen and its pages, so the load stops at different depths
    // and there is a different amount to give back each time.
    const char* missing[] = {
        "background-vertical.jpg", "icon-ok.png", "button-confirm.png", "main.fnt",   // the screen's own
        "title.png", "speaker.png", "points.fnt",                                     // menu, get ready
        "button-apply-disabled.png", "highlight.png",                                 // choose
        "button-selected.png", "you-win.png",                                         // showdown, winner
    };
    for (const char* name : missing) {
        SCOPED_TRACE(name);
        // In the first pass this ends the screen that SetUp activated, and later it follows an
        // Activate that failed. Both must leave a state from which loading can start again.
        game.Deactivate();
        res->missing = { name };
        EXPECT_EQ(TARROW_ERR_NOT_FOUND, game.Activate());
        // Compares the text, not the pointer: the screen has to say which name stopped the load.
        EXPECT_STREQ(name, game.failedLoad);
        EXPECT_EQ(nullptr, game.menu);
        EXPECT_EQ(0, game.GetSubStateCount());
        target.ops.clear();
        // Every way in: the frame, input and the platform's callbacks.
        game.Update(0.05f);
        game.Draw();
        game.OnResize(480, 800);
        game.OnPointerDown(0, 400, 240);
        game.OnPointerUp(0, 400, 240);
        game.OnChallengeAccepted();
        game.OnGameStarted(0);
        Receive(MOVE_ROCK);
        game.OnPlayerLeft(22);
        game.OnGameConnectionLost(0);
        game.OnLobbyConnectionLost(0);
        game.Update(0.05f);
        EXPECT_TRUE(target.Of("blit").empty());
        EXPECT_TRUE(game.reports.empty());
        EXPECT_TRUE(game.sent.empty());
        // Has to come before the counts, because Image returns null for a name that is still
        // listed as missing.
        res->missing.clear();
        for (const char* image : kImages) EXPECT_EQ(1, res->Count(Image(image))) << image;
        for (const char* font : { "main.fnt", "points.fnt" }) {
            CTarrowBitmapFont* f = res->GetFont(CTarrowString(font));
            // The font was fetched just above and not yet released, so 2 means the resources'
            // reference and this one. The images are expected at 1 because Image has already
            // released its own.
            EXPECT_EQ(2, res->Count(f)) << font;
            res->ReleaseFont(f);
        }
        for (const auto& e : res->held) EXPECT_EQ(0, e.second) << ((TraceSound*)e.first)->name;
    }
    // The same game object is used again, so leftovers of the failed attempts would show here.
    ASSERT_EQ(1, game.Activate());
    EXPECT_EQ(game.menu, game.GetFront());
    game.OnGameStarted(0);
    EXPECT_EQ(game.getReady, game.GetFront());
}

// The help page: the platform's web host, the help link and the session's
// query, put in as it is.
TEST_F(GameStateTest, HelpOpensTheHelpPageWithTheSessionsQuery)
{
    const std::string prefix = std::string("http://") + CWebButton::GetPlatformWebHost();
    // The last query contains percent signs that look like printf conversions. They have to arrive
    // unchanged, so the query must be appended as text and not used as a format.
    struct { const char* query; std::string url; } cases[] = {
        { "", prefix + "/api/forward.php?link=help" },
        { "&uid=7&lang=en", prefix + "/api/forward.php?link=help&uid=7&lang=en" },
        { "&n=%s%d%%", prefix + "/api/forward.php?link=help&n=%s%d%%" },
    };
    // The trace is not cleared between the cases, so the expected number of click sounds grows by
    // one with each tap.
    int clicks = 0;
    for (const auto& c : cases) {
        device.urls.clear();
        game.linkQuery = CTarrowString(c.query);
        Tap(game.menu->GetHelpButton());
        ASSERT_EQ(1u, device.urls.size()) << c.query;
        EXPECT_EQ(c.url, Str(device.urls[0]));
        EXPECT_EQ(++clicks, res->Plays("kl-button.wav"));
    }
    EXPECT_EQ(CGameState::MENU_IDLE, game.menu->GetMode());
    // Released outside the button's circle (at its corner): nothing opens.
    CUIElement* help = game.menu->GetHelpButton();
    const CTarrowVector2 p = help->GetScreenPosition();
    // The press is at the centre and the release one pixel inside the corner. That point is within
    // the button's rectangle but outside its circle, so a rectangle test would wrongly open the
    // page again.
    game.OnPointerDown(0, (int)(p.x + help->GetSize().x / 2), (int)(p.y + help->GetSize().y / 2));
    game.OnPointerUp(0, (int)p.x + 1, (int)p.y + 1);
    EXPECT_EQ(1u, device.urls.size());
}

// Steps of 1/8 s add up exactly, so the half-second dots and the 20 s limit
// fall on known ticks.
TEST_F(GameStateTest, FindingPlayerCyclesItsDotsThenNoPlayersFound)
{
    const char* const dots[4] = { "Finding Player", "Finding Player .", "Finding Player ..", "Finding Player ..." };
    const float dt = 0.125f;
    Tap(game.menu->GetPlayButton());
    ASSERT_EQ(CGameState::MENU_FINDING, game.menu->GetMode());
    EXPECT_EQ(1, game.finds);
    EXPECT_EQ(dots[0], Str(game.menu->GetMessage()->GetText()));
    // 160 steps of 0.125 s are exactly 20 s. The text changes every 4 ticks and starts over after
    // 16: tick 4 shows one dot, tick 12 three, and tick 16 none again, since (16 / 4) % 4 is 0.
    for (int tick = 1; tick <= 160; tick++) {
        game.Update(dt);
        ASSERT_EQ(CGameState::MENU_FINDING, game.menu->GetMode()) << "tick " << tick;
        ASSERT_EQ(dots[(tick / 4) % 4], Str(game.menu->GetMessage()->GetText())) << "tick " << tick;
    }
    EXPECT_EQ(0, game.cancels);   // 20 s exactly: still searching
    // The limit is passed, not reached: the search ends on tick 161, at 20.125 s, and is cancelled
    // once.
    game.Update(dt);
    EXPECT_EQ(CGameState::MENU_NO_PLAYERS, game.menu->GetMode());
    EXPECT_EQ(1, game.cancels);
    EXPECT_EQ("No Players Found", Str(game.menu->GetMessage()->GetText()));
    // The message over the board, no menu buttons.
    target.ops.clear();
    game.Draw();
    std::vector<CTarrowSurface*> drawn;
    for (const auto& op : target.Of("blit")) drawn.push_back(op.surface);
    // Tells whether the last recorded frame drew the image, by looking for its surface among the
    // blits.
    auto was = [&](const char* name) { return std::find(drawn.begin(), drawn.end(), Image(name)) != drawn.end(); };
    EXPECT_TRUE(was("board.png"));
    EXPECT_FALSE(was("button-play.png"));
    // 20 steps make exactly 2.5 s, which again is not yet over. The next step ends the message.
    for (int tick = 1; tick <= 20; tick++) game.Update(dt);
    EXPECT_EQ(CGameState::MENU_NO_PLAYERS, game.menu->GetMode());   // 2.5 s exactly
    game.Update(dt);
    EXPECT_EQ(CGameState::MENU_IDLE, game.menu->GetMode());
    EXPECT_EQ(nullptr, game.menu->GetMessage());
    // The return to the idle menu starts no new search and sends no second cancel.
    EXPECT_EQ(1, game.finds);
    EXPECT_EQ(1, game.cancels);
}

TEST_F(GameStateTest, SearchingAgainKeepsTheDotsAndStartsFromTheMessage)
{
    const float dt = 0.125f;
    CUIElement* play = game.menu->GetPlayButton();
    Tap(play);
    // 6 steps are 0.75 s. The first dot came at 0.5 s, so the dot clock holds 0.25 s when the
    // search is closed.
    for (int tick = 0; tick < 6; tick++) game.Update(dt);   // one dot, a quarter second on
    EXPECT_EQ("Finding Player .", Str(game.menu->GetMessage()->GetText()));
    // The close button belongs to the match as well, but during a search it cancels the search and
    // opens no dialog.
    Tap(game.closeButton);                                   // the search's close button
    EXPECT_EQ(CGameState::MENU_IDLE, game.menu->GetMode());
    EXPECT_EQ(1, game.cancels);
    Tap(play);
    EXPECT_EQ(2, game.finds);
    EXPECT_EQ("Finding Player .", Str(game.menu->GetMessage()->GetText()));
    // Two steps add 0.25 s to the 0.25 s kept from before, which makes the half second for the
    // second dot. A clock started anew would still show one dot.
    game.Update(dt);
    game.Update(dt);
    EXPECT_EQ("Finding Player ..", Str(game.menu->GetMessage()->GetText()));
    // The search's menu button opens the options.
    Tap(game.menuButton);
    EXPECT_EQ(1, game.optionsOpen);
    Tap(game.optionsClose);
    // The limit counts from the last press of play: 20 s later "No Players Found".
    for (int tick = 2; tick < 160; tick++) game.Update(dt);
    EXPECT_EQ(CGameState::MENU_FINDING, game.menu->GetMode());
    game.Update(dt);
    ASSERT_EQ(CGameState::MENU_NO_PLAYERS, game.menu->GetMode());
    // The message hides the buttons, but a tap where play is starts a search.
    Tap(play);
    EXPECT_EQ(CGameState::MENU_FINDING, game.menu->GetMode());
    EXPECT_EQ(3, game.finds);
    // A press on play released outside its circle does nothing.
    game.menu->SetMode(CGameState::MENU_IDLE);
    const CTarrowVector2 p = play->GetScreenPosition();
    game.OnPointerDown(0, (int)(p.x + play->GetSize().x / 2), (int)(p.y + play->GetSize().y / 2));
    game.OnPointerUp(0, (int)p.x + 1, (int)p.y + 1);
    EXPECT_EQ(CGameState::MENU_IDLE, game.menu->GetMode());
    EXPECT_EQ(3, game.finds);
}

TEST_F(GameStateTest, SpeakerMutesWithoutAClickAndUnmutesWithOne)
{
    CUIElement* speaker = game.menu->GetSpeakerButton();
    // The muted flag has to change before the click is asked for. That is why muting is silent
    // while the next tap, which turns sounds on, is heard.
    Tap(speaker);
    EXPECT_EQ(1, game.muted);
    EXPECT_FALSE(game.ticks[0]->IsVisible());
    EXPECT_EQ(Image("speaker-muted.png"), game.menu->GetSpeakerSurface());
    EXPECT_EQ(0, res->Plays("kl-button.wav"));
    Tap(speaker);
    EXPECT_EQ(0, game.muted);
    EXPECT_TRUE(game.ticks[0]->IsVisible());
    EXPECT_EQ(Image("speaker.png"), game.menu->GetSpeakerSurface());
    EXPECT_EQ(1, res->Plays("kl-button.wav"));
    // The options' Sounds tick box: the same rule for its own sound, and the speaker follows.
    game.OnGameStarted(0);
    game.Update(0.05f);
    Tap(game.menuButton);
    ASSERT_EQ(1, game.optionsOpen);
    // The sound may have been played before this point, so the two taps are judged by the
    // difference.
    const int before = res->Plays("menu-select-option.wav");
    Tap(game.tickBoxes[0]);
    EXPECT_EQ(1, game.muted);
    EXPECT_EQ(Image("speaker-muted.png"), game.menu->GetSpeakerSurface());
    EXPECT_EQ(before, res->Plays("menu-select-option.wav"));
    Tap(game.tickBoxes[0]);
    EXPECT_EQ(0, game.muted);
    EXPECT_EQ(Image("speaker.png"), game.menu->GetSpeakerSurface());
    EXPECT_EQ(before + 1, res->Plays("menu-select-option.wav"));
    // Muted elsewhere (the lobby): the next update hides the tick and changes the speaker.
    game.muted = 1;
    game.Update(0.05f);
    EXPECT_FALSE(game.ticks[0]->IsVisible());
    EXPECT_EQ(Image("speaker-muted.png"), game.menu->GetSpeakerSurface());
}

// One won round with a tap on apply before any choice: every sound of it,
// and none while sounds are muted.
TEST_F(GameStateTest, SoundsPlayOnlyWhileSoundsAreOn)
{
    // The numbers in plays follow the order of these names. The two taps on rock go with two plays
    // of rock.wav, and apply without a choice with one of disabled-item.wav.
    const char* const names[] = { "disabled-item.wav", "rock.wav", "button.wav", "shuffle.wav",
                                  "won.wav",           "lost.wav", "tie.wav",    "kl-button.wav" };
    struct { int muted; std::vector<int> plays; } cases[] = {
        { 0, { 1, 2, 1, 1, 1, 0, 0, 0 } },
        { 1, { 0, 0, 0, 0, 0, 0, 0, 0 } },
    };
    for (const auto& c : cases) {
        // Each case counts from an empty trace, so the muted case can expect plain zeros.
        res->trace.clear();
        game.muted = c.muted;
        game.OnGameStarted(0);
        game.Update(0.05f);
        Run(1.6f);
        ASSERT_EQ(game.choose, game.GetFront());
        Tap(game.choose->apply);
        Tap(game.choose->buttons[0]);
        Tap(game.choose->buttons[0]);
        Receive(MOVE_SCISSORS);
        game.Update(0.05f);
        // Runs to the next get ready page, so the sounds of the whole showdown are included in the
        // counts.
        Run(3.7f);
        ASSERT_EQ(game.getReady, game.GetFront());
        std::vector<int> got;
        for (const char* name : names) got.push_back(res->Plays(name));
        EXPECT_EQ(c.plays, got) << "muted " << c.muted;
    }
}

// The round's result on the showdown: text, highlights, final pictures, sound.
TEST_F(GameStateTest, ShowdownShowsEachResult)
{
    // One row per result. In a tie both sides are lit, and a side without a move has the
    // "button-selected.png" picture. The two spaces before "Draw!" are part of the text the page
    // sets.
    struct Case {
        GameMove own, opponent;
        const char* text;
        int ownLit, opponentLit;
        const char* sound;
        const char *ownButton, *opponentButton;
        const char* score;
    } cases[] = {
        { MOVE_ROCK, MOVE_SCISSORS, "You Win!", 1, 0, "won.wav", "button-rock.png", "button-scissors.png", "1 - 0" },
        { MOVE_ROCK, MOVE_PAPER, "You Lose", 0, 1, "lost.wav", "button-rock.png", "button-paper.png", "0 - 1" },
        { MOVE_PAPER, MOVE_PAPER, "  Draw!", 1, 1, "tie.wav", "button-paper.png", "button-paper.png", "0 - 0" },
        { MOVE_NONE, MOVE_NONE, "  Draw!", 1, 1, "tie.wav", "button-selected.png", "button-selected.png", "0 - 0" },
    };
    for (const Case& c : cases) {
        // The trace runs on through the cases and tie.wav is used by two of them, so the count
        // before the round is kept.
        const int sounds = res->Plays(c.sound);
        game.OnGameStarted(0);
        game.Update(0.05f);
        Run(1.6f);
        // The same steps as in PlayRound, which cannot be used here because it runs on to the end
        // of the showdown.
        if (c.own) {
            Tap(game.choose->buttons[c.own - 1]);
            Tap(game.choose->buttons[c.own - 1]);
        } else {
            Run(20.1f);
        }
        Receive(c.opponent);
        game.Update(0.05f);
        // Stops in the middle of the showdown, after the result has been shown and before the page
        // ends.
        Run(2.0f);
        CGameState::CShowdown* s = game.showdown;
        ASSERT_EQ(s, game.GetFront()) << c.text;
        EXPECT_EQ(c.text, Str(s->GetResultText()));
        EXPECT_EQ(c.score, Str(s->GetScore()->GetText()));
        EXPECT_EQ(c.ownLit, s->highlights[0]->IsVisible()) << c.text;
        EXPECT_EQ(c.opponentLit, s->highlights[1]->IsVisible()) << c.text;
        EXPECT_EQ(Image(c.ownButton), s->buttons[0]->GetSurface()) << c.text;
        EXPECT_EQ(Image(c.opponentButton), s->buttons[1]->GetSurface()) << c.text;
        EXPECT_EQ(c.own != MOVE_NONE ? 1 : 0, s->icons[0]->IsVisible()) << c.text;
        EXPECT_EQ(sounds + 1, res->Plays(c.sound));
        target.ops.clear();
        game.Draw();
        int lit = 0;
        // Adds 1 for each blit of the highlight. This checks what reaches the target and not just
        // the visible flags: one for a win or a loss, two for a tie.
        for (const auto& op : target.Of("blit")) lit += op.surface == Image("highlight.png");
        EXPECT_EQ(c.ownLit + c.opponentLit, lit) << c.text;
        // Ties count as rounds too.
        Run(1.6f);
        ASSERT_EQ(game.getReady, game.GetFront());
        EXPECT_EQ("Round 2", Str(game.getReady->GetRoundText()));
    }
}

// The match result on the winner page, then the report. Rounds cannot end a
// match level, but the page has its picture for it.
TEST_F(GameStateTest, WinnerPageShowsTheMatchResult)
{
    struct { int own, opponent; const char* picture; const char* sound; std::vector<int> report; } cases[] = {
        { 3, 1, "you-win.png", "won.wav", { 11, 22, 1, 2 } },
        { 2, 3, "you-lose.png", "lost.wav", { 11, 22, 2, 1 } },
        { 3, 3, "its-a-tie.png", "tie.wav", { 11, 22, 1, 1 } },
    };
    for (const auto& c : cases) {
        game.reports.clear();
        game.OnGameStarted(0);
        // The score is written directly, since 3 to 3 cannot be reached by playing. The finished
        // flag has to be set along with it, as no round is there to do so.
        game.matchScore.ownWins = c.own;
        game.matchScore.opponentWins = c.opponent;
        game.matchScore.finished = 1;
        const int sounds = res->Plays(c.sound);
        // The start has put the get ready page on the stack. It is removed so that the winner page
        // is alone and is the one being updated.
        game.ClearSubStates();
        game.PushSubState(game.winner);
        // The sound is counted before any update, so it has to be played as the page is pushed.
        EXPECT_EQ(sounds + 1, res->Plays(c.sound)) << c.picture;
        target.ops.clear();
        game.Draw();
        int shown = 0;
        for (const auto& op : target.Of("blit")) shown += op.surface == Image(c.picture);
        EXPECT_EQ(1, shown) << c.picture;
        for (int tick = 0; tick < 20; tick++) game.Update(0.125f);   // 2.5 s exactly
        EXPECT_TRUE(game.reports.empty());
        // Goes past 2.5 s, the moment at which the page reports the match. The menu is looked for
        // after one more update.
        game.Update(0.125f);
        ASSERT_EQ(1u, game.reports.size()) << c.picture;
        EXPECT_EQ(c.report, game.reports[0]);
        game.Update(0.125f);
        EXPECT_EQ(game.menu, game.GetFront());
    }
    EXPECT_EQ(0, Stat("WinsInARow"));   // the level match clears both runs
    EXPECT_EQ(0, Stat("LossesInARow"));
    // Just the first of the three cases was a win, and the later ones must not take it away.
    EXPECT_EQ(1, Stat("Wins"));
}

// Every position of the board, the bars, the options menu and the give-up
// dialog in both orientations, as anchor plus offset.
TEST_F(GameStateTest, LayoutPlacesEveryElementForTheOrientation)
{
    // The names index the columns of anchors, so their order and that of the pairs belong
    // together: S is 3 and gives { -0.65, 0.02 } in landscape and { -0.39, -0.19 } in portrait.
    enum { Z, P, O, S, V, L, D };
    const float anchors[2][7][2] = {
        // landscape
        { { 0, 0 }, { -0.9811f, 0 }, { 0, 0 }, { -0.65f, 0.02f }, { -0.65f, -0.25f }, { 0, 0.63f }, { 0.245f, 0 } },
        // portrait
        { { 0, 0 }, { 0, -0.9811f }, { 0, 0 }, { -0.39f, -0.19f }, { -0.39f, -0.44f }, { 0, 0.66f }, { 0, 0.245f } },
    };
    // Exactly one of element and text is set in a row, and the other is null. lx and ly are the
    // offsets from the anchor in landscape, px and py those in portrait. The "Sounds" label, for
    // example, is expected at -0.65 + 0.25 = -0.4 and 0.02 + 0.065 = 0.085 in landscape, and at
    // -0.14 and -0.125 in portrait.
    struct Row {
        const char* name;
        CUIElement* element;
        CUIText* text;
        int anchor;
        float lx, ly, px, py;
    } rows[] = {
        { "background", game.background, nullptr, Z, 0, 0, 0, 0 },
        { "menu background", game.menuBackground, nullptr, Z, 0, 0, 0, 0 },
        { "options menu", game.optionsMenu, nullptr, Z, 0, 0, 0, 0 },
        { "first player bar", game.playerBars[0], nullptr, P, 0, 0, 0, 0 },
        { "board", game.board, nullptr, Z, 0.245f, 0, 0, 0.245f },
        { "second player bar", game.playerBars[1], nullptr, Z, 1.222f, 0, 0, 1.222f },
        { "menu button", game.menuButton, nullptr, P, 0, 0.4f, -0.4f, 0.21f },
        { "close button", game.closeButton, nullptr, P, 0, 0.6f, 0.4f, 0.21f },
        { "first timer back", game.timerBacks[0], nullptr, P, 0, -0.31f, -0.4f, 0.04f },
        { "first timer bar", game.timerBars[0], nullptr, P, 0, -0.31f, -0.4f, 0.04f },
        { "second timer back", game.timerBacks[1], nullptr, P, 0, -0.02f, 0.4f, 0.04f },
        { "second timer bar", game.timerBars[1], nullptr, P, 0, -0.02f, 0.4f, 0.04f },
        { "first name", nullptr, game.playerNames[0], P, 0, -0.42f, -0.4f, -0.07f },
        { "second name", nullptr, game.playerNames[1], P, 0, -0.13f, 0.4f, -0.07f },
        { "Options", nullptr, game.optionsTitle, O, -0.7f, -0.6f, -0.54f, -0.8f },
        { "options close", game.optionsClose, nullptr, O, 0.725f, -0.55f, 0.55f, -0.725f },
        { "Sounds box", game.tickBoxes[0], nullptr, S, 0, 0, 0, 0 },
        { "Vibrations box", game.tickBoxes[1], nullptr, V, 0, 0, 0, 0 },
        { "Sounds tick", game.ticks[0], nullptr, S, 0, 0, 0, 0 },
        { "Vibrations tick", game.ticks[1], nullptr, V, 0, 0, 0, 0 },
        { "Sounds", nullptr, game.tickTexts[0], S, 0.25f, 0.065f, 0.25f, 0.065f },
        { "Vibrations", nullptr, game.tickTexts[1], V, 0.3f, 0.065f, 0.3f, 0.065f },
        { "logout button", game.logoutButton, nullptr, L, 0, 0, 0, 0 },
        { "Logout", nullptr, game.logoutText, L, 0, 0, 0, 0 },
        { "dialog", game.dialog, nullptr, D, 0, 0, 0, 0 },
        { "Give up and exit?", nullptr, game.dialogText, D, 0, -0.2f, 0, -0.2f },
        { "confirm", game.confirmButton, nullptr, D, -0.3f, 0.2f, -0.3f, 0.2f },
        { "dialog close", game.dialogClose, nullptr, D, 0.3f, 0.2f, 0.3f, 0.2f },
    };
    // The five images are listed in the order of the switched array below, which compares them by
    // index.
    struct { int w, h, landscape; const char* images[5]; } screens[] = {
        { 800, 480, 1, { "background-horizonal.jpg", "glow-background-horizonal.jpg", "playerbar-h-left.png",
                         "playerbar-h-right.png", "menu-options-horizontal.png" } },
        { 480, 800, 0, { "background-vertical.jpg", "glow-background.jpg", "playerbar-v-top.png",
                         "playerbar-v-bottom.png", "menu-options.png" } },
    };
    for (const auto& screen : screens) {
        // From the other orientation, so that every value is set anew.
        game.OnResize(screen.h, screen.w);
        game.OnResize(screen.w, screen.h);
        // Comes last on purpose: if the zero width were used for a layout, the checks below would
        // see its result.
        game.OnResize(0, screen.h);   // ignored
        ASSERT_EQ(screen.landscape, game.landscape);
        const int o = screen.landscape ? 0 : 1;
        for (const Row& r : rows) {
            const CTarrowVector2 at = r.element ? r.element->GetPosition() : r.text->GetPosition();
            const float x = anchors[o][r.anchor][0] + (screen.landscape ? r.lx : r.px);
            const float y = anchors[o][r.anchor][1] + (screen.landscape ? r.ly : r.py);
            // The expected value is a sum of two floats, so a small rounding difference is
            // allowed.
            EXPECT_NEAR(x, at.x, 1e-5f) << r.name << " " << screen.w << " x " << screen.h;
            EXPECT_NEAR(y, at.y, 1e-5f) << r.name << " " << screen.w << " x " << screen.h;
        }
        // These five elements exist once and change their picture with the orientation, so their
        // surfaces are checked as well as their places.
        CUIElement* switched[5] = { game.background, game.menuBackground, game.playerBars[0], game.playerBars[1],
                                    game.optionsMenu };
        for (int i = 0; i < 5; i++) EXPECT_EQ(Image(screen.images[i]), switched[i]->GetSurface()) << screen.images[i];
    }
}

// In each orientation the controls are where taps reach them.
TEST_F(GameStateTest, OptionsAndDialogWorkInBothOrientations)
{
    for (int landscape = 0; landscape < 2; landscape++) {
        game.OnResize(landscape ? 800 : 480, landscape ? 480 : 800);
        game.reports.clear();
        game.OnGameStarted(0);
        game.Update(0.05f);
        Tap(game.menuButton);
        ASSERT_EQ(1, game.optionsOpen) << landscape;
        // The first pass leaves sounds and vibrations switched over, so the second starts from the
        // opposite values. The checks therefore compare with what was there before the taps.
        const int muted = game.muted, vibrations = game.vibrations, logouts = game.logouts;
        Tap(game.tickBoxes[0]);
        EXPECT_EQ(!muted, game.muted);
        Tap(game.tickBoxes[1]);
        EXPECT_EQ(!vibrations, game.vibrations);
        EXPECT_EQ(1, game.optionsOpen);
        Tap(game.optionsClose);
        EXPECT_EQ(0, game.optionsOpen);
        // Logging out needs the menu open again, because the close button has just shut it.
        Tap(game.menuButton);
        Tap(game.logoutButton);
        EXPECT_EQ(0, game.optionsOpen);
        EXPECT_EQ(logouts + 1, game.logouts);
        Tap(game.closeButton);
        ASSERT_EQ(1, game.giveUpOpen);
        // The first dialog is dismissed and the match goes on. The second is confirmed, which
        // gives the single report and brings the menu, so the next orientation can start a fresh
        // match.
        Tap(game.dialogClose);
        EXPECT_EQ(0, game.giveUpOpen);
        Tap(game.closeButton);
        Tap(game.confirmButton);
        EXPECT_EQ(game.menu, game.GetFront());
        EXPECT_EQ(1u, game.reports.size()) << landscape;
    }
}

}
