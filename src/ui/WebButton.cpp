/*
 * Opens a web page when clicked. The stored address is a template: ResolveURL fills its
 * placeholders in a copy at each click, so the identifiers are current and the template stays
 * reusable. The session's token and check are percent-encoded and filled in only if there is a
 * network session and IsPlatformURL accepts the address. The result goes to the device, and then
 * the ordinary button click runs.
 */
#include "ui/WebButton.h"

#include "ui/IWidgetDevice.h"
#include "ui/IWidgetHost.h"

#ifndef TARROW_WEB_HOST
#define TARROW_WEB_HOST "www.vorl.example.com"
#endif

WIDGET_DEFINE_TYPE(CWebButton, CZoomButton, "web_button")

const char* CWebButton::GetPlatformWebHost() { return TARROW_WEB_HOST; }

namespace {

// Changes ASCII letters only; other units are returned as they are.
TarrowChar Lower(TarrowChar c) { return c >= 'A' && c <= 'Z' ? (TarrowChar)(c + 32) : c; }

// 1 when u holds the ASCII text `s` (case-insensitively) at `at`.
int MatchAt(const CTarrowString& u, int at, const char* s)
{
    // The length is tested before the unit is read, so a string that ends too early is simply no
    // match.
    for (int i = 0; s[i]; i++)
        if (at + i >= u.GetLength() || Lower(u[at + i]) != Lower((TarrowChar)s[i])) return 0;
    return 1;
}

CTarrowString Decimal(int v)
{
    CTarrowString s;
    s.FormatInt(v, 10);
    return s;
}

}

int CWebButton::IsPlatformURL(const CTarrowString& u)
{
    int at;
    // The host starts right after the scheme, at index 7 or 8. Another scheme, or none, is
    // refused.
    if (MatchAt(u, 0, "http://")) at = 7;
    else if (MatchAt(u, 0, "https://")) at = 8;
    else return 0;
    const char* host = GetPlatformWebHost();
    // An empty host would match at the start of every address, so it is refused first.
    if (!host[0] || !MatchAt(u, at, host)) return 0;
    int end = at;
    while (host[end - at]) end++;
    // The host must end there: a path, a port, a query, a fragment or the end.
    if (end == u.GetLength()) return 1;
    // When the host text runs on into a letter or a dot, it is only the beginning of a longer name
    // and does not count.
    const TarrowChar next = u[end];
    return next == '/' || next == ':' || next == '?' || next == '#';
}

// Encodes the text as UTF-8 and writes each byte outside the unreserved set as % and two hex
// digits. A space becomes %20 and U+00E9 becomes %C3%A9; & becomes %26, so a value cannot end its
// own query parameter.
CTarrowString CWebButton::PercentEncode(const CTarrowString& s)
{
    static const char hex[] = "0123456789ABCDEF";
    CTarrowString out;
    // Both buffers keep a zero as their last unit, which ends the string built from them.
    TarrowChar piece[4] = { '%', 0, 0, 0 };
    TarrowChar plain[2] = { 0, 0 };
    for (int i = 0; i < s.GetLength(); i++) {
        uint32_t c = s[i];
        // Surrogate pairs to one code point; a lone surrogate becomes U+FFFD.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.GetLength() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600, written as %F0%9F%98%80. The
            // extra step of i skips the second half of the pair.
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00u);
            i++;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            plain[0] = (TarrowChar)c;
            out.Append(CTarrowString(plain));
            continue;
        }
        uint8_t bytes[4];
        int n;
        if (c < 0x80) {
            bytes[0] = (uint8_t)c;
            n = 1;
        } else if (c < 0x800) {
            bytes[0] = (uint8_t)(0xC0 | (c >> 6));
            bytes[1] = (uint8_t)(0x80 | (c & 0x3F));
            n = 2;
        } else if (c < 0x10000) {
            bytes[0] = (uint8_t)(0xE0 | (c >> 12));
            bytes[1] = (uint8_t)(0x80 | ((c >> 6) & 0x3F));
            bytes[2] = (uint8_t)(0x80 | (c & 0x3F));
            n = 3;
        } else {
            bytes[0] = (uint8_t)(0xF0 | (c >> 18));
            bytes[1] = (uint8_t)(0x80 | ((c >> 12) & 0x3F));
            bytes[2] = (uint8_t)(0x80 | ((c >> 6) & 0x3F));
            bytes[3] = (uint8_t)(0x80 | (c & 0x3F));
            n = 4;
        }
        for (int b = 0; b < n; b++) {
            piece[1] = (TarrowChar)hex[bytes[b] >> 4];
            piece[2] = (TarrowChar)hex[bytes[b] & 0xF];
            out.Append(CTarrowString(piece));
        }
    }
    return out;
}

CTarrowString CWebButton::ResolveURL()
{
    if (!application) return CTarrowString();
    CTarrowString u = url;
    // Done before any value is inserted, so that inserted values are not changed by it.
    u.ReplaceAll(CTarrowString("&amp;"), CTarrowString("&"));
    const int online = application->HasNetworkSession();
    u.ReplaceFirst(CTarrowString("APPLICATION_ID"), Decimal(application->GetGameId()));
    // Without a session this placeholder stays in the address as text.
    if (online) u.ReplaceFirst(CTarrowString("RELEASE_ID"), Decimal(application->GetReleaseId()));
    u.ReplaceFirst(CTarrowString("RESELLER_ID"), application->GetResellerId());
    // The login token and check go to the platform's own site only.
    if (online && IsPlatformURL(u)) {
        // The address was checked with the identifiers already filled in.
        u.ReplaceFirst(CTarrowString("APPLICATION_TOKEN"), PercentEncode(application->GetApplicationToken()));
        u.ReplaceFirst(CTarrowString("APPLICATION_CHECK"), PercentEncode(application->GetApplicationCheck()));
    }
    return u;
}

void CWebButton::OnClick()
{
    if (application) {
        const CTarrowString u = ResolveURL();
        if (IWidgetDevice* device = application->GetDevice()) device->OpenUrl(u);
    }
    // Runs even when there is no application or device to open the page.
    CZoomButton::OnClick();
}

void CWebButton::CopyFrom(CWidget* source)
{
    CZoomButton::CopyFrom(source);
    // The template is copied with its placeholders, and this button resolves them through its own
    // application.
    if (source && source != this && source->IsKindOf(GetClassType())) SetURL(*((CWebButton*)source)->GetURL());
}
