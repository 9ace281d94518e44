/*
 * Runs a two-player rock-paper-scissors match as a list of pages and answers the platform's events
 * for it. Init or InitWith binds settings, resources and drawing target; Activate then loads
 * images, texts, sounds and pages, and Deactivate frees them. In between, Update ticks the pages
 * from the front and Draw paints the front one with its surroundings. Match and connection events
 * rearrange the same list. A null menu pointer marks the unloaded state, which Update, Draw and
 * the input methods test for.
 */
#include "game/GameState.h"

#include <stdio.h>

#include <new>

#include "client/VorlAchievementStation.h"
#include "client/VorlApplication.h"
#include "client/VorlSettings.h"
#include "core/TarrowDateTime.h"
#include "core/TarrowSleep.h"
#include "game/BGVorl.h"
#include "game/GameSubStates.h"
#include "graphics/TarrowGraphicsContext.h"
#include "net/VorlPlayer.h"
#include "TarrowSound/ITarrowSoundSource.h"
#include "ui/IWidgetDevice.h"
#include "ui/IWidgetResources.h"

#ifndef TARROW_GAME_KEY
#define TARROW_GAME_KEY "0000000000000000000000000000000"
#endif

static const uint32_t kWhite = 0xFFFFFFFFu;

// Each element and page pointer starts null because Deactivate deletes whatever is non-null, and
// the destructor calls it even if Activate never ran.
CGameState::CGameState()
    : settings(nullptr), device(nullptr), landscape(0), ownMove(MOVE_NONE), opponentMove(MOVE_NONE), roundResult(0),
      menu(nullptr), getReady(nullptr), choose(nullptr), showdown(nullptr), winner(nullptr), background(nullptr),
      menuBackground(nullptr), board(nullptr), playerBars{ nullptr, nullptr }, menuButton(nullptr),
      closeButton(nullptr), timerBacks{ nullptr, nullptr }, timerBars{ nullptr, nullptr },
      playerNames{ nullptr, nullptr }, pressed(nullptr), font(nullptr), optionsOpen(0), optionsMenu(nullptr),
      optionsTitle(nullptr), optionsClose(nullptr), tickBoxes{ nullptr, nullptr }, ticks{ nullptr, nullptr },
      tickTexts{ nullptr, nullptr }, logoutButton(nullptr), logoutText(nullptr), buttonSound(nullptr),
      optionSound(nullptr), giveUpOpen(0), dialog(nullptr), dialogText(nullptr), confirmButton(nullptr),
      dialogClose(nullptr), failedLoad(nullptr), opponentLeft(0), hasOpponent(0), opponentId(0), packsAdded(0),
      sleepWhenIdle(1), platform(nullptr)
{
    // Set before InitWith hands the link's address to the statistics. The link points back here,
    // so the game state must stay at one address from then on.
    achievementLink.game = this;
}

CGameState::~CGameState()
{
    // This releases sounds and the font through view.resources, so the resource manager must still
    // exist at this point.
    Deactivate();
}

CTarrowString CGameState::GetGameKey()
{
    return CTarrowString(TARROW_GAME_KEY);
}

int CGameState::DeclareSettingsKeys(CVorlSettings* store)
{
    return CGameStatistics::DeclareKeys(store);
}

// Fills out with pack names up to a null; required is 1 when all of them are needed and 0 when one
// is enough. The 320x480 test is exact, so 480x320 takes the last branch, as 480x800 does, while
// 240x320 and 320x240 both take the middle one.
void CGameState::GetPacksForScreen(int w, int h, const char* out[4], int* required)
{
    out[0] = out[1] = out[2] = out[3] = nullptr;
    const int shorter = w < h ? w : h;
    if (w == 320 && h == 480) {
        out[0] = "data5_android320x480_1.tpk";
        out[1] = "data5_android320x480_2.tpk";
        *required = 1;
    } else if (shorter == 240) {
        out[0] = "data5.tpk";   // else data4.tpk
        out[1] = "data4.tpk";
        *required = 0;
    } else {
        out[0] = "data1.tpk";
        out[1] = "data3.tpk";
        out[2] = "data4.tpk";
        *required = 1;
    }
}

TarrowResult CGameState::Init(CVorlApplication* application)
{
    platform = application;
    if (!application) return 0;
    view.application = application;
    if (!application->GetAchievementStation()) return 0;
    CVorlResourceManager* resources = application;
    TarrowResult r = InitWith(application->GetSettings(), application->GetDevice(), resources,
                              application->GetDrawingTarget());
    if (r != 1) return r;
    const char* packs[4];
    int required = 0;
    ITarrowGraphicsContext* target = view.target;
    GetPacksForScreen(target ? target->GetWidth() : 0, target ? target->GetHeight() : 0, packs, &required);
    if (!required) {
        // One of them: the first that can be added.
        int added = 0;
        for (int i = 0; packs[i] && !added; i++) added = application->AddMediaPack(CTarrowString(packs[i]));
        return added ? 1 : 0;
    }
    for (int i = 0; packs[i]; i++)
        if (!application->AddMediaPack(CTarrowString(packs[i]))) return 0;
    return 1;
}

TarrowResult CGameState::InitWith(CVorlSettings* store, IWidgetDevice* gameDevice, IWidgetResources* resources,
                                  ITarrowGraphicsContext* target)
{
    settings = store;
    device = gameDevice;
    view.resources = resources;
    view.target = target;
    if (target) view.area.Update(target->GetWidth(), target->GetHeight());
    return statistics.Register(settings, &achievementLink) == 1 ? 1 : 0;
}

// Keeps the pointer, not the text, for Activate's message, so names must outlive the call; the
// callers pass literals.
int CGameState::LoadFailed(const char* name, int result)
{
    failedLoad = name;
    return result;
}

// The new element is stored in the member before its image loads, so after a failed load
// DeleteElements still finds and frees it. With nothrow, lack of memory becomes a result code
// instead of an exception.
int CGameState::LoadElement(CUIElement** element, const char* image)
{
    *element = new (std::nothrow) CUIElement();
    if (!*element) return LoadFailed(image, TARROW_ERR_MEMORY);
    if ((*element)->Load(&view, CTarrowString(image), 1, 1) != 1) return LoadFailed(image, TARROW_ERR_NOT_FOUND);
    return 1;
}

int CGameState::LoadText(CUIText** text, const char* value, const char* fontName)
{
    *text = new (std::nothrow) CUIText();
    if (!*text) return LoadFailed(fontName, TARROW_ERR_MEMORY);
    if ((*text)->Load(&view, CTarrowString(fontName), CTarrowString(value), kWhite) != 1)
        return LoadFailed(fontName, TARROW_ERR_NOT_FOUND);
    return 1;
}

// Load overwrites the pointers without freeing what they held, so a second Activate needs a
// Deactivate in between. Any result other than 1 is a failure, including the 0 for a missing
// data2.tpk.
int CGameState::Activate()
{
    failedLoad = nullptr;
    const int r = Load();
    if (r == 1) return 1;
    // A half-made screen is never left for Update, Draw or input to reach.
    Deactivate();
    fprintf(stderr, "The game could not be started: \"%s\" could not be loaded (%d).\n",
            failedLoad ? failedLoad : "?", r);
    return r;
}

int CGameState::Load()
{
    opponentLeft = 0;
    // The pack stays added for the life of the game state.
    if (!packsAdded && platform) {
        if (!platform->AddMediaPack(CTarrowString("data2.tpk"))) return LoadFailed("data2.tpk", 0);
        packsAdded = 1;
    }
    for (int i = 0; i < 2; i++) emitters[i].Load(&view, CTarrowString("sprite-vorl.png"), 32, 1);
    int r;
// Leaves Load at the first result other than 1; it uses the local r declared above.
#define LOAD(call) \
    if ((r = (call)) != 1) return r
    LOAD(LoadElement(&background, "background-vertical.jpg"));
    LOAD(LoadElement(&menuBackground, "glow-background.jpg"));
    LOAD(LoadElement(&board, "board.png"));
    LOAD(LoadElement(&playerBars[0], "playerbar-v-top.png"));
    LOAD(LoadElement(&playerBars[1], "playerbar-v-bottom.png"));
    LOAD(LoadElement(&menuButton, "button-menu.png"));
    LOAD(LoadElement(&closeButton, "button-close.png"));
    for (int i = 0; i < 2; i++) {
        LOAD(LoadElement(&timerBacks[i], "timerbar-back.png"));
        LOAD(LoadElement(&timerBars[i], "timerbar.png"));
    }
    LOAD(LoadText(&playerNames[0], "player 1"));
    LOAD(LoadText(&playerNames[1], "player 2"));
    background->SetOpaque(1);
    menuBackground->SetOpaque(1);
    LOAD(LoadElement(&optionsMenu, "menu-options.png"));
    LOAD(LoadText(&optionsTitle, "Options"));
    LOAD(LoadElement(&optionsClose, "button-round-close.png"));
    for (int i = 0; i < 2; i++) LOAD(LoadElement(&tickBoxes[i], "menu-tickbox.png"));
    for (int i = 0; i < 2; i++) LOAD(LoadElement(&ticks[i], "icon-ok.png"));
    LOAD(LoadText(&tickTexts[0], "Sounds"));
    LOAD(LoadText(&tickTexts[1], "Vibrations"));
    LOAD(LoadElement(&logoutButton, "button-exit-game.png"));
    LOAD(LoadText(&logoutText, "Logout"));
    if (view.resources) {
        buttonSound = view.resources->GetSound(CTarrowString("button.wav"));
        optionSound = view.resources->GetSound(CTarrowString("menu-select-option.wav"));
    }
    LOAD(LoadElement(&dialog, "window-notice.png"));
    LOAD(LoadText(&dialogText, "Give up and exit?"));
    LOAD(LoadElement(&confirmButton, "button-confirm.png"));
    LOAD(LoadElement(&dialogClose, "button-close.png"));
    if (view.resources) font = view.resources->GetFont(CTarrowString(MAIN_FONT));
    ticks[0]->SetVisible(!AreSoundsMuted());
    ticks[1]->SetVisible(AreVibrationsEnabled());

    menu = new (std::nothrow) CMenu();
    getReady = new (std::nothrow) CGetReady();
    choose = new (std::nothrow) CChoose();
    showdown = new (std::nothrow) CShowdown();
    winner = new (std::nothrow) CWinner();
    // All five are created before any is loaded, so after a failure Deactivate also meets pages
    // whose Load never ran. Each page's Unload has to accept that.
    CSubState* pages[5] = { menu, getReady, choose, showdown, winner };
    for (CSubState* page : pages) {
        if (!page) return LoadFailed("a page", TARROW_ERR_MEMORY);
        LOAD(page->Load(this));
    }
#undef LOAD
    subStates.RemoveAll();
    PushSubState(menu);
    // Layout comes last, as OnResize positions the elements and calls every page, so all must
    // exist by now. Without a target it waits for the platform's OnResize.
    if (view.target) OnResize(view.target->GetWidth(), view.target->GetHeight());
    return 1;
}

// Works on the members' addresses so that each can be set to null after its delete. An element
// added to the class has to be listed here too, or it leaks.
void CGameState::DeleteElements()
{
    CUIElement** elements[] = { &background, &menuBackground, &board, &playerBars[0], &playerBars[1], &menuButton,
                                &closeButton, &timerBacks[0], &timerBacks[1], &timerBars[0], &timerBars[1],
                                &optionsMenu, &optionsClose, &tickBoxes[0], &tickBoxes[1], &ticks[0], &ticks[1],
                                &logoutButton, &dialog, &confirmButton, &dialogClose };
    for (CUIElement** e : elements) {
        if (*e) (*e)->Unload();
        delete *e;
        *e = nullptr;
    }
    CUIText** texts[] = { &playerNames[0], &playerNames[1], &optionsTitle, &tickTexts[0], &tickTexts[1],
                          &logoutText, &dialogText };
    for (CUIText** t : texts) {
        if (*t) (*t)->Unload();
        delete *t;
        *t = nullptr;
    }
}

// Runs after a full Load, after a partial one and again from the destructor, so each pointer is
// set to null once it is freed.
void CGameState::Deactivate()
{
    CSubState** pages[5] = { (CSubState**)&menu, (CSubState**)&getReady, (CSubState**)&choose,
                             (CSubState**)&showdown, (CSubState**)&winner };
    for (CSubState** page : pages) {
        if (*page) (*page)->Unload();
        delete *page;
        *page = nullptr;
    }
    for (int i = 0; i < 2; i++) emitters[i].Unload();
    DeleteElements();
    pressed = nullptr;
    if (view.resources) {
        view.resources->ReleaseSound(buttonSound);
        view.resources->ReleaseSound(optionSound);
        view.resources->ReleaseFont(font);
    }
    buttonSound = optionSound = nullptr;
    font = nullptr;
    for (int i = 0; i < sparkles.count; i++) {
        CBGVorl* sparkle = (CBGVorl*)sparkles.items[i];
        sparkle->Unload();
        delete sparkle;
    }
    sparkles.RemoveAll();
    subStates.RemoveAll();
    optionsOpen = giveUpOpen = 0;
}

// The page is in front at once if the list was empty; otherwise it waits for those before it to be
// removed. Enter runs now in both cases.
void CGameState::PushSubState(CSubState* page)
{
    if (!page) return;
    page->Enter();
    subStates.Add(page);
}

// The mode is set after Enter has run, so it has the last word. The pages must be loaded.
void CGameState::ShowMenu(int mode)
{
    subStates.RemoveAll();
    PushSubState(menu);
    menu->SetMode(mode);
}

int CGameState::Update(float dt)
{
    CTarrowDateTime now;
    now.SetNow();
    statistics.AddPlayTime(now, dt);
    if (!menu) return 1;
    menu->SetSpeakerIcon(!AreSoundsMuted());
    ticks[0]->SetVisible(!AreSoundsMuted());
    ticks[1]->SetVisible(AreVibrationsEnabled());
    // With no particles in flight the thread sleeps, which holds an idle screen to at most about
    // 20 updates a second (1000 / 50). One live particle lifts the limit.
    if (!emitters[0].GetParticleCount() && !emitters[1].GetParticleCount() && sleepWhenIdle) TE_Sleep(50);
    emitters[0].Update(dt);
    emitters[1].Update(dt);
    for (int i = 0; i < sparkles.count; i++) ((CBGVorl*)sparkles.items[i])->Update(dt);
    // The index stays put after a removal, because an entry not yet checked has moved into that
    // slot.
    for (int i = 0; i < subStates.count;) {
        if (((CSubState*)subStates.items[i])->IsDone())
            subStates.RemoveAt(i);
        else
            i++;
    }
    // Pages tick from the front until one returns nonzero, which holds back those behind it. The
    // count is read on each pass, so a Tick can change the list.
    for (int i = 0; i < subStates.count; i++)
        if (((CSubState*)subStates.items[i])->Tick(dt)) break;
    // The win by default is carried out here, not in OnPlayerLeft, so that emptying the list
    // cannot disturb the loop over the pages.
    if (opponentLeft) {
        ShowMenu(MENU_OPPONENT_LEFT);
        FinishMatch(1);
        opponentLeft = 0;
    }
    return 1;
}

// Paints from back to front. Pages behind the front one may tick but are not drawn.
void CGameState::Draw()
{
    if (!view.target) return;
    view.target->Clear(0xFF000000u, nullptr);
    if (!menu) return;
    CSubState* front = GetFront();
    if (front == menu)
        menuBackground->Draw();
    else
        background->Draw();
    if (front) {
        if (front != menu) DrawTimerBars();
        front->Draw();
    }
    // Bursts from taps on the play screen stay under the dialogs; the second emitter, drawn last,
    // serves taps on the dialogs themselves.
    emitters[0].Draw();
    if (giveUpOpen) {
        dialog->Draw();
        dialogText->Draw();
        confirmButton->Draw();
        dialogClose->Draw();
    }
    if (optionsOpen) {
        optionsMenu->Draw();
        optionsTitle->Draw();
        optionsClose->Draw();
        for (int i = 0; i < 2; i++) tickBoxes[i]->Draw();
        for (int i = 0; i < 2; i++) ticks[i]->Draw();
        for (int i = 0; i < 2; i++) tickTexts[i]->Draw();
        logoutButton->Draw();
        logoutText->Draw();
    }
    emitters[1].Draw();
}

void CGameState::DrawBoard()
{
    board->Draw();
    playerBars[0]->Draw();
    playerBars[1]->Draw();
}

// Shows the time left as the visible width of both bars. After 5 seconds the fraction is 1 - 5 /
// 20 = 0.75, so a bar 100 pixels wide is clipped to its left 75 pixels.
void CGameState::DrawTimerBars()
{
    DrawBoard();
    menuButton->Draw();
    closeButton->Draw();
    timerBacks[0]->Draw();
    timerBacks[1]->Draw();
    // Past 20 seconds the bars are empty, never inverted.
    float fraction = 1.0f - (choose ? choose->GetElapsed() : 0.0f) / 20.0f;
    if (fraction < 0.0f) fraction = 0.0f;
    if (fraction > 1.0f) fraction = 1.0f;
    for (int i = 0; i < 2; i++) {
        CUIElement* bar = timerBars[i];
        if (!bar->GetSurface()) continue;
        const CTarrowVector2& p = bar->GetScreenPosition();
        const CTarrowVector2& s = bar->GetSize();
        const int left = (int)p.x, top = (int)p.y;
        CTarrowRect clip = { left, top, left + (int)(s.x * fraction), top + (int)s.y };
        view.target->SetClip(&clip);
        // An empty clip must not let a whole bar through.
        if (clip.right > clip.left) bar->Draw();
    }
    // The clip stays with the target and would cut whatever is drawn next, so it is lifted before
    // the names.
    view.target->SetClip(nullptr);
    playerNames[0]->Draw();
    playerNames[1]->Draw();
}

// Counts the match, reports the places and ends the game. With own id 5 listed second, opponent 3
// and result -1, place is 2 and other is 1, so players 3, 5 get places 1, 2. A tie gives both
// place 1.
void CGameState::FinishMatch(int result)
{
    statistics.MatchFinished(result);
    CVorlPlayer* first = GetPlayer(0);
    CVorlPlayer* second = GetPlayer(1);
    const int own = GetOwnPlayerId();
    const int place = result == 1 ? 1 : (result == -1 ? 2 : 1);
    const int other = result == 1 ? 2 : (result == -1 ? 1 : 1);
    CTarrowArray<int> players, places;
    if (first && second) {
        players.Add(first->id);
        players.Add(second->id);
        places.Add(first->id == own ? place : other);
        places.Add(first->id == own ? other : place);
    } else if ((first && first->id == own) || (second && second->id == own)) {
        // The opponent is gone already: only the own place is known.
        players.Add(own);
        places.Add(place);
    }
    if (players.count) ReportResult(players, places);
    EndGame(0);
    optionsOpen = 0;
    giveUpOpen = 0;
}

// Puts the own name first whichever order the platform lists. With own id 7 and players 3 and 7
// the two are swapped, and opponentId becomes 3. If the opponent alone is listed, in slot 0, the
// first name ends up empty.
void CGameState::FillPlayerNames()
{
    CVorlPlayer* first = GetPlayer(0);
    CVorlPlayer* second = GetPlayer(1);
    if (first && first->id != GetOwnPlayerId()) {
        CVorlPlayer* t = first;
        first = second;
        second = t;
    }
    // The own player comes first now; the other one is the opponent of this match.
    hasOpponent = second && second->id != GetOwnPlayerId() ? 1 : 0;
    opponentId = hasOpponent ? second->id : 0;
    playerNames[0]->SetText(first ? first->name : CTarrowString());
    playerNames[1]->SetText(second ? second->name : CTarrowString());
    playerNames[0]->SetVisible(1);
    playerNames[1]->SetVisible(1);
}

void CGameState::OnChallengeAccepted()
{
    if (menu) menu->SetMode(MENU_IDLE);
}

// Score and queued moves are cleared so that those of the last match do not count in this one.
// choose is entered directly but not listed; getReady is the page in front.
void CGameState::OnGameStarted(int)
{
    if (!menu) return;
    choose->SetScoreText(CTarrowString("0 - 0"));
    matchScore.Reset();
    opponentMoves.Clear();
    // A second start during a match replaces the running pages.
    subStates.RemoveAll();
    PushSubState(getReady);
    menu->Finish();
    choose->Enter();
    optionsOpen = giveUpOpen = 0;
    pressed = nullptr;
    FillPlayerNames();
}

void CGameState::OnPlayerLeft(int playerId)
{
    CSubState* front = GetFront();
    // Only the opponent of the running match leaving decides it.
    if (!hasOpponent || playerId != opponentId) return;
    if (!matchScore.IsFinished() && front && front != menu) opponentLeft = 1;
}

void CGameState::OnGameData(const void* bytes, int length)
{
    if (choose) choose->OnGameData(bytes, length);
    opponentMoves.PushPacket((const uint8_t*)bytes, length);
}

// Ignored with the menu or the winner page in front. An undecided match returns to the menu
// without being recorded.
void CGameState::OnGameConnectionLost(int)
{
    CSubState* front = GetFront();
    if (!front || front == menu || front == winner) return;
    // A match decided in its last round still counts.
    if (matchScore.IsFinished()) FinishMatch(matchScore.GetResult());
    playerNames[0]->SetVisible(0);
    playerNames[1]->SetVisible(0);
    ShowMenu(MENU_DISCONNECT);
}

void CGameState::OnLobbyConnectionLost(int loggingOut)
{
    if (loggingOut || !menu) return;
    ShowMenu(MENU_DISCONNECT);
    menu->SetLogoutAfterMessage(1);
}

void CGameState::PlaySound(ITarrowSoundSource* sound)
{
    if (sound && ticks[0] && ticks[0]->IsVisible()) sound->Play(0, 0, 0);
}

void CGameState::TapBurst(float x, float y, int second)
{
    CParticleEmitter& e = emitters[second ? 1 : 0];
    e.SetPosition(CTarrowVector2(x, y));
    e.Emit(10);
}

// Without a platform, sounds and vibrations both count as on and the setters do nothing, so a tick
// that was cleared returns at the next Update.
int CGameState::AreSoundsMuted()
{
    return platform ? platform->AreSoundsMuted() : 0;
}

void CGameState::SetSoundsMuted(int muted)
{
    if (platform) platform->SetSoundsMuted(muted);
}

int CGameState::AreVibrationsEnabled()
{
    return platform ? platform->AreVibrationsEnabled() : 1;
}

void CGameState::SetVibrationsEnabled(int enabled)
{
    if (platform) platform->SetVibrationsEnabled(enabled);
}

void CGameState::Logout()
{
    if (platform) platform->Logout(1);
}

void CGameState::Relogin()
{
    if (platform) platform->Relogin();
}
