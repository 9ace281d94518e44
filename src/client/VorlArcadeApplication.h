#ifndef TARROW_CLIENT_VORLARCADEAPPLICATION_H
#define TARROW_CLIENT_VORLARCADEAPPLICATION_H

#include <stdint.h>

#include "client/VorlApplication.h"
#include "client/VorlPictureDecoder.h"
#include "client/VorlScreenStack.h"
#include "net/IVorlSessionHost.h"
#include "net/VorlNetworkSession.h"

class CTarrowSoundEngine;
class CTarrowSurface;
class CVorlNetConnection;
class CVorlSettingsEntry;
class CVorlSimpleNotification;
class CVorlToastNotification;
class IVorlGameState;
class IVorlLoginScreen;
class IVorlMenuScreen;

/*
 * The program's application. Frame 1 draws the splash; frame 2 loads the
 * platform (packs, device, settings, achievement station, preferences),
 * creates the toast and pushes the intro and title screens; every later
 * frame updates the session, the overlays and the screens and draws the
 * front screen with the overlays above it (CVorlScreenStack).
 *
 * Going online (StartOnline, asked by the title screen) creates the
 * connectivity request and the session, with this application as its
 * status, lobby, game and advert observer, and pushes the login and lobby
 * menu screens; session events become screen actions here.
 *
 * Owns the session, the connectivity request, the screens and overlays, the
 * device, the settings store, the achievement station, the sound engine and
 * the music player; OnDestroy frees them. Main thread only.
 */
class CVorlArcadeApplication : public CVorlApplication,
                               public CVorlNetworkSession::StatusObserver,
                               public CVorlNetworkSession::LobbyObserver,
                               public CVorlNetworkSession::GameObserver,
                               public CVorlNetworkSession::AdvertisementObserver,
                               public IVorlSessionHost {
public:
    // Creates the OpenGL ES 2.0 renderer.
    CVorlArcadeApplication();
    ~CVorlArcadeApplication() override;

    // Engine operations.
    void OnResize(int width, int height) override;
    void OnPointerDown(int button, int x, int y) override;
    void OnPointerMove(int button, int x, int y) override;
    void OnPointerUp(int button, int x, int y) override;
    void SetActive(int active) override;
    int RestoreContext() override;
    void OnFrame() override;
    int OnCreate() override;
    void OnDestroy() override;
    void OnKeyDown(int keysym) override;
    void OnChar(int character) override;

    // Platform operations.
    void Quit() override;
    int Logout(int flag) override;
    void Relogin() override;
    TarrowResult StartOnline() override;
    void DrawSplash() override;
    int GetSoundVolume() override;
    void SetSoundVolume(int volume) override;
    void SetSoundsMuted(int muted) override;
    int AreSoundsMuted() override;
    int GetMusicVolume() override;
    void SetMusicVolume(int volume) override;
    void SetMusicMuted(int muted) override;
    int IsMusicMuted() override;
    void SetAllMuted(int muted) override;
    TarrowResult PlayMusic(const CTarrowString& path, int loop) override;
    void StopMusic() override;
    CTarrowSoundMusicPlayer* GetMusicPlayer() override { return musicPlayer; }
    void SetVibrationsEnabled(int enabled) override;
    int AreVibrationsEnabled() override;
    CVorlDevice* GetDevice() override { return device; }
    CVorlSettings* GetSettings() override { return settings; }
    CVorlAchievementStation* GetAchievementStation() override { return achievements; }
    CVorlPictureDecoder* GetPictureDecoder() override { return &pictures; }
    void ReservedHook() override {}
    CTarrowString& GetLoginString() override;

    // Allocations of at least this many bytes are mapped on their own (Init).
    enum { MMAP_THRESHOLD = 128 << 10 };
    // Fixes the allocator's mapping threshold (freed pixel buffers go back to
    // the system), seeds the random generator, keeps the game, takes the title
    // from it and creates the 800 x 480 window (which runs OnCreate). The
    // sizes are not used. The result of the window's creation.
    virtual TarrowResult Init(void* argument, int width, int height, IVorlGameState* gameState);
    int GetScreenWidth() override;
    int GetScreenHeight() override;
    // A new session in place of the old one; ends the program when it fails.
    virtual void RecreateSession();

    // Session events.
    void OnLobbyStatus(CVorlNetworkSession* session, int state) override;
    void OnGameStatus(CVorlNetworkSession* session, int state) override;
    void OnServerNotice(CVorlNetworkSession* session, int code, int toast, const CTarrowString& text) override;
    // The game left its match (the contract's EndGame).
    virtual void OnGameEnded();
    void OnFindOpponentReply(CVorlNetworkSession* session, int value, int gameId, int status) override;
    void OnCancelFindReply(CVorlNetworkSession* session) override;
    void OnHistoryEntry(CVorlNetworkSession* session, int index, const CVorlHistoryEntry* entry) override;
    void OnRelation(CVorlNetworkSession* session, int playerId, int kind, int value, const CTarrowString& text,
                    const CTarrowString& name) override;
    void OnChallengeReceived(CVorlNetworkSession* session, int challengeId, const CTarrowString& name,
                             const CTarrowString& text) override;
    void OnChallengeAnswer(CVorlNetworkSession* session, int playerId, const CTarrowString& name,
                           const CTarrowString& text, int outcome) override;
    void OnGameData(CVorlNetworkSession* session, const void* bytes, int length) override;
    void OnGameReady(CVorlNetworkSession* session, int ownPlayerId, int gameFlag) override;
    void OnPlayerLeft(CVorlNetworkSession* session, int playerId) override;
    void OnAdvert(CVorlNetworkSession* session, const CTarrowString& text, const CTarrowString& link,
                  int& imageSize, const void* image, int& displayTime, int& closeDelay,
                  CTarrowArray<int>& durations, const CTarrowString& text2) override;

    // The state stack (see CVorlScreenStack).
    virtual TarrowResult PushState(IVorlState* state);
    virtual int RemoveState(IVorlState* state);
    virtual int QueueStateActivation(IVorlState* state);
    // The resource manager's reload, then the game's, then every screen's.
    TarrowResult ReloadResources() override;

    int ActivateState(IVorlState* state) { return screens.ActivateState(state); }
    // Takes ownership of a box already set up; vibrates once.
    void ShowModalNotification(CVorlNotification* notification);
    // Queues a message on the toast (0 seconds: its default) and vibrates.
    void ShowToast(CTarrowSurface* icon, const CTarrowString& text, float seconds);
    TarrowResult LoadPlatform();
    TarrowResult LoadSplash();

    // Accessors.
    CVorlNetworkSession* GetSession() const { return session; }
    IVorlGameState* GetGameState() const { return game; }
    CVorlNetConnection* GetNetConnection() override { return connection; }
    CVorlScreenStack& GetScreens() { return screens; }
    CTarrowSoundEngine* GetSoundEngine() override { return soundEngine; }
    IVorlLoginScreen* GetLoginScreen() const { return loginScreen; }
    IVorlMenuScreen* GetMenuScreen() const { return menuScreen; }
    uint32_t GetFrameCount() const { return frameCounter; }
    int IsQuitRequested() const { return quitRequested; }

    // Identity: the game's, the session's (release id 0, empty token and
    // check while there is no session), "Ovi" for an empty reseller id.
    int GetGameId() override;
    CTarrowString GetGameVersion() override;
    int IsFullVersion() override;
    CTarrowString GetGameKey() override;
    int GetMinPlayers() override;
    int GetMaxPlayers() override;
    int GetReleaseId() override;
    CTarrowString GetResellerId() override;
    CTarrowString GetApplicationToken() override;
    CTarrowString GetApplicationCheck() override;
    int HasNetworkSession() override { return session != nullptr; }
    void GetDeviceInfo(CTarrowString info[6]) override;
    void AddRunnable(ITarrowRunnable* runnable) override { ITarrowApplication::AddRunnable(runnable); }
    void RemoveRunnable(ITarrowRunnable* runnable) override { ITarrowApplication::RemoveRunnable(runnable); }

    // An advert is taken only while no match runs and the game is not the full version.
    int AcceptsAdverts();

    // For tests: the game without a window, and the resource folder.
    void SetGameState(IVorlGameState* gameState) { game = gameState; }

protected:
    // The login and lobby menu screens pushed by StartOnline; null while the
    // program has none (the screen is then left out).
    virtual IVorlLoginScreen* CreateLoginScreen();
    virtual IVorlMenuScreen* CreateMenuScreen();
    // The frame once the platform is up.
    void RunNormalFrame();
    // A notice that the program cannot go on, shown before it ends.
    virtual void EndWithMessage(const CTarrowString& text);
    // A setting's entry, or null; preferences change only existing entries.
    CVorlSettingsEntry* FindSetting(const char* name);
    void ApplyPreferences();
    // A new session initialised with the observers; null on failure (its result in *result).
    CVorlNetworkSession* MakeSession(TarrowResult* result);
    void Vibrate();
    // Log-out, disconnection and a new session; 0 while one is under way.
    int DropSession();
    // Forgets the login and lobby menu screens when they leave the stack.
    static void OnStateRemoved(void* context, IVorlState* state);
    // True when the menu screen exists and is the front state.
    int MenuInFront();

public:
    int32_t quitRequested;
    int32_t lobbyConnected;
    int32_t gameLinkUp;
    int32_t loggingOut;
    CVorlScreenStack screens;
    CTarrowSoundEngine* soundEngine;
    CTarrowSoundMusicPlayer* musicPlayer;
    CVorlNetworkSession* session;
    IVorlGameState* game;
    IVorlLoginScreen* loginScreen;
    IVorlMenuScreen* menuScreen;
    CVorlDevice* device;
    CVorlSettings* settings;
    CVorlAchievementStation* achievements;
    CVorlToastNotification* toast;   // owned through the screen stack
    int32_t gameHosted;              // the lobby menu screen took the game
    uint32_t frameCounter;
    int32_t reloadPhase;
    CTarrowSurface* splash;
    CVorlNetConnection* connection;
    // Decodes the server's pictures off the main thread: started by
    // OnCreate, stopped first thing in OnDestroy.
    CVorlPictureDecoder pictures;
    CTarrowString emptyLogin;
};

#endif
