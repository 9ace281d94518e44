#ifndef TARROW_UI_IWIDGETDEVICE_H
#define TARROW_UI_IWIDGETDEVICE_H

class CTarrowString;

// The device services the toolkit uses (vibration, the browser, device
// information). The platform client's device object implements it.
class IWidgetDevice {
public:
    virtual ~IWidgetDevice() {}

    // A short pulse when vibration is enabled; the argument is not used.
    virtual void Vibrate(int pattern) = 0;
    // Asks the browser to open the URL; failures are ignored.
    virtual void OpenUrl(const CTarrowString& url) = 0;
    // Model, maker, IMEI, system name, system version, and an empty text.
    virtual void GetDeviceInfo(CTarrowString& model, CTarrowString& maker, CTarrowString& imei,
                               CTarrowString& osName, CTarrowString& osVersion,
                               CTarrowString& extra) = 0;
};

#endif
