/*
 * Supplies fixed answers in place of a running application, so that layouts can be built without a
 * screen. Only file reading does real work, passed on to the caller's reader.
 */
#include "ui/OfflineWidgetHost.h"

#include "core/TarrowString.h"

int COfflineWidgetHost::CResources::ReadFile(const CTarrowString& name, uint8_t** data)
{
    // Without a reader the result is 0 and *data is left unwritten.
    return files ? files->ReadFile(name, data) : 0;
}

void COfflineWidgetHost::CDevice::GetDeviceInfo(CTarrowString& model, CTarrowString& maker, CTarrowString& imei,
                                                CTarrowString& osName, CTarrowString& osVersion,
                                                CTarrowString& extra)
{
    // Constant values make device conditions come out the same on whatever machine runs the build.
    model = CTarrowString("N900");
    maker = CTarrowString("Nokia");
    imei = CTarrowString();
    osName = CTarrowString("Linux (Maemo)");
    osVersion = CTarrowString("4.1");
    extra = CTarrowString();
}

CTarrowString COfflineWidgetHost::GetResellerId() { return CTarrowString("Ovi"); }
CTarrowString COfflineWidgetHost::GetApplicationToken() { return CTarrowString(); }
CTarrowString COfflineWidgetHost::GetApplicationCheck() { return CTarrowString(); }
