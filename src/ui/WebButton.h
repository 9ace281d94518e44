#ifndef TARROW_UI_WEBBUTTON_H
#define TARROW_UI_WEBBUTTON_H

#include "core/TarrowString.h"
#include "ui/ZoomButton.h"

// A zoom button that opens its URL in the device's browser when clicked.
// "&amp;" becomes "&", then the first "APPLICATION_ID", "RELEASE_ID",
// "RESELLER_ID", "APPLICATION_TOKEN" and "APPLICATION_CHECK" are filled from the
// application. The release id, token and check exist only once a network
// session does; before that their placeholders stay. The token and check are
// percent-encoded and go only into http(s) URLs of the platform's own web host
// (GetPlatformWebHost, a build setting).
class CWebButton : public CZoomButton {
public:
    WIDGET_DECLARE_TYPE()
    virtual const CTarrowString* GetURL() { return &url; }
    virtual void SetURL(const CTarrowString& u) { url = u; }

    CWidget* NewInstance() override { return new CWebButton(); }
    void CopyFrom(CWidget* source) override;
    void OnClick() override;

    // The URL that a click opens now (placeholders filled); "" without an application.
    CTarrowString ResolveURL();

    static const char* GetPlatformWebHost();
    // 1 when the URL is http or https on the platform's web host.
    static int IsPlatformURL(const CTarrowString& u);
    // RFC 3986: unreserved characters kept, every other byte of the UTF-8 form as %XX.
    static CTarrowString PercentEncode(const CTarrowString& s);

protected:
    CTarrowString url;
};

#endif
