/*
 * Gives widgets a host whose answers are plain public fields: a test sets what the widgets will
 * read, runs them, then reads back what they asked for. The host hands out its own embedded
 * device, which keeps the opened addresses and a count of vibrations. The engine, resources and
 * sound pointers are borrowed, so the test keeps them alive while widgets use the host.
 */
#ifndef TARROW_TESTS_TESTWIDGETHOST_H
#define TARROW_TESTS_TESTWIDGETHOST_H

#include <string>
#include <vector>

#include "core/TarrowString.h"
#include "ui/IWidgetDevice.h"
#include "ui/IWidgetHost.h"

// The platform application as widgets see it, with settable identity and a
// device that records what it was asked to do.
class TestWidgetDevice : public IWidgetDevice {
public:
    std::vector<std::string> urls;
    int vibrations = 0;

    void Vibrate(int) override { vibrations++; }
    void OpenUrl(const CTarrowString& url) override
    {
        std::string s;
        // Narrows each character to one byte, so an address comes back unchanged only when its
        // characters fit in one.
        for (int i = 0; i < url.GetLength(); i++) s.push_back((char)url[i]);
        urls.push_back(s);
    }
    void GetDeviceInfo(CTarrowString& model, CTarrowString& maker, CTarrowString& imei, CTarrowString& osName,
                       CTarrowString& osVersion, CTarrowString& extra) override
    {
        model = CTarrowString("N900");
        maker = CTarrowString("Nokia");
        imei = CTarrowString("000000000000000");
        osName = CTarrowString("Linux (Maemo)");
        osVersion = CTarrowString("4.1");
        extra = CTarrowString();
    }
};

class TestWidgetHost : public IWidgetHost {
public:
    ITarrowApplication* engine = nullptr;
    IWidgetResources* resources = nullptr;
    TestWidgetDevice device;
    bool hasDevice = true;
    CTarrowSoundEngine* sound = nullptr;
    int gameId = 0;
    int releaseId = 0;
    CTarrowString reseller = CTarrowString("Ovi");
    CTarrowString token;
    CTarrowString check;
    int session = 0;
    // Calls of the identity operations that need a session.
    int sessionCalls = 0;

    ITarrowApplication* GetEngineApplication() override { return engine; }
    IWidgetResources* GetResources() override { return resources; }
    // The device is part of this host, so the pointer is valid only while the host lives.
    IWidgetDevice* GetDevice() override { return hasDevice ? &device : nullptr; }
    CTarrowSoundEngine* GetSoundEngine() override { return sound; }
    int GetGameId() override { return gameId; }
    int GetReleaseId() override
    {
        // Counted even while session is 0, which lets a test catch a widget that asks without a
        // session.
        sessionCalls++;
        return releaseId;
    }
    CTarrowString GetResellerId() override { return reseller; }
    CTarrowString GetApplicationToken() override
    {
        sessionCalls++;
        return token;
    }
    CTarrowString GetApplicationCheck() override
    {
        sessionCalls++;
        return check;
    }
    int HasNetworkSession() override { return session; }
};

#endif
