#ifndef TARROW_GAME_GAMESUBSTATES_H
#define TARROW_GAME_GAMESUBSTATES_H

#include "game/GameState.h"

// The pages of the game screen. Each is made once when the screen is
// activated and reused for every match; positions are placed around the
// board (B). Every page consumes its ticks and taps (returns 1).
class CGameState::CSubState {
public:
    CSubState() : owner(nullptr), done(0) {}
    virtual ~CSubState() {}

    virtual int Load(CGameState* game) { owner = game; return 1; }
    virtual void Unload() {}
    // Called by PushSubState each time the page is pushed.
    virtual void Enter() { done = 0; }
    virtual int Tick(float dt) = 0;
    virtual void Draw() = 0;
    // The game screen removes a finished page at its next update.
    virtual void Finish() { done = 1; }
    virtual int IsDone() { return done; }
    virtual int Layout(int, int) { return 0; }
    virtual int OnPointerDown(int, int, int) { return 1; }
    virtual int OnPointerUp(int, int, int) { return 1; }

protected:
    // Creates and loads an element or text of the page; 1 or the failure.
    int Element(CUIElement** element, const char* image);
    int Text(CUIText** text, const char* value);
    ITarrowSoundSource* Sound(const char* name);
    CTarrowSurface* Surface(const char* name);
    static void Free(CUIElement** element);
    static void Free(CUIText** text);
    void Free(ITarrowSoundSource** sound);
    void Free(CTarrowSurface** surface);
    const CTarrowVector2& B() const { return owner->board->GetPosition(); }

    CGameState* owner;
    int done;
};

// Title, play, exit, help and speaker; "Finding Player" with its dots, and
// the messages "No Players Found", "DISCONNECT", "Opponent Left, You Win".
class CGameState::CMenu : public CGameState::CSubState {
public:
    CMenu();
    int Load(CGameState* game) override;
    void Unload() override;
    void Enter() override;
    int Tick(float dt) override;
    void Draw() override;
    int Layout(int width, int height) override;
    int OnPointerDown(int button, int x, int y) override;
    int OnPointerUp(int button, int x, int y) override;

    void SetMode(int value) { mode = value; modeTimer = 0.0f; }
    int GetMode() const { return mode; }
    void SetSpeakerIcon(int on);
    void SetLogoutAfterMessage(int flag) { logoutAfterMessage = flag; }
    const CTarrowString& GetFindingText() const;
    // The message the mode shows over the board; none in mode 0.
    CUIText* GetMessage() const
    {
        return mode >= MENU_FINDING && mode <= MENU_OPPONENT_LEFT ? texts[mode - 1] : nullptr;
    }
    CUIElement* GetPlayButton() const { return play; }
    CUIElement* GetHelpButton() const { return help; }
    CUIElement* GetSpeakerButton() const { return speaker; }
    CTarrowSurface* GetSpeakerSurface() const { return speaker->GetSurface(); }

private:
    int Hits(CUIElement* element, float x, float y) const;

    CUIElement* title;
    CUIElement* play;
    CUIElement* exit;
    CUIElement* help;
    CUIElement* speaker;
    CUIElement* pressed;
    int mode;
    CUIText* texts[4];
    float modeTimer;
    float dotTimer;
    int dots;
    ITarrowSoundSource* click;
    int logoutAfterMessage;
    CTarrowSurface* speakerOn;
    CTarrowSurface* speakerOff;
};

// "Get Ready!" and "Round %d" for 1.5 seconds.
class CGameState::CGetReady : public CGameState::CSubState {
public:
    CGetReady() : timer(0.0f), ready(nullptr), round(nullptr) {}
    int Load(CGameState* game) override;
    void Unload() override;
    void Enter() override;
    int Tick(float dt) override;
    void Draw() override;
    int Layout(int width, int height) override;
    const CTarrowString& GetRoundText() const { return round->GetText(); }

private:
    float timer;
    CUIText* ready;
    CUIText* round;
};

// The choice of a move within 20 seconds; a second tap on the same button or
// the apply button sends it, the time-out sends what is selected (or none).
class CGameState::CChoose : public CGameState::CSubState {
public:
    CChoose();
    int Load(CGameState* game) override;
    void Unload() override;
    void Enter() override;
    int Tick(float dt) override;
    void Draw() override;
    int Layout(int width, int height) override;
    int OnPointerDown(int button, int x, int y) override;
    int OnPointerUp(int button, int x, int y) override;

    void SetScoreText(const CTarrowString& text) { score->SetText(text); }
    int IsChosen() const { return sent; }
    float GetElapsed() const { return elapsed; }
    void SendMove(GameMove move);
    void OnGameData(const void*, int) {}
    CUIText* GetScore() const { return score; }

    CUIElement* buttons[3];   // rock, paper, scissors
    CUIElement* apply;

private:
    CUIText* score;
    CUIElement* icons[3];
    CUIElement* highlight;
    int sent;
    CUIText* waiting;
    float dotTimer;
    int dots;
    CUIElement* pressed;
    float elapsed;
    ITarrowSoundSource* moveSounds[3];
    ITarrowSoundSource* disabledSound;
    ITarrowSoundSource* buttonSound;
    int vibrated;
    CUIElement* selected;
    CTarrowSurface* normal[3];
    CTarrowSurface* selectedImage;
    CTarrowSurface* selectImage;
};

// Both moves after a short shuffle, the round result, then the next round or the winner.
class CGameState::CShowdown : public CGameState::CSubState {
public:
    CShowdown();
    int Load(CGameState* game) override;
    void Unload() override;
    void Enter() override;
    int Tick(float dt) override;
    void Draw() override;
    int Layout(int width, int height) override;

    float GetTimer() const { return timer; }
    const CTarrowString& GetResultText() const { return result->GetText(); }
    CUIText* GetResult() const { return result; }
    CUIText* GetScore() const { return score; }
    CUIElement* icons[2];     // own, opponent
    CUIElement* buttons[2];
    CUIElement* highlights[2];

private:
    // The final picture of a move: none (and any value outside 1 .. 3) shows no icon.
    void ShowMove(int side, GameMove move);
    void ShowIcon(int side, GameMove move);

    float timer;
    CUIText* result;
    CUIText* score;
    int phase;
    float shuffleCountdown;
    int shuffleCount;
    ITarrowSoundSource* sounds[4];   // shuffle, lost, tie, won
};

// The match result for 2.5 seconds, then the menu and FinishMatch.
class CGameState::CWinner : public CGameState::CSubState {
public:
    CWinner() : picture(nullptr), timer(0.0f), sounds{ nullptr, nullptr, nullptr } {}
    int Load(CGameState* game) override;
    void Unload() override;
    void Enter() override;
    int Tick(float dt) override;
    void Draw() override;
    int Layout(int width, int height) override;

private:
    CUIElement* picture;
    float timer;
    ITarrowSoundSource* sounds[3];   // lost, tie, won
};

#endif
