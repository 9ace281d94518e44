// The lobby menu screen on the shipped packs, under Xvfb with Mesa: the
// layout and its sequences live while the screen is in front, the overlay
// and the dialogs decide where input goes, challenges keep the own one apart
// from a received one and their waits end cleanly, server texts lose their
// font codes, and the settings page's slider reaches the settings store.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "ShippedPlatform.h"
#include "support/TestPictures.h"
#include "support/TestWait.h"
#include "app/TarrowKeyCode.h"
#include "client/VorlPictureDecoder.h"
#include "client/VorlPlayerFilter.h"
#include "client/VorlSettings.h"
#include "client/VorlVolumeSlider.h"
#include "net/VorlPlayerRecord.h"
#include "ui/ActionSequenceList.h"
#include "graphics/TarrowSurface.h"
#include "ui/Button.h"
#include "ui/Expandable.h"
#include "ui/ImageWidget.h"
#include "ui/InfiniteList.h"
#include "ui/Slider.h"
#include "ui/TextWidget.h"
#include "ui/ToggleButton.h"

namespace {

std::string Chars(const CTarrowString& s) { return ShippedChars(s); }

// A game that logs the input it gets.
class InputGame : public TestGameState {
public:
    int OnPointerDown(int, int, int) override { Log("game down"); return 1; }
    int OnKeyDown(int) override { Log("game key"); return 1; }
    int OnChar(int) override { Log("game char"); return 1; }
    void OnLobbyShown() override { Log("game lobby shown"); }
    void OnChallengeAccepted() override { Log("game accepted"); }
};

class MenuState : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(TestDisplay::Start().empty());
        game = new InputGame();
        game->name = "TarrowMenuTest" + std::to_string(getpid());
        game->log = &log;
        app = new ShippedApp();
        app->withMenu = true;
        ASSERT_TRUE(app->Start(game));
        ASSERT_EQ(app->StartOnline(), 1);
        menu = (CVorlMenuState*)app->GetMenuScreen();
        ASSERT_NE(menu, nullptr) << "the lobby pack did not load";
        app->ActivateState(menu);
        ASSERT_NE(menu->GetLobbyRoot(), nullptr) << "menu.xml did not build";
        ASSERT_NE(menu->GetLobbyPanel(), nullptr);
        log.clear();
    }
    void TearDown() override
    {
        ShippedApp::Finish(app);
    }
    CWidget* Find(const char* name) { return menu->GetLobbyRoot()->FindChild(CTarrowString(name), -1); }
    std::string TextIn(const char* box, const char* name)
    {
        CWidget* w = Find(box)->FindChild(CTarrowString(name), -1);
        return w ? Chars(((CTextWidget*)w)->GetText()) : "none";
    }
    // As a tap: a toggle flips before its action runs.
    void Click(const char* name)
    {
        CButton* b = (CButton*)Find(name);
        if (b->IsKindOf(CToggleButton::GetClassType())) b->SetChecked(!b->IsChecked());
        b->GetOnClick()->Call(b);
    }

    ShippedApp* app = nullptr;
    InputGame* game = nullptr;
    CVorlMenuState* menu = nullptr;
    std::vector<std::string> log;
};

TEST_F(MenuState, TheLayoutAndItsSequencesLiveWhileTheScreenIsInFront)
{
    EXPECT_EQ(menu->IsLobbyOpen(), 0);
    EXPECT_FALSE(menu->GetLobbyPanel()->IsVisible());
    ASSERT_NE(menu->GetActionSequences(), nullptr);
    // A second activation keeps the layout.
    CWidget* root = menu->GetLobbyRoot();
    menu->Activate();
    EXPECT_EQ(menu->GetLobbyRoot(), root);
    // Deactivation frees the layout and its sequences; the next activation starts afresh.
    menu->Deactivate();
    EXPECT_EQ(menu->GetLobbyRoot(), nullptr);
    EXPECT_EQ(menu->GetLobbyPanel(), nullptr);
    EXPECT_EQ(menu->GetActionSequences(), nullptr);
    menu->Activate();
    ASSERT_NE(menu->GetLobbyRoot(), nullptr);
    EXPECT_NE(menu->GetActionSequences(), nullptr);
    EXPECT_EQ(CVorlMenuState::GetActionCount(), (int)CVorlMenuState::ACTIONS);
}

TEST_F(MenuState, TheOverlayAndTheDialogsDecideWhereInputGoes)
{
    menu->OnPointerDown(0, 400, 300);
    menu->OnChar('a');
    EXPECT_EQ(log, (std::vector<std::string>{ "game down", "game char" }));
    log.clear();
    // The emblem opens the panel: the game gets nothing more.
    Click("vorl_emblem");
    EXPECT_EQ(menu->IsLobbyOpen(), 1);
    EXPECT_TRUE(menu->GetLobbyPanel()->IsVisible());
    menu->OnPointerDown(0, 400, 300);
    menu->OnChar('a');
    EXPECT_EQ(log, (std::vector<std::string>{ "game lobby shown" }));
    log.clear();
    // Back (Escape on the desktop) closes it.
    menu->OnKeyDown((int)TE_KeyCodeToKeysym(TARROW_KEY_ESCAPE));
    EXPECT_EQ(menu->IsLobbyOpen(), 0);
    // A dialog holds the game's input even with the overlay closed.
    menu->ShowDialog(CTarrowString("Game"), CTarrowString("Player offline"), CTarrowString("OK"));
    EXPECT_EQ(menu->IsDialogShown(), 1);
    menu->OnPointerDown(0, 400, 300);
    menu->OnKeyDown('a');
    EXPECT_EQ(TextIn("dialog_box", "button_head"), "OK");
    Click("dialog_button_ok");
    EXPECT_EQ(menu->IsDialogShown(), 0);
    menu->OnPointerDown(0, 400, 300);
    EXPECT_EQ(log, (std::vector<std::string>{ "game lobby hidden", "game down" }));
}

// A received challenge keeps its dialog until it is answered or withdrawn, with
// no time-out: during a match it does not hold the game's input, outside one it
// does, and its buttons (live with the overlay closed) or a withdrawal give the
// input back.
TEST_F(MenuState, AReceivedChallengeWaitsForItsAnswerWithoutHoldingAMatch)
{
    menu->OnChallengeReceived(12, CTarrowString("$COLOR=0xFFFF0000Mallory"), CTarrowString());
    EXPECT_TRUE(Find("confirm_box")->IsVisible());
    EXPECT_EQ(TextIn("confirm_box", "dialog_text"), "You have received a challenge from Mallory");
    EXPECT_EQ(menu->IsDialogShown(), 1);
    app->gameLinkUp = 1;
    EXPECT_EQ(menu->IsDialogShown(), 0);
    menu->OnPointerDown(0, 400, 300);
    EXPECT_EQ(log, (std::vector<std::string>{ "game down" }));
    app->gameLinkUp = 0;
    // Unanswered for ten minutes: still there, nothing answered on the player's behalf.
    for (int i = 0; i < 600; i++) menu->Update(1.0f);
    EXPECT_TRUE(Find("confirm_box")->IsVisible());
    EXPECT_EQ(menu->GetChallenges().HasReceived(), 1);
    menu->OnPointerDown(0, 400, 300);
    EXPECT_EQ(log, (std::vector<std::string>{ "game down" }));
    // Its button answers it, with the overlay closed; the game has its input again.
    EXPECT_EQ(menu->IsLobbyOpen(), 0);
    Click("confirm_reject_button");
    EXPECT_FALSE(Find("confirm_box")->IsVisible());
    EXPECT_EQ(menu->GetChallenges().HasReceived(), 0);
    menu->OnPointerDown(0, 400, 300);
    EXPECT_EQ(log, (std::vector<std::string>{ "game down", "game down" }));
    // A challenge withdrawn by its challenger closes the dialog and is forgotten.
    menu->OnChallengeReceived(13, CTarrowString("Trent"), CTarrowString());
    EXPECT_EQ(menu->IsDialogShown(), 1);
    menu->OnChallengeAnswer(13, CTarrowString("Trent"), CTarrowString(), 1);
    EXPECT_FALSE(Find("confirm_box")->IsVisible());
    EXPECT_EQ(menu->GetChallenges().HasReceived(), 0);
    EXPECT_EQ(menu->IsDialogShown(), 0);
}

TEST_F(MenuState, WaitsEndWithTheirButtonAndKeepTheOwnChallengeApart)
{
    CVorlNetworkSession* session = app->GetSession();
    ASSERT_NE(session, nullptr);
    // A quick match: the wait dialog, then Cancel; the time-out stops with it.
    Click("quick_match");
    EXPECT_TRUE(Find("dialog_box")->IsVisible());
    EXPECT_EQ(TextIn("dialog_box", "dialog_head"), "Quick Match");
    EXPECT_EQ(TextIn("dialog_box", "dialog_text"), "Waiting for opponents...");
    EXPECT_EQ(menu->GetChallenges().GetWait(), (int)CVorlChallengeBook::WAIT_QUICK_MATCH);
    Click("dialog_button_ok");
    EXPECT_FALSE(Find("dialog_box")->IsVisible());
    EXPECT_EQ(menu->GetChallenges().GetWait(), (int)CVorlChallengeBook::WAIT_NONE);
    // A dialog shown later is not closed by an old time-out.
    menu->ShowDialog(CTarrowString("Game"), CTarrowString("Player offline"), CTarrowString("OK"));
    for (int i = 0; i < 40; i++) menu->Update(1.0f);
    EXPECT_TRUE(Find("dialog_box")->IsVisible());
    menu->HideDialogs();
    // The own challenge and a received one are both kept.
    menu->GetChallenges().StartChallenge(session->GetOwnPlayerId());
    menu->OnChallengeReceived(44, CTarrowString("Bob"), CTarrowString());
    EXPECT_EQ(menu->GetChallenges().HasOwnChallenge(), 1);
    EXPECT_EQ(menu->GetChallenges().GetReceivedId(), 44);
    Click("confirm_reject_button");
    EXPECT_FALSE(Find("confirm_box")->IsVisible());
    EXPECT_EQ(menu->GetChallenges().HasOwnChallenge(), 1);
    // Answers for other players name them without font codes.
    menu->OnChallengeAnswer(session->GetOwnPlayerId() + 1, CTarrowString("Eve$COLOR=0x00000000"), CTarrowString(), 0);
    EXPECT_EQ(TextIn("dialog_box", "dialog_text"), "Player Eve rejected the challenge");
    menu->OnFindOpponentReply(0, 60, -1);
    EXPECT_EQ(TextIn("dialog_box", "dialog_text"), "You have already game running");
}

// A wait that leads to a match ends with it: its time-out never runs out
// during the match, so nothing is cancelled or withdrawn then and a dialog
// shown in the match stays.
TEST_F(MenuState, AWaitEndsWhenItsMatchStarts)
{
    CVorlNetworkSession* session = app->GetSession();
    ASSERT_NE(session, nullptr);
    struct { const char* name; bool challenge; const char* head; } cases[] = {
        { "quick match", false, "Quick Match" },
        { "challenge", true, "Challenge!" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        menu->GetSelection().Clear();
        int dropped = -1;
        if (c.challenge) {
            ASSERT_EQ(1, menu->GetSelection().Select(0, session->GetOwnPlayerId() + 5, 2, &dropped));
        }
        menu->StartGame();
        EXPECT_EQ(TextIn("dialog_box", "dialog_head"), c.head);
        EXPECT_NE(menu->GetChallenges().GetWait(), (int)CVorlChallengeBook::WAIT_NONE);
        menu->Update(5.0f);
        // The server's game message: the match begins.
        app->OnGameReady(session, session->GetOwnPlayerId(), 0);
        EXPECT_FALSE(Find("dialog_box")->IsVisible());
        EXPECT_EQ(menu->GetChallenges().GetWait(), (int)CVorlChallengeBook::WAIT_NONE);
        EXPECT_EQ(menu->GetChallenges().HasOwnChallenge(), 0);
        // A message during the match outlives the time-out the wait had.
        menu->OnChallengeAnswer(session->GetOwnPlayerId() + 1, CTarrowString(), CTarrowString(), 3);
        for (int i = 0; i < 61; i++) menu->Update(1.0f);
        EXPECT_TRUE(Find("dialog_box")->IsVisible());
        EXPECT_EQ(TextIn("dialog_box", "dialog_text"), "Player offline");
        menu->HideDialogs();
    }
}

TEST_F(MenuState, VolumeSliderReachesTheSettingsStore)
{
    CSlider* slider = (CSlider*)Find("sound_volume");
    ASSERT_NE(slider, nullptr);
    slider->SetValue(37.0f);
    EXPECT_EQ(app->GetSoundVolume(), CVorlVolumeSlider::FromSlider(37.0f));
    EXPECT_EQ(app->GetSettings()->GetInt(CTarrowString("__Vorl_Sounds_Volume"), 1), -6300);
    CSlider* music = (CSlider*)Find("music_volume");
    music->SetValue(100.0f);
    EXPECT_EQ(app->GetSettings()->GetInt(CTarrowString("__Vorl_Music_Volume"), 1), 0);
    // Muting both switches checks the mute-all switch and disables the sliders.
    CToggleButton* sounds = (CToggleButton*)Find("sound_toggle");
    CToggleButton* musicToggle = (CToggleButton*)Find("music_toggle");
    sounds->SetChecked(0);
    sounds->GetOnClick()->Call(sounds);
    musicToggle->SetChecked(0);
    musicToggle->GetOnClick()->Call(musicToggle);
    EXPECT_EQ(((CToggleButton*)Find("setting_mute"))->IsChecked(), 1);
    EXPECT_FALSE(slider->IsEnabled());
    EXPECT_FALSE(music->IsEnabled());
}

TEST_F(MenuState, TheSettingsPageShowsTheStoredSettingsWhenTheLayoutIsBuilt)
{
    app->SetSoundVolume(-8500);
    app->SetMusicVolume(-3000);
    app->SetSoundsMuted(1);
    app->SetMusicMuted(0);
    app->SetVibrationsEnabled(0);
    menu->Deactivate();
    menu->Activate();
    ASSERT_NE(menu->GetLobbyRoot(), nullptr);
    EXPECT_FLOAT_EQ(((CSlider*)Find("sound_volume"))->GetValue(), 15.0f);
    EXPECT_FLOAT_EQ(((CSlider*)Find("music_volume"))->GetValue(), 70.0f);
    EXPECT_EQ(((CToggleButton*)Find("sound_toggle"))->IsChecked(), 0);
    EXPECT_EQ(((CToggleButton*)Find("music_toggle"))->IsChecked(), 1);
    EXPECT_EQ(((CToggleButton*)Find("setting_mute"))->IsChecked(), 0);
    EXPECT_EQ(((CToggleButton*)Find("vibration_toggle"))->IsChecked(), 0);
    EXPECT_FALSE(Find("sound_volume")->IsEnabled());
    EXPECT_TRUE(Find("music_volume")->IsEnabled());
    // Showing them stored nothing new.
    EXPECT_EQ(app->GetSoundVolume(), -8500);
    EXPECT_EQ(app->GetMusicVolume(), -3000);
}

}  // namespace

namespace {

// The lobby open with a list of `count` players, ids 100 on, their items made.
class AvatarMenu : public MenuState {
protected:
    void SetUp() override
    {
        MenuState::SetUp();
        ASSERT_NE(app->GetSession(), nullptr);
        decoder = app->GetPictureDecoder();
        ASSERT_NE(decoder, nullptr);
        menu->SetLobbyOpen(1);
        menu->Update(0.0f);
        CVorlMenuState::OnPlayersQueryReply(menu, 0, -1, 3, nullptr, nullptr, 0);
        for (int i = 0; i < 90; i++) menu->Update(1.0f / 60.0f);
        for (int i = 0; i < 3; i++) Record(i);
        ASSERT_NE(AvatarOf(2), nullptr);
    }
    // The record of the item at index (player 100 + index): its avatar waits for a picture.
    void Record(int index)
    {
        CVorlPlayerRecord r;
        r.id = 100 + index;
        r.name = CTarrowString("Player");
        CVorlMenuState::OnPlayersQueryReply(menu, 0, index, 3, &r, nullptr, 0);
    }
    CImageWidget* AvatarOf(int index)
    {
        CWidget* item = Find("players_list")->FindChild(CTarrowString(std::to_string(index).c_str()), 1);
        return item ? (CImageWidget*)item->FindChild(CTarrowString("player_avatar"), -1) : nullptr;
    }
    // The server sends a picture for the player of an item: the frames go on
    // until the decoder has given back all it had for the screen.
    void Deliver(int index, const std::string& bytes)
    {
        Record(index);
        CVorlMenuState::OnPlayersQueryReply(menu, 0, 100 + index, 0, nullptr, bytes.data(), (int)bytes.size());
        Settle();
    }
    // The picture for each of the three players, as one reply brings them.
    void SendToAll(const std::string& bytes)
    {
        for (int i = 0; i < 3; i++)
            CVorlMenuState::OnPlayersQueryReply(menu, 0, 100 + i, 0, nullptr, bytes.data(), (int)bytes.size());
    }
    void Settle()
    {
        EXPECT_TRUE(TestWait::Until([&] { return menu->GetAvatarPictures().GetCount() == 0; }, [&] { menu->Update(0.0f); }));
    }
    bool Registered(int id)
    {
        const std::string name = "player_avatar_icon_" + std::to_string(id) + ".jpg";
        return app->GetIndex(VORL_INDEX_SURFACES).FindValue(CTarrowHashString(CTarrowString(name.c_str()))) != nullptr;
    }

    CVorlPictureDecoder* decoder = nullptr;
};

TEST_F(AvatarMenu, AvatarsFromTheServerReplaceThePictureOnlyWhenTheyDecode)
{
    CImageWidget* avatar = AvatarOf(0);
    CTarrowSurface* before = avatar->GetSurface();
    Deliver(0, "not an image");
    EXPECT_EQ(avatar->GetSurface(), before);
    EXPECT_FALSE(Registered(100));
    // 48 x 48.
    const std::string png = ShippedEntry("vorllobby_480.tpk", "vorl-lobby-knob.png");
    ASSERT_FALSE(png.empty());
    Deliver(0, png);
    ASSERT_NE(avatar->GetSurface(), before);
    EXPECT_GT(avatar->GetSurface()->GetWidth(), 0);
    CTarrowSurface* registered = app->FindSurface(CTarrowString("player_avatar_icon_100.jpg"), nullptr);
    EXPECT_EQ(registered, avatar->GetSurface());
    app->ReleaseSurface(registered);
    // A second picture of the same player replaces the first.
    Deliver(0, png);
    EXPECT_NE(avatar->GetSurface(), registered);
}

TEST_F(AvatarMenu, AvatarsThatAreNotPngOrJpegOrTooLargeAreLeftOut)
{
    CImageWidget* avatar = AvatarOf(1);
    CTarrowSurface* before = avatar->GetSurface();
    const std::string png = TestPictureEncoded("png", 8, 4), jpeg = TestPictureEncoded("jpeg", 8, 4);
    ASSERT_FALSE(png.empty() || jpeg.empty());
    const std::string hostile[] = { TestPictureSvg(12000, 12000), TestPictureGif(), TestPictureEncoded("bmp", 8, 4),
                                    TestPictureResized(png, 12000, 12000), TestPictureResized(jpeg, 12000, 12000),
                                    TestPictureProgressive(101),
                                    TestPictureCutJpeg(TestPictureNoise("jpeg", 64, 64)) };
    for (const std::string& bytes : hostile) {
        Deliver(1, bytes);
        EXPECT_EQ(avatar->GetSurface(), before);
        EXPECT_EQ(app->FindSurface(CTarrowString("player_avatar_icon_101.jpg"), nullptr), nullptr);
    }
    // The list goes on: a good JPEG still becomes the avatar.
    Deliver(1, jpeg);
    ASSERT_NE(avatar->GetSurface(), before);
    EXPECT_EQ(avatar->GetSurface()->GetWidth(), 8);
    app->ReleaseSurface(app->FindSurface(CTarrowString("player_avatar_icon_101.jpg"), nullptr));
}

// Other players' avatars are decoded off the main thread, each no larger than
// its widget draws it, and shown by the screen's update; once their items are
// gone they are freed with their names, so the resource manager holds none of them.
TEST_F(AvatarMenu, OtherPlayersAvatarsAreHeldAtTheirDrawnSizeOffTheMainThread)
{
    CTarrowSurface* before = AvatarOf(0)->GetSurface();
    const std::string big = TestPictureEncoded("png", 2048, 2048);
    SendToAll(big);
    // a picture for a player no item waits for is not even queued
    CVorlMenuState::OnPlayersQueryReply(menu, 0, 999, 0, nullptr, big.data(), (int)big.size());
    EXPECT_EQ(menu->GetAvatarPictures().GetCount(), 3);
    // nothing was decoded in the callbacks: only the screen's update shows them
    EXPECT_EQ(AvatarOf(0)->GetSurface(), before);
    Settle();
    for (int i = 0; i < 3; i++) {
        CImageWidget* avatar = AvatarOf(i);
        CTarrowSurface* s = avatar->GetSurface();
        ASSERT_NE(s, before);
        const CTarrowRect* rect = avatar->GetRect();
        EXPECT_LE(s->GetWidth(), rect->right - rect->left);
        EXPECT_LE(s->GetHeight(), rect->bottom - rect->top);
        EXPECT_GT(s->GetWidth(), 8);
    }
    EXPECT_TRUE(Registered(100));
    // A new query empties the list: the avatars and their names go.
    CVorlMenuState::OnPlayersQueryReply(menu, 0, -1, 0, nullptr, nullptr, 0);
    menu->NewQuery();
    for (int i = 0; i < 90; i++) menu->Update(1.0f / 60.0f);
    for (int id = 100; id < 103; id++) EXPECT_FALSE(Registered(id)) << id;
}

// An avatar whose item leaves the list while its picture is decoded is dropped
// when the picture comes back, the others are shown; a new query drops what
// is still queued or under way.
TEST_F(AvatarMenu, AvatarsOfItemsThatLeftAreDropped)
{
    const std::string big = TestPictureEncoded("png", 2048, 2048);
    SendToAll(big);
    CWidget* gone = Find("players_list")->FindChild(CTarrowString("0"), 1);
    ASSERT_NE(gone, nullptr);
    menu->UnloadPlayer(gone);
    Settle();
    EXPECT_FALSE(Registered(100));
    EXPECT_TRUE(Registered(101));
    EXPECT_TRUE(Registered(102));
    for (int i = 0; i < 3; i++) Record(i);
    SendToAll(big);
    menu->NewQuery();
    EXPECT_EQ(menu->GetAvatarPictures().GetCount(), 0);
    CVorlMenuState::OnPlayersQueryReply(menu, 0, -1, 0, nullptr, nullptr, 0);
    for (int i = 0; i < 90; i++) menu->Update(1.0f / 60.0f);
    EXPECT_TRUE(TestWait::Until([&] { return decoder->IsIdle() == 1; }, [&] { menu->Update(0.0f); }));
    for (int id = 100; id < 103; id++) EXPECT_FALSE(Registered(id)) << id;
}

// An item that a reply fills with another player no longer waits for the
// player it showed before: that player's picture is not taken for it, also
// once the item has gone.
TEST_F(AvatarMenu, AnItemRefilledWithAnotherPlayerWaitsOnlyForTheNewOne)
{
    CVorlPlayerRecord other;
    other.id = 500;
    other.name = CTarrowString("Other");
    CVorlMenuState::OnPlayersQueryReply(menu, 0, 0, 3, &other, nullptr, 0);
    const std::string png = TestPictureEncoded("png", 8, 4);
    ASSERT_FALSE(png.empty());
    CVorlMenuState::OnPlayersQueryReply(menu, 0, 100, 0, nullptr, png.data(), (int)png.size());
    EXPECT_EQ(menu->GetAvatarPictures().GetCount(), 0) << "the player before was still waited for";
    CWidget* item = Find("players_list")->FindChild(CTarrowString("0"), 1);
    ASSERT_NE(item, nullptr);
    menu->UnloadPlayer(item);
    CVorlMenuState::OnPlayersQueryReply(menu, 0, 100, 0, nullptr, png.data(), (int)png.size());
    EXPECT_EQ(menu->GetAvatarPictures().GetCount(), 0);
    Settle();
    EXPECT_FALSE(Registered(100));
}

TEST_F(MenuState, FiltersTitleTheListAndTheLobbyQueriesAtMostEveryFiveSeconds)
{
    CToggleButton* toggles[4] = { (CToggleButton*)Find("global"), (CToggleButton*)Find("local"),
                                  (CToggleButton*)Find("buddies"), (CToggleButton*)Find("rivals") };
    // Opening the lobby shows the buddies, titled "Buddy".
    Click("vorl_emblem");
    EXPECT_EQ(TextIn("loading_player_list", "loading_title"), "Buddy");
    EXPECT_EQ(TextIn("loading_player_list", "loading_text"), "Waiting for results...");
    EXPECT_TRUE(Find("loading_player_list")->IsVisible());
    EXPECT_EQ(toggles[2]->IsChecked(), 1);
    EXPECT_GT(menu->GetRequeryLock(), 4.9f);
    // Typed search text goes with the query; switching filters clears it and retitles.
    ((CTextWidget*)Find("search_text"))->SetText(CTarrowString("ann"));
    Click("search_button");
    EXPECT_EQ(Chars(menu->GetSearchText()), "ann");
    struct Row { const char* button; const char* title; int filter; int checked; };
    const Row rows[] = { { "global", "Global", 0, 0 }, { "local", "Local", 1, 1 },
                         { "rivals", "Rivals", 4, 3 }, { "buddies", "Buddies", 24, 2 } };
    for (const Row& r : rows) {
        Click(r.button);
        EXPECT_EQ(TextIn("loading_player_list", "loading_title"), r.title);
        EXPECT_EQ(CVorlPlayerFilter::Get(), r.filter);
        for (int i = 0; i < 4; i++) EXPECT_EQ(toggles[i]->IsChecked(), i == r.checked ? 1 : 0) << r.button;
        EXPECT_EQ(Chars(menu->GetSearchText()), "");
        EXPECT_EQ(Chars(((CTextWidget*)Find("search_text"))->GetDisplayText()), "Search...");
    }
    // Tapping the active filter again keeps the search and queries again.
    ((CTextWidget*)Find("search_text"))->SetText(CTarrowString("bo"));
    Click("buddies");
    EXPECT_EQ(Chars(menu->GetSearchText()), "bo");
    EXPECT_EQ(toggles[2]->IsChecked(), 1);
    // Within 5 s a second opening does not query again; after them it does.
    Find("loading_player_list")->SetVisible(0);
    Click("vorl_emblem");
    Click("vorl_emblem");
    EXPECT_FALSE(Find("loading_player_list")->IsVisible());
    for (int i = 0; i < 6; i++) menu->Update(1.0f);
    Click("vorl_emblem");
    Click("vorl_emblem");
    EXPECT_TRUE(Find("loading_player_list")->IsVisible());
}

}  // namespace

namespace {

// The list's rows settle: the item's grow and the list's scroll run out.
void Settle(CVorlMenuState* menu)
{
    for (int i = 0; i < 90; i++) menu->Update(1.0f / 60.0f);
}

TEST_F(MenuState, ACountThatComesBeforeTheNextUpdateSizesTheList)
{
    menu->SetLobbyOpen(1);
    menu->Update(0.0f);
    CInfiniteList* list = (CInfiniteList*)Find("players_list");
    // The count of the query before: the list offers its items.
    CVorlMenuState::OnPlayersQueryReply(menu, 0, -1, 3, nullptr, nullptr, 0);
    Settle(menu);
    EXPECT_EQ(list->GetMaxIndex(), 2);
    // A new query whose count arrives in the same frame, before the screen's update.
    Click("global");
    CVorlMenuState::OnPlayersQueryReply(menu, 0, -1, 14, nullptr, nullptr, 0);
    menu->Update(1.0f / 60.0f);
    EXPECT_EQ(list->GetMinIndex(), 0);
    EXPECT_EQ(list->GetMaxIndex(), 13);
    Settle(menu);
    EXPECT_NE(list->FindChild(CTarrowString("13"), -1), nullptr);
}

TEST_F(MenuState, AnItemOpenedAtTheEdgeOfTheListIsScrolledIntoView)
{
    menu->SetLobbyOpen(1);   // its new query empties the list at the next update
    menu->Update(0.0f);
    CInfiniteList* list = (CInfiniteList*)Find("players_list");
    list->SetMinIndex(0);
    list->SetMaxIndex(19);
    Settle(menu);
    const int view = list->GetRect()->bottom - list->GetRect()->top;
    auto item = [&](int index) {
        return (CExpandable*)list->FindChild(CTarrowString(std::to_string(index).c_str()), -1);
    };
    // Positions in the view: the list scrolls an item opened past the bottom
    // so that its bottom lies the bottom border beyond the view's edge, and
    // one above the top so that the top border shows above it.
    auto top = [&](int index) { return item(index)->GetRect()->top - list->GetScrollY(); };
    auto bottom = [&](int index) { return item(index)->GetRect()->bottom - list->GetScrollY(); };
    // The last item that starts in view opens past the bottom edge: the list follows it down.
    int last = 0;
    while (item(last + 1) && item(last + 1)->GetRect()->top < view) last++;
    ASSERT_GT(last, 1);
    ASSERT_NE(item(last), nullptr);
    CWidget* tap = item(last)->FindChild(CTarrowString("item_button"), -1);
    menu->ExpandPlayer(tap, 0);
    Settle(menu);
    EXPECT_EQ(item(last)->GetState(), 1);
    EXPECT_GT(list->GetScrollY(), 0);
    EXPECT_EQ(bottom(last), view + list->GetBorder(3));
    // Its details: it grows again and the list follows again.
    menu->ExpandPlayer(item(last)->FindChild(CTarrowString("arrow"), -1), 1);
    Settle(menu);
    EXPECT_EQ(item(last)->GetState(), 2);
    EXPECT_EQ(bottom(last), view + list->GetBorder(3));
    // The first item, now above the view: the list goes back up to it; the other one closes.
    menu->ExpandPlayer(item(0)->FindChild(CTarrowString("item_button"), -1), 0);
    Settle(menu);
    EXPECT_EQ(item(last)->GetState(), 0);
    EXPECT_EQ(item(0)->GetState(), 1);
    EXPECT_EQ(top(0), list->GetBorder(1));
    // One further down while the first is open: closing the first moves it up by what the first gives back.
    menu->ExpandPlayer(item(last + 1)->FindChild(CTarrowString("item_button"), -1), 0);
    Settle(menu);
    EXPECT_EQ(item(0)->GetState(), 0);
    EXPECT_EQ(bottom(last + 1), view + list->GetBorder(3));
}

TEST_F(MenuState, PlayerItemsOpenCloseShowTheirDetailsAndTheHighlight)
{
    CWidget* tap = Find("players_list")->FindChild(CTarrowString("item_button"), -1);
    ASSERT_NE(tap, nullptr);
    CExpandable* item = (CExpandable*)tap->FindAncestorOfType(CExpandable::GetClassType());
    ASSERT_NE(item, nullptr);
    CToggleButton* arrow = (CToggleButton*)item->FindChild(CTarrowString("arrow"), -1);
    arrow->SetChecked(1);
    struct Row { bool details; int state; };
    const Row rows[] = { { false, 1 }, { true, 2 }, { true, 1 }, { false, 0 }, { true, 1 }, { false, 0 } };
    for (const Row& r : rows) {
        menu->ExpandPlayer(r.details ? (CWidget*)arrow : tap, r.details ? 1 : 0);
        EXPECT_EQ(item->GetState(), r.state);
    }
    EXPECT_EQ(arrow->IsChecked(), 0);   // a plain tap unchecks the arrow
    // The highlight lies over the widget tapped, 1.2 times its size.
    CWidget* avatarButton = item->FindChild(CTarrowString("avatar_button"), -1);
    ((CButton*)avatarButton)->GetOnClick()->Call(avatarButton);
    const CTarrowRect r = *avatarButton->GetRect();
    const CTarrowRect h = *Find("highlight")->GetRect();
    EXPECT_TRUE(Find("highlight")->IsVisible());
    EXPECT_EQ(h.right - h.left, (r.right - r.left) * 12 / 20 * 2);
    EXPECT_EQ((h.left + h.right) / 2, (r.left + r.right) / 2);
}

}  // namespace
