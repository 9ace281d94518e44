#ifndef TARROW_CLIENT_VORLDEVICE_H
#define TARROW_CLIENT_VORLDEVICE_H

#include <stdint.h>

#include "core/TarrowString.h"
#include "ui/IWidgetDevice.h"

class ITarrowApplication;

// How long a device call waits for its service's answer, in milliseconds.
const int VORL_DEVICE_CALL_TIMEOUT_MS = 1000;

/*
 * The handset's services: a vibration pulse, the browser, and the device's
 * identity. Vibration, the browser and the IMEI are blocking method calls on
 * the system D-Bus (dbus-glib) to the device's mode-control, browser and SIM
 * services, each waiting at most VORL_DEVICE_CALL_TIMEOUT_MS; a missing bus
 * or service makes them do nothing (the IMEI is then empty). Main thread only.
 */
class CVorlDevice : public IWidgetDevice {
public:
    CVorlDevice();
    ~CVorlDevice() override;

    // Keeps the application (not owned), enables vibrations; 1.
    int Init(ITarrowApplication* application);
    void Shutdown() {}

    void SetVibrationsEnabled(int enabled) { vibrationsEnabled = enabled ? 1 : 0; }
    int AreVibrationsEnabled() const { return vibrationsEnabled; }

    // One touch-screen pulse when vibrations are enabled; the argument is not used.
    void Vibrate(int pattern) override;
    // Asks the browser to open an http or https URL; other schemes are
    // refused. The units are cut to 8 bits; bytes that a URL cannot carry
    // as they are (controls, space, 0x7F and above) travel percent-encoded.
    void OpenUrl(const CTarrowString& url) override;
    // The IMEI that the SIM service reports, or empty on any failure.
    void GetImei(CTarrowString& out);
    // Model, maker, IMEI, system name, system version, and an empty text.
    void GetDeviceInfo(CTarrowString info[6]);
    void GetDeviceInfo(CTarrowString& model, CTarrowString& maker, CTarrowString& imei, CTarrowString& osName,
                       CTarrowString& osVersion, CTarrowString& extra) override;

    // Every byte but A-Z, a-z and 0-9 becomes "%XX" (units cut to 8 bits).
    static void PercentEncode(CTarrowString& text);
    // The URL's bytes as the browser gets them (one unit each) and 1, or 0
    // when the URL is refused.
    static int MakeBrowserUrl(const CTarrowString& url, CTarrowString& out);

    static CTarrowString GetModel() { return CTarrowString("N900"); }
    static CTarrowString GetMaker() { return CTarrowString("Nokia"); }
    static CTarrowString GetOsName() { return CTarrowString("Linux (Maemo)"); }
    static CTarrowString GetOsVersion() { return CTarrowString("4.1"); }
    static CTarrowString GetExtra() { return CTarrowString(); }

    ITarrowApplication* application;
    int32_t vibrationsEnabled;
};

#endif
