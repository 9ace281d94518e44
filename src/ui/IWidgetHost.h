#ifndef TARROW_UI_IWIDGETHOST_H
#define TARROW_UI_IWIDGETHOST_H

class CTarrowString;
class ITarrowApplication;
class IWidgetResources;
class IWidgetDevice;
class CTarrowSoundEngine;

// The application as the toolkit sees it: widgets, layout builders and action
// sequences keep this pointer (not owned). The platform application implements
// it beside the engine application it derives from.
class IWidgetHost {
public:
    virtual ~IWidgetHost() {}

    // The engine application: graphics extension, X window, screen size.
    virtual ITarrowApplication* GetEngineApplication() = 0;
    // The embedded resource manager.
    virtual IWidgetResources* GetResources() = 0;
    // The device object, or null before the platform has created it.
    virtual IWidgetDevice* GetDevice() = 0;
    // The sound engine, or null when sound is off or failed to start.
    virtual CTarrowSoundEngine* GetSoundEngine() = 0;

    // Identity for web links: the game's id, the release id from the server
    // (0 before it answered), the reseller id ("Ovi" when the game has none),
    // the login token and the web check value ("" while not online).
    virtual int GetGameId() = 0;
    virtual int GetReleaseId() = 0;
    virtual CTarrowString GetResellerId() = 0;
    virtual CTarrowString GetApplicationToken() = 0;
    virtual CTarrowString GetApplicationCheck() = 0;
    // 1 once a network session exists.
    virtual int HasNetworkSession() = 0;
};

#endif
