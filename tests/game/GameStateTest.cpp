// The game screen against a recording stand-in of the platform's side of the
// game contract: a match from the menu to the winner page, moves on the wire,
// the callbacks' edge cases, give-up and options, timer bars and the mended
// faults (decided matches, lost links, missing players, second starts, odd
// opponent bytes).
#include <gtest/gtest.h>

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
#include "support/TestWidgetResources.h"
#include "ui/IWidgetDevice.h"

namespace {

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
    int ownId = 11;
    CVorlPlayer players[2];
    int playerCount = 2;
    std::vector<int> unlocked;

    void SendGameData(const void* bytes, int length) override
    {
        sent.push_back(std::vector<uint8_t>((const uint8_t*)bytes, (const uint8_t*)bytes + length));
    }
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
    int GetPlayerCount() override { return playerCount; }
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
    void SetUp() override
    {
        ITarrowApplication* app = TestSoftwareApplication();
        ASSERT_NE(nullptr, app);
        res.reset(new TestWidgetResources(app));
        for (const char* name : kImages) {
            const int big = std::string(name).find("background") != std::string::npos;
            CTarrowSurface* s = new CTarrowSurface();
            CTarrowSurfaceDesc d = { big ? 800 : (std::string(name) == "sprite-vorl.png" ? 256 : 60), big ? 800 : 40,
                                     0, TARROW_FORMAT_RGBA8888, 0 };
            ASSERT_EQ(1, s->Create(nullptr, &d));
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
        ASSERT_EQ(1, game.InitWith(&settings, &device, res.get(), &target));
        ASSERT_EQ(1, game.Activate());
    }
    void TearDown() override
    {
        game.Deactivate();
        settings.DeleteEntries();
    }

    void Run(float seconds, float dt = 0.05f)
    {
        for (float t = 0; t < seconds; t += dt) game.Update(dt);
    }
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
        ASSERT_EQ(game.choose, game.GetFront());
        if (own) {
            Tap(game.choose->buttons[own - 1]);
            Tap(game.choose->buttons[own - 1]);
        } else {
            Run(20.1f);
        }
        const uint8_t packet[2] = { 1, (uint8_t)opponent };
        game.OnGameData(packet, 2);
        game.Update(0.05f);
        ASSERT_EQ(game.showdown, game.GetSubState(game.GetSubStateCount() - 1));
        Run(3.7f);
    }
    // Two won rounds, then the deciding round's rock sent against scissors.
    void PlayToTheDecidingShowdown()
    {
        game.OnGameStarted(0);
        game.Update(0.05f);
        PlayRound(MOVE_ROCK, MOVE_SCISSORS);
        PlayRound(MOVE_ROCK, MOVE_SCISSORS);
        Run(1.6f);
        Tap(game.choose->buttons[0]);
        Tap(game.choose->buttons[0]);
    }
    void Receive(GameMove move)
    {
        const uint8_t packet[2] = { 1, (uint8_t)move };
        game.OnGameData(packet, 2);
    }
    int Stat(const char* key) { return settings.GetInt(CTarrowString(key), -1); }
    CTarrowSurface* Image(const char* name)
    {
        CTarrowSurface* s = res->GetSurface(CTarrowString(name), nullptr);
        res->ReleaseSurface(s);
        return s;
    }

    std::unique_ptr<TestWidgetResources> res;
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
    struct { int w, h; std::vector<std::string> packs; int required; } cases[] = {
        { 320, 480, { "data5_android320x480_1.tpk", "data5_android320x480_2.tpk" }, 1 },
        { 240, 400, { "data5.tpk", "data4.tpk" }, 0 },
        { 400, 240, { "data5.tpk", "data4.tpk" }, 0 },
        { 800, 480, { "data1.tpk", "data3.tpk", "data4.tpk" }, 1 },
        { 480, 800, { "data1.tpk", "data3.tpk", "data4.tpk" }, 1 },
    };
    for (const auto& c : cases) {
        const char* packs[4];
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
    game.OnGameData(early, 2);
    Tap(game.menu->GetPlayButton());
    EXPECT_EQ(1, game.finds);
    EXPECT_EQ(CGameState::MENU_FINDING, game.menu->GetMode());
    game.OnGameStarted(0);
    EXPECT_EQ(0, game.opponentMoves.GetCount());
    EXPECT_TRUE(game.playerNames[0]->GetText() == CTarrowString("me"));
    EXPECT_TRUE(game.playerNames[1]->GetText() == CTarrowString("them"));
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
    EXPECT_EQ(2, game.matchScore.GetOwnWins());
    EXPECT_EQ(1, game.matchScore.GetOpponentWins());
    EXPECT_TRUE(game.reports.empty());
    PlayRound(MOVE_PAPER, MOVE_ROCK);                       // third win
    EXPECT_EQ(game.winner, game.GetFront());
    EXPECT_EQ(1, Stat("ConsecutivePaperWins"));
    Run(2.6f);
    EXPECT_EQ(game.menu, game.GetFront());
    ASSERT_EQ(1u, game.reports.size());
    EXPECT_EQ((std::vector<int>{ 11, 22, 1, 2 }), game.reports[0]);
    EXPECT_EQ(1, game.endGames);
    EXPECT_EQ(1, Stat("Wins"));
    EXPECT_EQ(1, Stat("WinsInARow"));
    EXPECT_FALSE(game.playerNames[0]->IsVisible());
    EXPECT_GE(device.vibrations, 5);   // once per choose page
}

TEST_F(GameStateTest, ChoiceTapsAndTheApplyButton)
{
    game.OnGameStarted(0);
    Run(1.6f);
    CGameState::CChoose* c = game.choose;
    Tap(c->apply);                               // nothing selected: nothing sent
    Tap(c->buttons[0]);
    Tap(c->buttons[1]);                          // rock then paper: not sent yet
    EXPECT_TRUE(game.sent.empty());
    EXPECT_EQ(Image("button-selected.png"), c->buttons[1]->GetSurface());
    EXPECT_EQ(Image("button-rock.png"), c->buttons[0]->GetSurface());
    Tap(c->buttons[1]);                          // second tap on paper sends paper
    ASSERT_EQ(1u, game.sent.size());
    EXPECT_EQ((std::vector<uint8_t>{ 1, 2 }), game.sent[0]);
    Tap(c->buttons[2]);
    Run(25.0f);                                  // the time-out sends nothing more
    EXPECT_EQ(1u, game.sent.size());
    // Selected but never confirmed: the time-out sends the selection.
    game.OnGameStarted(0);
    Run(1.6f);
    Tap(game.choose->buttons[2]);
    Run(20.1f);
    ASSERT_EQ(2u, game.sent.size());
    EXPECT_EQ((std::vector<uint8_t>{ 1, 3 }), game.sent[1]);
}

TEST_F(GameStateTest, TimerBarsShrinkAndStayEmptyPastTwentySeconds)
{
    game.OnGameStarted(0);
    Run(1.6f);
    auto clips = [&]() {
        target.ops.clear();
        game.Draw();
        std::vector<CTarrowRect> out;
        for (const auto& op : target.Of("clip")) out.push_back(op.clip);
        return out;
    };
    std::vector<CTarrowRect> full = clips();
    ASSERT_EQ(3u, full.size());   // two bars, then the whole target again
    const int width = full[0].right - full[0].left;
    EXPECT_NEAR(60, width, 1);
    Run(10.0f);
    std::vector<CTarrowRect> half = clips();
    EXPECT_NEAR(30, half[0].right - half[0].left, 2);
    Run(15.0f);   // 25 s: the move was sent, the page waits for the opponent
    ASSERT_EQ(game.choose, game.GetFront());
    std::vector<CTarrowRect> late = clips();
    EXPECT_EQ(late[0].left, late[0].right);   // empty, not inverted
    EXPECT_EQ(late[1].left, late[1].right);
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
    game.playerCount = 1;    // the platform has dropped the opponent already
    game.OnPlayerLeft(22);
    game.Update(0.05f);
    EXPECT_EQ(game.menu, game.GetFront());
    EXPECT_EQ(CGameState::MENU_OPPONENT_LEFT, game.menu->GetMode());
    ASSERT_EQ(1u, game.reports.size());
    EXPECT_EQ((std::vector<int>{ 11, 1 }), game.reports[0]);
    EXPECT_EQ(1, Stat("Wins"));
    Run(2.6f);
    EXPECT_EQ(CGameState::MENU_IDLE, game.menu->GetMode());
}

TEST_F(GameStateTest, NoPlayersKnownReportsNothingAndReadsNothing)
{
    game.playerCount = 0;
    game.OnGameStarted(0);
    EXPECT_EQ(0, game.playerNames[0]->GetText().GetLength());
    game.FinishMatch(-1);
    EXPECT_TRUE(game.reports.empty());
    EXPECT_EQ(1, game.endGames);
    EXPECT_EQ(1, Stat("LossesInARow"));
}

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
    Run(2.6f);
    EXPECT_EQ(0, game.relogins);
}

TEST_F(GameStateTest, LinkLostInTheLastShowdownStillRecordsTheMatch)
{
    PlayToTheDecidingShowdown();
    Receive(MOVE_SCISSORS);
    Run(1.0f);                               // in the showdown of the deciding round
    ASSERT_EQ(game.showdown, game.GetFront());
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
    Run(2.6f);
    EXPECT_EQ(1u, game.reports.size());
    EXPECT_EQ(2, Stat("Wins"));
}

TEST_F(GameStateTest, LobbyLinkLostShowsDisconnectThenRelogsOnce)
{
    game.OnLobbyConnectionLost(1);
    EXPECT_EQ(CGameState::MENU_IDLE, game.menu->GetMode());
    game.OnLobbyConnectionLost(0);
    EXPECT_EQ(CGameState::MENU_DISCONNECT, game.menu->GetMode());
    Run(2.4f);
    EXPECT_EQ(0, game.relogins);
    Run(0.3f);
    EXPECT_EQ(1, game.relogins);
    Run(3.0f);
    EXPECT_EQ(1, game.relogins);
}

TEST_F(GameStateTest, SecondStartRunsOnePageChain)
{
    game.OnGameStarted(0);
    Run(1.6f);
    game.OnGameStarted(0);
    EXPECT_EQ(1, game.GetSubStateCount());
    EXPECT_EQ(game.getReady, game.GetFront());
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
    const uint8_t packet[2] = { 1, 7 };
    game.OnGameData(packet, 2);
    Run(2.0f);
    CGameState::CShowdown* s = game.showdown;
    ASSERT_EQ(s, game.GetFront());
    EXPECT_FALSE(s->icons[1]->IsVisible());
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
    PlayToTheDecidingShowdown();
    Tap(game.closeButton);
    ASSERT_EQ(1, game.giveUpOpen);
    Receive(MOVE_SCISSORS);
    Run(1.0f);
    ASSERT_TRUE(game.matchScore.IsFinished());
    Tap(game.confirmButton);
    EXPECT_EQ(0, game.giveUpOpen);
    EXPECT_TRUE(game.reports.empty());
    Run(3.0f);
    ASSERT_EQ(game.winner, game.GetFront());
    Tap(game.closeButton);                   // nothing left to give up
    EXPECT_EQ(0, game.giveUpOpen);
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
    EXPECT_EQ(MOVE_NONE, game.ownMove);
    Tap(game.tickBoxes[0]);
    EXPECT_EQ(1, game.muted);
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
    game.OnPointerDown(0, (int)p.x + 2, (int)p.y + 2);
    game.OnPointerUp(0, (int)p.x - 50, (int)p.y - 50);
    EXPECT_EQ(1, game.optionsOpen);
    Tap(game.logoutButton);
    EXPECT_EQ(0, game.optionsOpen);
    EXPECT_EQ(1, game.logouts);
}

TEST_F(GameStateTest, OrientationPlacesTheTimerBars)
{
    game.OnResize(0, 480);   // ignored
    game.OnResize(480, 800);
    EXPECT_EQ(0, game.landscape);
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
    Run(2.0f);
    game.Deactivate();
    for (const char* name : kImages) {
        CTarrowSurface* s = res->GetSurface(CTarrowString(name), nullptr);
        EXPECT_EQ(2, res->Count(s)) << name;
        res->ReleaseSurface(s);
    }
    EXPECT_EQ(0, game.GetSubStateCount());
}

}
