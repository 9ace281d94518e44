#ifndef TARROW_GAME_GAMESTATE_H
#define TARROW_GAME_GAMESTATE_H

#include "client/IVorlGameState.h"
#include "core/TarrowPtrList.h"
#include "game/GameStatistics.h"
#include "game/GameView.h"
#include "game/IGameAchievements.h"
#include "game/MatchScore.h"
#include "game/MoveQueue.h"
#include "game/ParticleEmitter.h"
#include "game/UIElement.h"
#include "game/UIText.h"

class CVorlSettings;
class IWidgetDevice;
class ITarrowSoundSource;

/*
 * The game: rock-paper-scissors matches, first to three round wins, against
 * the opponent the platform finds. A list of pages (sub-states) of which the
 * first is in front: menu, get ready, choose, showdown, winner. Around them
 * the board with the two player bars and timer bars, the options menu
 * (sounds, vibrations, logout) and the give-up dialog.
 *
 * Elements are placed in the play area's relative coordinates; taps come in
 * window pixels. The platform reaches the game through IVorlGameState.
 */
class CGameState : public IVorlGameState {
public:
    class CSubState;
    class CMenu;
    class CGetReady;
    class CChoose;
    class CShowdown;
    class CWinner;

    enum { MENU_IDLE = 0, MENU_FINDING = 1, MENU_NO_PLAYERS = 2, MENU_DISCONNECT = 3, MENU_OPPONENT_LEFT = 4 };

    CGameState();
    ~CGameState() override;

    // The application's settings, device, resources and drawing target; 0
    // without an achievement station or when a required pack is missing.
    TarrowResult Init(CVorlApplication* application) override;
    // The same from the parts themselves (application may be null).
    TarrowResult InitWith(CVorlSettings* settings, IWidgetDevice* device, IWidgetResources* resources,
                          ITarrowGraphicsContext* target);
    void Exit() override {}
    // Loads everything and shows the menu: 1, or the failure of the first
    // load that failed, with everything made so far freed again (the screen
    // then draws black and ignores input until the next Activate).
    int Activate() override;
    void Deactivate() override;
    int Update(float dt) override;
    void Draw() override;
    int OnResize(int width, int height) override;
    int OnPointerDown(int button, int x, int y) override;
    int OnPointerUp(int button, int x, int y) override;
    int OnKeyDown(int) override { return 1; }

    int GetGameId() override { return 60; }
    CTarrowString GetVersion() override { return CTarrowString("1.16"); }
    CTarrowString GetName() override { return CTarrowString("Tribrawl"); }
    int GetMinPlayers(int) override { return 2; }
    int GetMaxPlayers(int) override { return 2; }
    CTarrowString GetGameKey() override;
    int DeclareSettingsKeys(CVorlSettings* store) override;
    void OnLobbyShown() override {}
    void OnLobbyHidden() override {}
    void OnChallengeAccepted() override;
    void OnGameStarted(int flag) override;
    // A win by default only when playerId is the opponent the running match
    // started with, the match is undecided and a round page is in front.
    void OnPlayerLeft(int playerId) override;
    void OnGameData(const void* bytes, int length) override;
    void OnGameConnectionLost(int expected) override;
    void OnLobbyConnectionLost(int loggingOut) override;

    // Enters the page and appends it behind the others.
    virtual void PushSubState(CSubState* page);
    virtual void DrawBoard();
    virtual void DrawTimerBars();
    // Records and reports a match: 1 won, 0 tie, -1 lost; leaves the game link.
    virtual void FinishMatch(int result);

    // Platform preferences and account actions (through the application).
    virtual int AreSoundsMuted();
    virtual void SetSoundsMuted(int muted);
    virtual int AreVibrationsEnabled();
    virtual void SetVibrationsEnabled(int enabled);
    virtual void Logout();
    virtual void Relogin();

    // Plays a sound once while the options menu's Sounds tick is shown.
    void PlaySound(ITarrowSoundSource* sound);
    // The first emitter to the point, ten particles.
    void TapBurst(float x, float y, int second = 0);
    CSubState* GetFront() const { return subStates.count ? (CSubState*)subStates.items[0] : nullptr; }
    void ClearSubStates() { subStates.RemoveAll(); }
    int GetSubStateCount() const { return subStates.count; }
    CSubState* GetSubState(int index) const { return (CSubState*)subStates.items[index]; }
    // The file name of each media pack Init adds for a target size, null-terminated.
    static void GetPacksForScreen(int width, int height, const char* out[4], int* required);

    CGameView view;
    CVorlSettings* settings;
    IWidgetDevice* device;
    CGameStatistics statistics;
    CTarrowPtrList subStates;   // CSubState*, not owned; the first is in front
    CParticleEmitter emitters[2];
    CTarrowPtrList sparkles;    // CBGVorl*, owned
    int landscape;
    CMatchScore matchScore;
    GameMove ownMove;
    GameMove opponentMove;
    CMoveQueue opponentMoves;
    int roundResult;
    CMenu* menu;
    CGetReady* getReady;
    CChoose* choose;
    CShowdown* showdown;
    CWinner* winner;

    CUIElement* background;
    CUIElement* menuBackground;
    CUIElement* board;
    CUIElement* playerBars[2];
    CUIElement* menuButton;
    CUIElement* closeButton;
    CUIElement* timerBacks[2];
    CUIElement* timerBars[2];
    CUIText* playerNames[2];
    CUIElement* pressed;
    CTarrowBitmapFont* font;

    int optionsOpen;
    CUIElement* optionsMenu;
    CUIText* optionsTitle;
    CUIElement* optionsClose;
    CUIElement* tickBoxes[2];   // Sounds, Vibrations
    CUIElement* ticks[2];
    CUIText* tickTexts[2];
    CUIElement* logoutButton;
    CUIText* logoutText;
    ITarrowSoundSource* buttonSound;
    ITarrowSoundSource* optionSound;

    int giveUpOpen;
    CUIElement* dialog;
    CUIText* dialogText;
    CUIElement* confirmButton;
    CUIElement* dialogClose;

    const char* failedLoad;   // what the last failed Activate could not load
    int opponentLeft;
    int hasOpponent;     // the running match's opponent is known (taken at its start)
    int opponentId;
    int packsAdded;      // "data2.tpk" was added (once per game state)
    int sleepWhenIdle;   // an update without particles sleeps 50 ms (1 unless a test turns it off)

private:
    class CAchievementLink : public IGameAchievements {
    public:
        CGameState* game = nullptr;
        void UnlockAchievement(int id) override { game->UnlockAchievement(id); }
        int IsAchievementUnlocked(int id) override { return game->IsAchievementUnlocked(id); }
    };

    static constexpr const char* MAIN_FONT = "main.fnt";
    // Activate's loads in order; stops at the first failure and returns it.
    int Load();
    // An element of one frame, or a white text in the font: 1, else the
    // failure with the image or font named in failedLoad.
    int LoadElement(CUIElement** element, const char* image);
    int LoadText(CUIText** text, const char* value, const char* fontName = MAIN_FONT);
    int LoadFailed(const char* name, int result);
    void DeleteElements();
    void ShowMenu(int mode);
    void FillPlayerNames();

    CVorlApplication* platform;   // not owned
    CAchievementLink achievementLink;
};

#endif
