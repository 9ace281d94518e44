#ifndef TARROW_CLIENT_VORLAPPLICATION_H
#define TARROW_CLIENT_VORLAPPLICATION_H

#include "app/TarrowApplication.h"
#include "client/VorlDevice.h"
#include "client/VorlResourceManager.h"
#include "ui/IWidgetHost.h"

class CTarrowSoundMusicPlayer;
class CVorlAchievementStation;
class CVorlPictureDecoder;
class CVorlSettings;

/*
 * The platform application: the engine application with the resource
 * manager embedded, and the services that screens, widgets, the session and
 * the game reach through it. The toolkit sees it as its IWidgetHost.
 * CVorlArcadeApplication is the one concrete application.
 */
class CVorlApplication : public ITarrowApplication, public CVorlResourceManager, public IWidgetHost {
public:
    // Takes ownership of the extension (the engine application's).
    explicit CVorlApplication(ITarrowGraphicsExt* ext) : ITarrowApplication(ext) {}
    CVorlApplication() {}
    ~CVorlApplication() override {}

    // Ends the program at the end of the next frame.
    virtual void Quit() = 0;
    virtual int Logout(int flag) = 0;
    virtual void Relogin() = 0;
    virtual TarrowResult StartOnline() = 0;
    // Black, with the built-in logo in the bottom-right corner.
    virtual void DrawSplash() = 0;

    // Preferences. Volumes are hundredths of a decibel, -10000 (silent) to 0.
    virtual int GetSoundVolume() = 0;
    virtual void SetSoundVolume(int volume) = 0;
    virtual void SetSoundsMuted(int muted) = 0;
    virtual int AreSoundsMuted() = 0;
    virtual int GetMusicVolume() = 0;
    virtual void SetMusicVolume(int volume) = 0;
    virtual void SetMusicMuted(int muted) = 0;
    virtual int IsMusicMuted() = 0;
    virtual void SetAllMuted(int muted) = 0;
    virtual TarrowResult PlayMusic(const CTarrowString& path, int loop) = 0;
    virtual void StopMusic() = 0;
    virtual CTarrowSoundMusicPlayer* GetMusicPlayer() = 0;
    virtual void SetVibrationsEnabled(int enabled) = 0;
    virtual int AreVibrationsEnabled() = 0;

    CVorlDevice* GetDevice() override = 0;
    virtual CVorlSettings* GetSettings() = 0;
    virtual CVorlAchievementStation* GetAchievementStation() = 0;
    // The worker that decodes pictures from the server; null when there is none.
    virtual CVorlPictureDecoder* GetPictureDecoder() { return nullptr; }
    virtual void ReservedHook() = 0;
    virtual CTarrowString& GetLoginString() = 0;

    // The toolkit's view.
    ITarrowApplication* GetEngineApplication() override { return this; }
    IWidgetResources* GetResources() override { return this; }
};

#endif
