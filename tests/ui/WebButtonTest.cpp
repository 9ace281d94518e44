/*
 * Taps a web button on a small screen and checks which URL reaches the host's device once its
 * placeholders are filled in. A WebScreen ties a recording host, a root and one button together; a
 * tap goes through the root's pointer routing, and the opened URL ends up in host.device.urls. The
 * table test varies the URL's host and the session state, and the others cover a screen with no
 * application or device, cloning, and percent encoding.
 */
#include <gtest/gtest.h>

#include <string>

#include "WidgetFixtures.h"
#include "support/TestWidgetHost.h"
#include "ui/WebButton.h"

namespace {

struct WebScreen {
    TestWidgetHost host;
    CWidget root;
    CWebButton* button;
    int clicks = 0;

    // Without an application the widgets get a null host, although the host member still exists,
    // so a test can look at its device and see that no URL arrived there.
    explicit WebScreen(bool withApplication)
    {
        CTarrowRect full = R(0, 0, 800, 480);
        root.Create(withApplication ? &host : nullptr, nullptr, &full);
        button = new CWebButton();
        CTarrowRect r = R(0, 0, 100, 40);
        button->Create(withApplication ? &host : nullptr, nullptr, &r);
        button->SetOnClick(Counter(&clicks));
        root.AddChild(button);
        host.gameId = 1234;
        host.releaseId = -7;
        host.reseller = CTarrowString("Ovi");
        // The token mixes reserved, blank and non-ASCII characters: &, =, the space, / and é have
        // to come out as %26, %3D, %20, %2F and %C3%A9.
        host.token = CTarrowString(L"t0k&n=1 /\x00e9");
        host.check = CTarrowString("abc123");
    }
    ~WebScreen() { root.Release(); }
    void Tap()
    {
        root.RoutePointerDown(0, 50, 20);
        root.RoutePointerUp(0, 50, 20);
    }
};

TEST(WebButton, PlaceholderTable)
{
    const std::string own = std::string("http://") + CWebButton::GetPlatformWebHost();
    const struct {
        const char* what;
        std::string url;
        int session;
        std::string opened;
    } cases[] = {
        { "first of each only, &amp; everywhere", own + "/a?g=APPLICATION_ID&amp;h=APPLICATION_ID&amp;r=RESELLER_ID", 0,
          own + "/a?g=1234&h=APPLICATION_ID&r=Ovi" },
        { "online, own host: encoded token and check", own + "/w?t=APPLICATION_TOKEN&c=APPLICATION_CHECK&v=RELEASE_ID", 1,
          own + "/w?t=t0k%26n%3D1%20%2F%C3%A9&c=abc123&v=-7" },
        { "before going online nothing needs the session",
          own + "/w?t=APPLICATION_TOKEN&c=APPLICATION_CHECK&v=RELEASE_ID&g=APPLICATION_ID", 0,
          own + "/w?t=APPLICATION_TOKEN&c=APPLICATION_CHECK&v=RELEASE_ID&g=1234" },
        { "another host never gets the token", "http://elsewhere.example.org/?t=APPLICATION_TOKEN&v=RELEASE_ID", 1,
          "http://elsewhere.example.org/?t=APPLICATION_TOKEN&v=-7" },
        { "a host that only starts like ours", own + ".evil.example.org/?t=APPLICATION_TOKEN", 1,
          own + ".evil.example.org/?t=APPLICATION_TOKEN" },
        { "user info before another host", own + "@evil.example.org/?t=APPLICATION_TOKEN", 1,
          own + "@evil.example.org/?t=APPLICATION_TOKEN" },
        { "https and a port on our host", std::string("HTTPS://") + CWebButton::GetPlatformWebHost() + ":8443/?c=APPLICATION_CHECK", 1,
          std::string("HTTPS://") + CWebButton::GetPlatformWebHost() + ":8443/?c=abc123" },
        { "a relative link is no link of ours", "/x?t=APPLICATION_TOKEN", 1, "/x?t=APPLICATION_TOKEN" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh screen per row keeps the opened URLs, clicks and session calls from adding up
        // across rows.
        WebScreen s(true);
        s.host.session = c.session;
        s.button->SetURL(CTarrowString(c.url.c_str()));
        s.Tap();
        ASSERT_EQ(s.host.device.urls.size(), 1u);
        EXPECT_EQ(s.host.device.urls[0], c.opened);
        EXPECT_EQ(s.clicks, 1);
        EXPECT_FLOAT_EQ(s.button->GetTimer(), s.button->GetDuration());   // it zooms back
        if (!c.session) {
            EXPECT_EQ(s.host.sessionCalls, 0);
        }
    }
}

TEST(WebButton, WithoutApplicationOrDeviceNothingOpens)
{
    WebScreen s(false);
    s.button->SetURL(CTarrowString("http://x/APPLICATION_ID"));
    s.Tap();
    EXPECT_TRUE(s.host.device.urls.empty());
    EXPECT_EQ(s.clicks, 1);
    EXPECT_GT(s.button->GetTimer(), 0.0f);

    WebScreen d(true);
    d.host.hasDevice = false;
    d.button->SetURL(CTarrowString("http://x/"));
    d.Tap();
    EXPECT_EQ(d.clicks, 1);

    // A copy keeps the URL.
    CWebButton* copy = (CWebButton*)d.button->Clone();
    EXPECT_EQ(Chars(*copy->GetURL()), "http://x/");
    // The clone was not added to a tree, so the test has to release and delete it itself.
    copy->Release();
    delete copy;
}

TEST(WebButton, PercentEncoding)
{
    // In the third row é and the euro sign become two and three UTF-8 bytes. The fourth is a
    // surrogate pair, joined into one code point of four bytes; in the fifth the high half stands
    // alone and turns into U+FFFD, which is EF BF BD.
    const struct {
        const wchar_t* in;
        const char* out;
    } cases[] = {
        { L"AZaz09-._~", "AZaz09-._~" },
        { L"a b+c&d=e?f/g#h%", "a%20b%2Bc%26d%3De%3Ff%2Fg%23h%25" },
        { L"\x00e9\x20ac", "%C3%A9%E2%82%AC" },
        { L"\xd83d\xde00", "%F0%9F%98%80" },
        { L"\xd800x", "%EF%BF%BDx" },
    };
    for (const auto& c : cases) EXPECT_EQ(Chars(CWebButton::PercentEncode(CTarrowString(c.in))), c.out);
}

}
