/*
 * Drives the client from window creation to teardown and joins the engine, the screen stack, the
 * network session and the game. OnFrame is a small state machine: the first frame draws a splash,
 * the second loads packs, device, settings and achievements and pushes the first states, and later
 * ones update the session and run the screens, unless a graphics context was restored and
 * resources must be reloaded first. StartOnline adds the connection, the session, the login screen
 * and the lobby menu; session events then arrive at the handlers here, which pass them to the menu
 * screen and the game. Preferences live in the settings object and are mirrored into the sound
 * engine, music player and device. The game belongs to this object until the menu screen is
 * pushed, and teardown follows that split.
 */
#include "client/VorlArcadeApplication.h"

#include <malloc.h>
#include <stdio.h>

#include <new>

#include "TarrowSound/TarrowSoundEngine.h"
#include "TarrowSound/TarrowSoundMusicPlayer.h"
#include "app/TarrowPaths.h"
#include "client/IVorlGameState.h"
#include "client/IVorlLoginScreen.h"
#include "client/IVorlMenuScreen.h"
#include "client/VorlAdvertisement.h"
#include "client/VorlAchievementStation.h"
#include "client/VorlFileWriter.h"
#include "client/VorlIntroState.h"
#include "client/VorlLoginState.h"
#include "client/VorlMenuState.h"
#include "client/VorlNotification.h"
#include "client/VorlSettings.h"
#include "client/VorlSimpleNotification.h"
#include "client/VorlSplashImage.h"
#include "client/VorlTitleState.h"
#include "client/VorlToastNotification.h"
#include "graphics/TarrowGraphicsExt_GLES2.h"
#include "graphics/TarrowSurface.h"
#include "net/VorlNetConnection.h"

namespace {

const uint32_t kBlack = 0xFF000000u;
// Highest counter value that is still incremented; past it OnFrame drops back to 100.
const uint32_t kFrameCounterLimit = 0x0FFFFFFFu;
// OpenGL's GL_RGBA and GL_UNSIGNED_BYTE, handed to MakeTexture for the splash.
const unsigned kGlRgba = 0x1908;
const unsigned kGlUnsignedByte = 0x1401;
const int kSilent = -10000;

// Keys under which the preferences are stored. Changing one makes a value saved under the old key
// unreachable, and the default is used instead.
const char* const kSoundsMute = "__Vorl_Sounds_Mute";
const char* const kSoundsVolume = "__Vorl_Sounds_Volume";
const char* const kMusicMute = "__Vorl_Music_Mute";
const char* const kMusicVolume = "__Vorl_Music_Volume";
const char* const kVibrations = "__Vorl_Vibrations";

// Brings a volume into the range -10000 to 0: 500 becomes 0, -12000 becomes -10000, -2000 stays.
// Both volume setters pass through here before they store or apply a value.
int ClampVolume(int volume)
{
    if (volume > 0) return 0;
    if (volume < kSilent) return kSilent;
    return volume;
}

// The music player's runnable hooks: music advances with the frame.
void AddPlayerRunnable(ITarrowApplication* application, ITarrowRunnable* runnable)
{
    if (application) application->AddRunnable(runnable);
}

void RemovePlayerRunnable(ITarrowApplication* application, ITarrowRunnable* runnable)
{
    if (application) application->RemoveRunnable(runnable);
}

// A pack the program cannot start without was in no screen size: says which, and where.
void ReportMissingPack(const CTarrowString& title, const CTarrowString& folder, const char* baseName)
{
    // ToChars gets each buffer's size, since title and folder can be of any length. For the pack
    // "vorlfonts" the message names both "vorlfonts" and the file pattern vorlfonts_<size>.tpk,
    // which is why baseName is passed twice.
    char name[256];
    char where[4096];
    CVorlFileWriter::ToChars(title, name, sizeof name);
    CVorlFileWriter::ToChars(folder, where, sizeof where);
    fprintf(stderr, "%s cannot start: the pack \"%s\" (%s_<size>.tpk, in any screen size) is missing or unreadable in %s\n",
            name, baseName, baseName, where);
}

}

// The base class takes ownership of the graphics extension. The screen stack is given a static
// function plus this object as its context, so that it can report removed states back. The music
// hooks are set on the player class, not on one player, and so must be in place before PlayMusic
// makes the first one.
CVorlArcadeApplication::CVorlArcadeApplication()
    : CVorlApplication(new CTarrowGraphicsExt_GLES2()), quitRequested(0), lobbyConnected(0), gameLinkUp(0),
      loggingOut(0), soundEngine(nullptr), musicPlayer(nullptr), session(nullptr), game(nullptr),
      loginScreen(nullptr), menuScreen(nullptr), device(nullptr), settings(nullptr), achievements(nullptr),
      toast(nullptr), gameHosted(0), frameCounter(0), reloadPhase(0), splash(nullptr), connection(nullptr),
      pictures(this)
{
    screens.SetApplication(this);
    screens.SetRemovalHook(OnStateRemoved, this);
    CTarrowSoundMusicPlayer::SetRunnableHooks(AddPlayerRunnable, RemovePlayerRunnable);
}

CVorlArcadeApplication::~CVorlArcadeApplication()
{
    // Everything else went in OnDestroy; a game never handed to a screen is still ours.
    if (game && !gameHosted && !menuScreen) delete game;
    // OnDestroy has already set the pointer to null when it ran, so the delete above cannot free
    // the game a second time.
    game = nullptr;
}

// --- start-up ---

TarrowResult CVorlArcadeApplication::Init(void* argument, int, int, IVorlGameState* gameState)
{
    // Pixel buffers of pictures from the server (megabytes each) are mapped
    // on their own and go back to the system when freed, rather than stay
    // with the allocator after a burst: a fixed threshold also keeps it from
    // rising past them.
    mallopt(M_MMAP_THRESHOLD, MMAP_THRESHOLD);
    SeedRandomFromClock();
    // From here on the game is this object's to delete, until StartOnline has pushed the menu
    // screen. The title is taken from it before the window is created.
    game = gameState;
    if (game) SetTitle(game->GetName());
    TarrowDisplayMode mode;
    GetDefaultDisplayMode(&mode);
    return CreateWindow(argument, &mode);
}

int CVorlArcadeApplication::OnCreate()
{
    // Sound is optional: when the engine cannot be made or started, the pointer ends up null and
    // the program runs on silently. Code that uses soundEngine must therefore test it.
    soundEngine = new (std::nothrow) CTarrowSoundEngine();
    if (soundEngine) {
        if (soundEngine->Init(GetWindow(), 44100, 16, 2, 0, 0, 0) == TARROW_OK) {
            // Full volume for the moment; ApplyPreferences sets the player's own volume and mute
            // during the second frame.
            soundEngine->SetVolume(0);
        } else {
            soundEngine->Shutdown();
            delete soundEngine;
            soundEngine = nullptr;
        }
    }
    // Also runs when soundEngine is null, so the resource manager must be set up with or without
    // sound.
    CVorlResourceManager::Init(this, soundEngine);
    // Without the thread, pictures from the server are refused rather than decoded in a frame.
    if (!pictures.Begin()) fprintf(stderr, "no thread for the server's pictures: avatars and adverts are not shown\n");
    return TARROW_OK;
}

// Decodes the built-in logo into a texture. The member is set only once both steps succeeded; on
// failure it stays null and the half-made surface is released here, so DrawSplash can tell by the
// pointer alone whether there is a logo.
TarrowResult CVorlArcadeApplication::LoadSplash()
{
    if (splash) {
        splash->Release();
        delete splash;
        splash = nullptr;
    }
    CTarrowSurface* surface = new (std::nothrow) CTarrowSurface();
    if (!surface) return TARROW_ERR_MEMORY;
    int result = surface->LoadFromMemory(this, kVorlSplashPng, kVorlSplashPngSize, nullptr);
    if (result == TARROW_OK) result = surface->MakeTexture(kGlRgba, kGlUnsignedByte, 0);
    if (result != TARROW_OK) {
        surface->Release();
        delete surface;
        return result;
    }
    splash = surface;
    return TARROW_OK;
}

void CVorlArcadeApplication::DrawSplash()
{
    ITarrowGraphicsContext* target = GetDrawingTarget();
    if (!target) return;
    // Cleared before the logo is tried, so a logo that fails to load still leaves a plain black
    // frame.
    target->Clear(kBlack, nullptr);
    if (!splash) LoadSplash();
    if (!splash) return;
    // Subtracting the logo's size puts its far corner on the target's: a 100 by 40 logo on an 800
    // by 480 target is drawn at 700, 440.
    target->Blit(target->GetWidth() - splash->GetWidth(), target->GetHeight() - splash->GetHeight(), splash,
                 nullptr, 0x80);
    // The logo is kept for this one drawing. Since it is loaded again on demand, a splash after a
    // lost graphics context never uses a texture from the old one.
    splash->Release();
    delete splash;
    splash = nullptr;
}

// Null until LoadPlatform has created the settings, and again after OnDestroy. The setters test
// the result, so calling them at such a time changes the sound engine, player or device but stores
// nothing.
CVorlSettingsEntry* CVorlArcadeApplication::FindSetting(const char* name)
{
    return settings ? settings->FindEntry(CTarrowString(name)) : nullptr;
}

// Reads each preference and sends it through the public setter, which writes it back and applies
// it to whatever exists by now. No music player is normally there yet; PlayMusic reads the stored
// music values when it makes one. The default of -2000 is 20 decibels below full volume. Needs
// settings to be non-null.
void CVorlArcadeApplication::ApplyPreferences()
{
    settings->AddPlatformDefaults();
    SetSoundsMuted(settings->GetBool(CTarrowString(kSoundsMute), 0));
    SetSoundVolume(settings->GetInt(CTarrowString(kSoundsVolume), -2000));
    SetMusicMuted(settings->GetBool(CTarrowString(kMusicMute), 0));
    SetMusicVolume(settings->GetInt(CTarrowString(kMusicVolume), -2000));
    SetVibrationsEnabled(settings->GetBool(CTarrowString(kVibrations), 1));
    // SetVibrationsEnabled above has already saved once, so the launch counted here reaches
    // storage through the Save that LoadPlatform makes afterwards.
    settings->CountLaunch();
}

// Loads what the screens need, in order of dependence, and returns the first fatal result. Packs
// come first, then device and settings, and the preferences last because they are applied to the
// device. What was created before a failure is left in the members for OnDestroy to free.
TarrowResult CVorlArcadeApplication::LoadPlatform()
{
    AddMediaPack(CTarrowString("vorlsounds.tpk"));
    AddMediaPack(CTarrowString("vorllayouts.tpk"));
    for (const char* pack : { "vorlfonts", "vorlnotifications" }) {
        // Both packs are required, in contrast to the two above, whose results are not looked at.
        if (AddMediaPackForScreen(CTarrowString(pack)) == TARROW_OK) continue;
        CTarrowString folder = resourceFolder;
        // An empty resource folder means the packs are looked for beside the program, so the
        // message names that directory instead of an empty one.
        if (folder.IsEmpty()) TE_GetExecutableDir(folder);
        ReportMissingPack(title, folder, pack);
        return TARROW_ERR_NOT_FOUND;
    }

    device = new (std::nothrow) CVorlDevice();
    if (!device) return TARROW_ERR_MEMORY;
    TarrowResult result = device->Init(this);
    if (result != TARROW_OK) return result;

    settings = new (std::nothrow) CVorlSettings();
    if (!settings) return TARROW_ERR_MEMORY;
    // Before any save: a save over the size limit keeps the game's entries too.
    if (game && game->DeclareSettingsKeys(settings) != 1) return TARROW_ERR_MEMORY;
    result = settings->Attach(this);
    if (result != TARROW_OK) return result;

    // Achievements are optional: a failed allocation or Init leaves the pointer null and start-up
    // goes on.
    achievements = new (std::nothrow) CVorlAchievementStation();
    if (achievements) {
        CTarrowString packPath;
        if (resourceFolder.GetLength() > 0) {
            packPath = resourceFolder;
            // The name is appended without a separator, so a configured resource folder has to end
            // in one.
            packPath.Append(CTarrowString("achievements.tpk"));
        } else {
            TE_GetResourcePath(packPath, CTarrowString("achievements.tpk"));
        }
        if (achievements->Init(this, GetGameId(), packPath) != TARROW_OK) {
            achievements->Clear();
            delete achievements;
            achievements = nullptr;
        }
    }

    ApplyPreferences();
    settings->Save();
    return TARROW_OK;
}

// --- frames ---

void CVorlArcadeApplication::OnFrame()
{
    const uint32_t before = frameCounter;
    // The restart value only has to be above 2, or the start-up steps would run again. At
    // 0x0FFFFFFF the counter still goes up to 0x10000000; the frame after that finds it over the
    // limit and sets it to 100.
    if (before > kFrameCounterLimit) {
        frameCounter = 100;
    } else {
        frameCounter++;
        if (frameCounter == 1) {
            // Loading waits for the next frame, so that the splash is on the screen while the slow
            // work of LoadPlatform blocks.
            DrawSplash();
            return;
        }
        if (frameCounter == 2) {
            if (LoadPlatform() != TARROW_OK) {
                SetExitStatus(1);
                // The engine's own Quit is called because this class's Quit only sets a flag, and
                // that flag is read in RunNormalFrame, which a failed start does not reach.
                ITarrowApplication::Quit();
                return;
            }
            toast = new (std::nothrow) CVorlToastNotification();
            // Without a toast the program still works; ShowToast and OnServerNotice then drop
            // their text.
            if (toast) {
                toast->Init(this);
                screens.SetToast(toast);
            }
            if (PushState(new (std::nothrow) CVorlIntroState()) != TARROW_OK ||
                PushState(new (std::nothrow) CVorlTitleState()) != TARROW_OK)
                ITarrowApplication::Quit();
            return;
        }
    }
    // Reloading takes two frames for the same reason as the start: phase 1 draws the splash, phase
    // 2 does the blocking reload, and phase 0 is normal running. Neither the session nor the
    // screens are updated in these two frames.
    if (reloadPhase == 1) {
        DrawSplash();
        reloadPhase = 2;
        return;
    }
    if (reloadPhase == 2) {
        if (ReloadResources() != TARROW_OK) ITarrowApplication::Quit();
        reloadPhase = 0;
        return;
    }
    if (reloadPhase != 0) return;
    RunNormalFrame();
}

// The session goes first, so events it delivers are already known to the screens in the same
// frame. Both get the same time step.
void CVorlArcadeApplication::RunNormalFrame()
{
    const float step = frameStep;
    if (session) session->Update(step);
    screens.RunFrame(step);
    // Sets the flag tested on the next line, so an empty state stack ends the program in this very
    // frame.
    if (screens.GetStateCount() == 0) Quit();
    if (quitRequested) ITarrowApplication::Quit();
}

// Only notes that a reload is due; OnFrame carries it out. A failed restore leaves the phase
// alone. Another restore before the reload has run simply starts again at phase 1.
int CVorlArcadeApplication::RestoreContext()
{
    const int result = ITarrowApplication::RestoreContext();
    if (result == TARROW_OK) reloadPhase = 1;
    return result;
}

// Shared resources come first, then the game's, then those of the states on the stack. The first
// failure stops the chain, and OnFrame then ends the program.
TarrowResult CVorlArcadeApplication::ReloadResources()
{
    TarrowResult result = CVorlResourceManager::ReloadResources();
    if (result != TARROW_OK) return result;
    if (game) {
        result = game->ReloadResources();
        if (result != TARROW_OK) return result;
    }
    return screens.ReloadStates();
}

// Tears down in order of use: the session before its connection, the screens before the game,
// settings and achievements while they can still be written. Pointers are set to null as things
// go, so code called late finds them gone instead of stale.
void CVorlArcadeApplication::OnDestroy()
{
    // A decode under way ends first; nothing finished is handed over any more.
    pictures.Shutdown();
    if (splash) {
        splash->Release();
        delete splash;
        splash = nullptr;
    }
    if (session) {
        session->Shutdown();
        delete session;
        session = nullptr;
    }
    if (connection) {
        connection->Disconnect();
        delete connection;
        connection = nullptr;
    }
    // The lobby menu screen owns the game once it attached it.
    screens.Clear();
    // The toast was handed to the screen stack with SetToast, so the pointer is dropped here and
    // not deleted.
    toast = nullptr;
    // gameHosted is set once the menu screen is on the stack and is never cleared, so a game that
    // belonged to that screen is not deleted here a second time.
    if (game && !gameHosted) delete game;
    game = nullptr;
    if (settings) {
        settings->Save();
        settings->DeleteEntries();
        delete settings;
        settings = nullptr;
    }
    if (achievements) {
        achievements->SaveUnlocks();
        achievements->Clear();
        delete achievements;
        achievements = nullptr;
    }
    if (device) {
        device->Shutdown();
        delete device;
        device = nullptr;
    }
    // Resources are released while the sound engine still exists; it is shut down next.
    ReleaseAll();
    if (soundEngine) {
        soundEngine->Shutdown();
        delete soundEngine;
        soundEngine = nullptr;
        SetSoundEngine(nullptr);
    }
    if (musicPlayer) {
        musicPlayer->Unload();
        delete musicPlayer;
        musicPlayer = nullptr;
    }
}

void CVorlArcadeApplication::Quit()
{
    quitRequested = 1;
}

// --- the state stack and overlays ---

TarrowResult CVorlArcadeApplication::PushState(IVorlState* state)
{
    // Lets callers pass the result of a nothrow new directly: a failed allocation arrives as null
    // and becomes the memory error.
    if (!state) return TARROW_ERR_MEMORY;
    return screens.PushState(state);
}

int CVorlArcadeApplication::RemoveState(IVorlState* state)
{
    return screens.RemoveState(state);
}

// Called by the screen stack with the object given to SetRemovalHook. Clears the pointers to a
// removed screen, so later session events are not sent to it. The screens are compared as
// IVorlState pointers, the type the stack works with.
void CVorlArcadeApplication::OnStateRemoved(void* context, IVorlState* state)
{
    CVorlArcadeApplication* self = (CVorlArcadeApplication*)context;
    if (state == (IVorlState*)self->loginScreen) self->loginScreen = nullptr;
    if (state == (IVorlState*)self->menuScreen) {
        // Its Exit deletes the game it hosts.
        self->menuScreen = nullptr;
        self->game = nullptr;
    }
}

int CVorlArcadeApplication::QueueStateActivation(IVorlState* state)
{
    return screens.QueueStateActivation(state);
}

void CVorlArcadeApplication::Vibrate()
{
    if (device) device->Vibrate(0);
}

// Hands the notification over to the screen stack; callers such as OnServerNotice keep no pointer
// to it. Null is ignored, without a vibration.
void CVorlArcadeApplication::ShowModalNotification(CVorlNotification* notification)
{
    if (!notification) return;
    screens.AddModal(notification);
    Vibrate();
}

void CVorlArcadeApplication::ShowToast(CTarrowSurface* icon, const CTarrowString& text, float seconds)
{
    if (!toast) return;
    toast->Enqueue(icon, text, seconds);
    Vibrate();
}

// For failures the player must be told of. The program does not stop here: Quit sets a flag and
// the current or next normal frame ends it.
void CVorlArcadeApplication::EndWithMessage(const CTarrowString& text)
{
    ShowMessageBox(title, text);
    Quit();
}

// --- input and window events ---

void CVorlArcadeApplication::OnPointerDown(int button, int x, int y)
{
    screens.OnPointerDown(button, x, y);
}

void CVorlArcadeApplication::OnPointerMove(int button, int x, int y)
{
    screens.OnPointerMove(button, x, y);
}

void CVorlArcadeApplication::OnPointerUp(int button, int x, int y)
{
    screens.OnPointerUp(button, x, y);
}

void CVorlArcadeApplication::OnKeyDown(int keysym)
{
    screens.OnKeyDown(keysym);
}

void CVorlArcadeApplication::OnChar(int character)
{
    screens.OnChar(character);
}

void CVorlArcadeApplication::OnResize(int width, int height)
{
    ITarrowApplication::OnResize(width, height);
    screens.OnResize(width, height);
}

void CVorlArcadeApplication::SetActive(int isActive)
{
    ITarrowApplication::SetActive(isActive);
    if (game) game->OnActiveChanged(isActive);
    screens.OnActiveChanged(isActive);
    if (isActive) {
        if (soundEngine) soundEngine->SetPause(0);
        // Resumes music only if it was paused, so a stopped or finished track does not start by
        // itself. Play is given the player's own loop setting, which keeps a looping track
        // looping.
        if (musicPlayer && musicPlayer->GetState() == CTarrowSoundMusicPlayer::PAUSED)
            musicPlayer->Play(musicPlayer->GetLoop());
    } else {
        if (soundEngine) soundEngine->SetPause(1);
        if (musicPlayer && musicPlayer->GetState() == CTarrowSoundMusicPlayer::PLAYING) musicPlayer->Pause();
    }
    // The advert is dropped on both losing and regaining activity.
    screens.DropAdvert();
}

// --- preferences ---

int CVorlArcadeApplication::GetSoundVolume()
{
    if (soundEngine) return soundEngine->GetVolume();
    return settings ? settings->GetInt(CTarrowString(kSoundsVolume), 0) : 0;
}

// Clamps first, so the stored value and the engine's stay the same. The change is not written to
// disk here; that happens at the next Save, for example in OnGameStatus or OnDestroy.
void CVorlArcadeApplication::SetSoundVolume(int volume)
{
    volume = ClampVolume(volume);
    if (CVorlSettingsEntry* e = FindSetting(kSoundsVolume)) e->SetInt(volume);
    if (soundEngine) soundEngine->SetVolume(volume);
}

void CVorlArcadeApplication::SetSoundsMuted(int muted)
{
    if (CVorlSettingsEntry* e = FindSetting(kSoundsMute)) e->SetBool(muted);
    if (soundEngine) soundEngine->SetMute(muted);
}

int CVorlArcadeApplication::AreSoundsMuted()
{
    return settings ? settings->GetBool(CTarrowString(kSoundsMute), 0) : 0;
}

int CVorlArcadeApplication::GetMusicVolume()
{
    return settings ? settings->GetInt(CTarrowString(kMusicVolume), 0) : 0;
}

void CVorlArcadeApplication::SetMusicVolume(int volume)
{
    volume = ClampVolume(volume);
    if (CVorlSettingsEntry* e = FindSetting(kMusicVolume)) e->SetInt(volume);
    if (musicPlayer) musicPlayer->SetVolume(volume);
}

void CVorlArcadeApplication::SetMusicMuted(int muted)
{
    if (CVorlSettingsEntry* e = FindSetting(kMusicMute)) e->SetBool(muted);
    if (musicPlayer) musicPlayer->SetMute(muted);
}

int CVorlArcadeApplication::IsMusicMuted()
{
    return settings ? settings->GetBool(CTarrowString(kMusicMute), 0) : 0;
}

void CVorlArcadeApplication::SetAllMuted(int muted)
{
    SetSoundsMuted(muted);
    SetMusicMuted(muted);
}

// Each track gets a new player. The old one is stopped before the new file is tried, so a failed
// load returns its error and leaves no music playing.
TarrowResult CVorlArcadeApplication::PlayMusic(const CTarrowString& path, int loop)
{
    StopMusic();
    musicPlayer = new (std::nothrow) CTarrowSoundMusicPlayer();
    if (!musicPlayer) return TARROW_ERR_MEMORY;
    const TarrowResult result = musicPlayer->Load(this, path);
    if (result != TARROW_OK) {
        musicPlayer->Unload();
        delete musicPlayer;
        musicPlayer = nullptr;
        return result;
    }
    // Volume and mute are set before Play, so the track does not start at the player's own
    // defaults.
    musicPlayer->SetVolume(GetMusicVolume());
    musicPlayer->SetMute(IsMusicMuted());
    musicPlayer->Play(loop);
    return TARROW_OK;
}

void CVorlArcadeApplication::StopMusic()
{
    if (!musicPlayer) return;
    // The player's volume is written back before the player goes, so that the next PlayMusic
    // starts at the same level.
    if (CVorlSettingsEntry* e = FindSetting(kMusicVolume)) e->SetInt(musicPlayer->GetVolume());
    musicPlayer->Unload();
    delete musicPlayer;
    musicPlayer = nullptr;
}

// Unlike the sound and music setters, this one saves at once.
void CVorlArcadeApplication::SetVibrationsEnabled(int enabled)
{
    if (CVorlSettingsEntry* e = FindSetting(kVibrations)) e->SetBool(enabled);
    if (settings) settings->Save();
    if (device) device->SetVibrationsEnabled(enabled);
}

int CVorlArcadeApplication::AreVibrationsEnabled()
{
    return settings ? settings->GetBool(CTarrowString(kVibrations), 1) : 1;
}

CTarrowString& CVorlArcadeApplication::GetLoginString()
{
    // The session keeps the name; this copy lives until the next call.
    emptyLogin = session ? session->GetOwnName() : CTarrowString();
    return emptyLogin;
}

// --- identity ---

int CVorlArcadeApplication::GetScreenWidth()
{
    return graphicsExt ? graphicsExt->GetWidth() : 0;
}

int CVorlArcadeApplication::GetScreenHeight()
{
    return graphicsExt ? graphicsExt->GetHeight() : 0;
}

int CVorlArcadeApplication::GetGameId()
{
    return game ? game->GetGameId() : 0;
}

CTarrowString CVorlArcadeApplication::GetGameVersion()
{
    return game ? game->GetVersion() : CTarrowString();
}

// Without a game this answers 0, which AcceptsAdverts reads as a version that shows adverts.
int CVorlArcadeApplication::IsFullVersion()
{
    return game ? game->IsFullVersion() : 0;
}

CTarrowString CVorlArcadeApplication::GetGameKey()
{
    return game ? game->GetGameKey() : CTarrowString();
}

int CVorlArcadeApplication::GetMinPlayers()
{
    return game ? game->GetMinPlayers(0) : 0;
}

int CVorlArcadeApplication::GetMaxPlayers()
{
    return game ? game->GetMaxPlayers(0) : 0;
}

int CVorlArcadeApplication::GetReleaseId()
{
    return session ? session->GetReleaseId() : 0;
}

// A missing game and a game with an empty id both end in the built-in default, so callers get a
// non-empty id.
CTarrowString CVorlArcadeApplication::GetResellerId()
{
    CTarrowString id = game ? game->GetResellerId() : CTarrowString();
    if (id.GetLength() == 0) id = CTarrowString("Ovi");
    return id;
}

CTarrowString CVorlArcadeApplication::GetApplicationToken()
{
    return session ? session->GetToken() : CTarrowString();
}

CTarrowString CVorlArcadeApplication::GetApplicationCheck()
{
    return session ? CTarrowString(session->MakeWebCheck()) : CTarrowString();
}

// Fills all six entries in either case. Without a device object the static getters supply five of
// them, and entry 2 is left empty.
void CVorlArcadeApplication::GetDeviceInfo(CTarrowString info[6])
{
    if (device) {
        device->GetDeviceInfo(info);
        return;
    }
    info[0] = CVorlDevice::GetModel();
    info[1] = CVorlDevice::GetMaker();
    info[2] = CTarrowString();
    info[3] = CVorlDevice::GetOsName();
    info[4] = CVorlDevice::GetOsVersion();
    info[5] = CVorlDevice::GetExtra();
}

// --- going online ---

CVorlNetworkSession* CVorlArcadeApplication::MakeSession(TarrowResult* result)
{
    // Observers are added only after Init succeeded, so a session that failed has none to notify
    // when it is shut down. The result is set on each path: null comes with the error, a session
    // with TARROW_OK. The caller owns what is returned.
    CVorlNetworkSession* made = new (std::nothrow) CVorlNetworkSession();
    if (!made) {
        *result = TARROW_ERR_MEMORY;
        return nullptr;
    }
    *result = made->Init(this, static_cast<CVorlNetworkSession::StatusObserver*>(this));
    if (*result != TARROW_OK) {
        made->Shutdown();
        delete made;
        return nullptr;
    }
    made->AddLobbyObserver(this);
    made->AddGameObserver(this);
    made->AddAdvertisementObserver(this);
    return made;
}

// Does nothing when a session exists, so it can be called again. A failed connection is not an
// error: the session and screens are still made, and the player gets a message. Failing to make
// the session or push a screen is returned as an error.
TarrowResult CVorlArcadeApplication::StartOnline()
{
    if (session) return TARROW_OK;
    if (!connection) connection = new (std::nothrow) CVorlNetConnection();
    if (!connection) return TARROW_ERR_MEMORY;
    const int connected = connection->Connect() == TARROW_OK;

    TarrowResult result = TARROW_OK;
    session = MakeSession(&result);
    if (!session) return result;

    // Screen pointers are kept only once their push succeeded: a failed
    // push deletes the screen.
    if (IVorlLoginScreen* login = CreateLoginScreen()) {
        result = PushState(login);
        if (result != TARROW_OK) {
            EndWithMessage(CTarrowString("The login screen could not be started."));
            return result;
        }
        loginScreen = login;
    }
    if (IVorlMenuScreen* menu = CreateMenuScreen()) {
        result = PushState(menu);
        if (result != TARROW_OK) {
            EndWithMessage(CTarrowString("The lobby could not be started."));
            return result;
        }
        menuScreen = menu;
        // The menu screen owns the game from this point, so OnDestroy and the destructor must
        // leave it alone.
        gameHosted = 1;
    }
    if (!connected)
        OnServerNotice(session, -1, 0,
                       CTarrowString("Network error, could not connect to server. Please check your internet "
                                     "connection settings."));
    return TARROW_OK;
}

// Replaces the session while the screens stay on the stack. MakeSession registers this object as
// observer again, which the new session needs. Without a new session the program is asked to quit.
void CVorlArcadeApplication::RecreateSession()
{
    if (connection) connection->EnsureConnected();
    if (session) {
        session->Shutdown();
        delete session;
        session = nullptr;
    }
    TarrowResult result = TARROW_OK;
    session = MakeSession(&result);
    if (!session) Quit();
}

int CVorlArcadeApplication::DropSession()
{
    // Guards against re-entry: an event during the disconnection may lead back to Logout or
    // Relogin, which then return without dropping the session twice.
    if (loggingOut) return 0;
    loggingOut = 1;
    // The link-down events of the disconnection arrive while the flag is
    // set, so the game sees them as expected.
    if (session) {
        session->SendLogout();
        // The logout message is sent first, while the link is still there to carry it.
        session->Disconnect();
    }
    RecreateSession();
    loggingOut = 0;
    return 1;
}

// Returns 0 when a logout is already under way, else 1. The flag argument has no effect.
int CVorlArcadeApplication::Logout(int)
{
    if (!DropSession()) return 0;
    if (loginScreen) QueueStateActivation(loginScreen);
    return 1;
}

void CVorlArcadeApplication::Relogin()
{
    if (!DropSession()) return;
    if (loginScreen) {
        // Armed before the activation is queued, so the login screen already knows of the relogin
        // when it comes to the front. This is the one difference from Logout.
        loginScreen->ArmRelogin(1);
        QueueStateActivation(loginScreen);
    }
}

// --- session events ---

int CVorlArcadeApplication::MenuInFront()
{
    // The status handlers use this so that a screen covering the lobby is not disturbed;
    // connection flags are updated regardless.
    return menuScreen && screens.GetFront() == (IVorlState*)menuScreen;
}

void CVorlArcadeApplication::OnLobbyStatus(CVorlNetworkSession*, int state)
{
    if (state == 0) {
        lobbyConnected = 0;
        // The game gets loggingOut, so it can tell a loss the player asked for (1) from an
        // unexpected one (0).
        if (MenuInFront() && game) game->OnLobbyConnectionLost(loggingOut);
    } else if (state == 1) {
        lobbyConnected = 1;
    }
    if (MenuInFront()) menuScreen->OnLobbyStatus(state);
}

void CVorlArcadeApplication::OnGameStatus(CVorlNetworkSession*, int state)
{
    if (state == 0) {
        gameLinkUp = 0;
        // The || binds tighter than the ?:, so the game gets 1 if either a logout is under way or
        // its result is already reported. A link lost in mid-game gives 0.
        if (MenuInFront() && game) game->OnGameConnectionLost(loggingOut || game->IsResultReported() ? 1 : 0);
    } else if (state == 0x100) {
        gameLinkUp = 1;
    }
    if (MenuInFront()) menuScreen->OnGameStatus(state);
    if (settings) settings->Save();
}

// A non-zero asToast queues the text as a toast, otherwise it becomes a modal box. The two unnamed
// numbers are ignored.
void CVorlArcadeApplication::OnServerNotice(CVorlNetworkSession*, int, int asToast, const CTarrowString& text)
{
    if (asToast) {
        if (toast) {
            toast->Enqueue(nullptr, text, 0.0f);
            Vibrate();
        }
        return;
    }
    CVorlSimpleNotification* box = new (std::nothrow) CVorlSimpleNotification();
    if (!box) return;
    box->Setup(this, text);
    ShowModalNotification(box);
}

void CVorlArcadeApplication::OnGameEnded()
{
    if (menuScreen) menuScreen->RefreshProfileList();
}

void CVorlArcadeApplication::OnFindOpponentReply(CVorlNetworkSession*, int value, int gameId, int status)
{
    // A reply for another game's id is dropped.
    if (!menuScreen || !game || gameId != game->GetGameId()) return;
    menuScreen->OnFindOpponentReply(value, gameId, status);
}

void CVorlArcadeApplication::OnCancelFindReply(CVorlNetworkSession*) {}

void CVorlArcadeApplication::OnHistoryEntry(CVorlNetworkSession*, int index, const CVorlHistoryEntry* entry)
{
    if (menuScreen) menuScreen->ShowHistoryEntry(index, entry);
}

void CVorlArcadeApplication::OnRelation(CVorlNetworkSession*, int playerId, int kind, int value,
                                        const CTarrowString& text, const CTarrowString& name)
{
    if (menuScreen) menuScreen->ShowRelation(playerId, kind, value, text, name);
}

void CVorlArcadeApplication::OnChallengeReceived(CVorlNetworkSession*, int challengeId, const CTarrowString& name,
                                                 const CTarrowString& text)
{
    if (menuScreen) menuScreen->OnChallengeReceived(challengeId, name, text);
}

void CVorlArcadeApplication::OnChallengeAnswer(CVorlNetworkSession*, int playerId, const CTarrowString& name,
                                               const CTarrowString& text, int outcome)
{
    if (menuScreen) menuScreen->OnChallengeAnswer(playerId, name, text, outcome);
}

void CVorlArcadeApplication::OnGameData(CVorlNetworkSession*, const void* bytes, int length)
{
    if (game) game->OnGameData(bytes, length);
}

void CVorlArcadeApplication::OnGameReady(CVorlNetworkSession*, int, int gameFlag)
{
    // The lobby is closed and its dialogs and waiting state ended before the game starts, so that
    // none of them lies over it.
    if (menuScreen) {
        menuScreen->SetLobbyOpen(0);
        menuScreen->HideDialogs();
        menuScreen->EndWaitForMatch();
    }
    if (game) game->OnGameStarted(gameFlag);
    Vibrate();
}

void CVorlArcadeApplication::OnPlayerLeft(CVorlNetworkSession*, int playerId)
{
    // The player's own departure is not reported to the game.
    if (game && playerId != game->GetOwnPlayerId()) game->OnPlayerLeft(playerId);
}

// Adverts are taken while no game link is up and the game is not the full version. OnGameStatus
// keeps gameLinkUp current.
int CVorlArcadeApplication::AcceptsAdverts()
{
    return !gameLinkUp && !IsFullVersion();
}

void CVorlArcadeApplication::OnAdvert(CVorlNetworkSession* session, const CTarrowString& text,
                                      const CTarrowString& link, int& imageSize, const void* image,
                                      int& displayTime, int& closeDelay, CTarrowArray<int>& durations,
                                      const CTarrowString& text2)
{
    if (!AcceptsAdverts()) return;
    // One popup at a time: a new advert replaces the one held.
    CVorlAdvertisement* advert = dynamic_cast<CVorlAdvertisement*>(screens.GetAdvert());
    if (advert) {
        // The result is not needed: a refused advert leaves the one held as it was.
        advert->Replace(text, link, imageSize, image, displayTime, closeDelay, durations, text2);
    } else {
        advert = new (std::nothrow) CVorlAdvertisement();
        if (!advert) return;
        // Init builds the popup that Setup needs, so the order matters; 1 means success for both.
        // The screen stack gets the advert only after both succeeded, and until then it is
        // released and deleted here.
        if (advert->Init(this) != 1 ||
            advert->Setup(this, text, link, imageSize, image, displayTime, closeDelay, durations, text2) != 1) {
            advert->Release();
            delete advert;
            return;
        }
        screens.SetAdvert(advert);
    }
    // Here session is the parameter, which hides the member of that name. The query is set for a
    // replaced advert too, since the session may have been recreated since the popup was made.
    if (session) advert->SetLinkQuery(session->GetLinkQuery());
}

IVorlLoginScreen* CVorlArcadeApplication::CreateLoginScreen()
{
    return new (std::nothrow) CVorlLoginState();
}

IVorlMenuScreen* CVorlArcadeApplication::CreateMenuScreen()
{
    return new (std::nothrow) CVorlMenuState();
}
