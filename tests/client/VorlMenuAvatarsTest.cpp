// The lobby menu screen logged in to the local platform server, which sends
// a picture of 2048 x 2048 pixels and 3.9 MB (inside the byte and pixel
// limits) as every player's avatar: more players' pictures than the picture
// decoder's budget holds arrive at once, and every avatar of the list's items
// shows in the end, the own profile's too, however full the decoder was
// when they came.
#include <gtest/gtest.h>

#include <stdio.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "FullPictureDecoder.h"
#include "LocalServerApp.h"
#include "ShippedPlatform.h"
#include "VorlServerFixture.h"
#include "client/VorlLoginState.h"
#include "client/VorlMenuState.h"
#include "client/VorlPlayerFilter.h"
#include "graphics/TarrowSurface.h"
#include "net/VorlNetConnection.h"
#include "net/VorlNetworkSession.h"
#include "net/VorlPlayerRecord.h"
#include "support/TestAlsa.h"
#include "support/TestDeviceBus.h"
#include "support/TestPictures.h"
#include "ui/PageButton.h"
#include "ui/ImageWidget.h"
#include "ui/TextWidget.h"

namespace {

const char kPassword[] = "pw-avatars";

// The program with the lobby menu screen, aimed at the test server.
class OnlineApp : public LocalServerApp {
public:
    IVorlMenuScreen* CreateMenuScreen() override { return menu = new CVorlMenuState(); }
    CVorlMenuState* menu = nullptr;
};

class MenuAvatars : public VorlServerFixture {
protected:
    void SetUp() override
    {
        VorlServerFixture::SetUp();
        const std::string avatar = folder + "/avatar.png";
        FILE* f = fopen(avatar.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        const std::string plain = TestPicturePlain(2048, 2048);
        ASSERT_GT(plain.size(), 3800000u);
        ASSERT_EQ(fwrite(plain.data(), 1, plain.size(), f), plain.size());
        ASSERT_EQ(fclose(f), 0);
        Start({ "--no-computer", "--avatar", avatar, "--link-buffer", "67108864", "--password-cost", "1",
                "--registrations-per-minute", "1000000", "--registrations-total-per-minute", "1000000",
                "--logins-per-minute", "1000000" });
        for (int i = 0; i < kPlayers; i++) {
            char name[16];
            snprintf(name, sizeof name, "avatar%02d", i);
            VorlTestClient c;
            ASSERT_TRUE(c.Enter(server->GetLobbyPort(), name, kPassword, true) && c.SendLogout()) << name;
        }
        ASSERT_FALSE(TestDisplay::Start().empty());
        TestAlsa::UseNull();
        static const bool bus = TestDeviceBus::StartService();
        ASSERT_TRUE(bus) << "no private bus or stand-in service";
        game = new TestGameState();
        game->name = "TarrowMenuAvatarsTest" + std::to_string(getpid());
        app = new OnlineApp();
        ASSERT_EQ(app->Open(server->GetLobbyPort(), game), 1);
        TestGLContext::PinDriver();
        ASSERT_TRUE(RunUntil([&] { return app->login && Front() == app->login; }));
        // The first player logs in.
        app->login->SetPageByIndex(CVorlLoginState::PAGE_LOGIN);
        ASSERT_NE(app->login->usernameField, nullptr);
        app->login->usernameField->SetText(CTarrowString("avatar00"));
        app->login->passwordField->SetText(CTarrowString(kPassword));
        app->login->StartLogin();
        ASSERT_TRUE(RunUntil([&] { return app->menu && Front() == (IVorlState*)app->menu; }));
        menu = app->menu;
    }
    void TearDown() override
    {
        if (app) {
            CTarrowString path;
            app->GetUserDataPath(path, CTarrowString("stats.dat"));
            app->Close();
            delete app;
            unlink(ShippedChars(path).c_str());
        }
        VorlServerFixture::TearDown();
    }
    IVorlState* Front() { return app->GetScreens().GetFront(); }
    // The lobby open on everyone.
    void OpenGlobalList()
    {
        menu->SetLobbyOpen(1);
        for (int i = 0; i < CVorlPlayerFilter::BUTTONS; i++)
            if (CVorlPlayerFilter::GetButton(i)->filter == 0) menu->ApplyFilter(i);
    }
    CWidget* FindInLobby(const char* name) { return menu->GetLobbyRoot()->FindChild(CTarrowString(name), -1); }
    // The own profile's item, once its page has shown it and its record came.
    CWidget* OwnProfileItem()
    {
        CWidget* list = FindInLobby("profile_list");
        CWidget* item = list ? list->FindChild(CTarrowString("0"), 1) : nullptr;
        return item && item->GetUserData() ? item : nullptr;
    }
    // The own profile shows the server's picture, held at its size (the
    // player's name belongs to the list item of the same player).
    bool OwnAvatarShown()
    {
        CWidget* item = OwnProfileItem();
        CWidget* w = item ? item->FindChild(CTarrowString("player_avatar"), -1) : nullptr;
        CTarrowSurface* s = w && w->IsKindOf(CImageWidget::GetClassType()) ? ((CImageWidget*)w)->GetSurface() : nullptr;
        return s && s->GetWidth() == 2048;
    }
    // Frames until done() holds, against a real-time deadline; whatever the
    // server sends comes over loopback between them.
    bool RunUntil(const std::function<bool()>& done)
    {
        return TestWait::Until(done, [&] {
            app->Frame(1.0f / 60.0f);
            usleep(1000);
        });
    }
    // The items of the players list, and how many of them show their player's own picture.
    int ItemsShowingTheirAvatar(int* items)
    {
        *items = 0;
        int shown = 0;
        CWidget* list = menu->GetLobbyPanel() ? menu->GetLobbyPanel()->FindChild(CTarrowString("players_list"), -1)
                                              : nullptr;
        if (!list) return 0;
        CTarrowArray<CWidget*>* children = list->GetChildren();
        for (int i = 0; i < children->GetCount(); i++) {
            CWidget* item = (*children)[i];
            const CVorlPlayerRecord* record = item ? (const CVorlPlayerRecord*)item->GetUserData() : nullptr;
            if (!record) continue;
            ++*items;
            shown += ShowsAvatarOf(item, record->id);
        }
        return shown;
    }
    // The item's avatar shows the player's picture (registered under the player's name).
    bool ShowsAvatarOf(CWidget* item, int playerId)
    {
        CWidget* w = item->FindChild(CTarrowString("player_avatar"), -1);
        const std::string name = "player_avatar_icon_" + std::to_string(playerId) + ".jpg";
        CTarrowSurface* named = app->FindSurface(CTarrowString(name.c_str()), nullptr);
        if (named) app->ReleaseSurface(named);
        return w && w->IsKindOf(CImageWidget::GetClassType()) && named &&
               ((CImageWidget*)w)->GetSurface() == named;
    }

    static const int kPlayers = 30;
    OnlineApp* app = nullptr;
    TestGameState* game = nullptr;
    CVorlMenuState* menu = nullptr;
};

// Every player's avatar at once, thirty of 3.9 MB where the decoder's queue
// holds 64 MiB: those it cannot take yet are asked for again, and every item
// shows its player's picture in the end.
TEST_F(MenuAvatars, EveryAvatarOfTheListShowsWhenMoreArriveThanTheBudgetHolds)
{
    OpenGlobalList();
    int items = 0;
    const bool all = RunUntil([&] { return ItemsShowingTheirAvatar(&items) == kPlayers && items == kPlayers; });
    const int shown = ItemsShowingTheirAvatar(&items);
    EXPECT_TRUE(all) << shown << " of " << items << " items show their avatar";
    EXPECT_EQ(menu->GetRefusedAvatars().GetCount(), 0);
    EXPECT_TRUE(server->IsRunning());
}

// The decoder full when the list's and the own profile's avatars come: each
// is refused, kept as a request, and once the decoder has room again the
// server is asked for it and it shows.
TEST_F(MenuAvatars, AvatarsRefusedWhileTheDecoderIsFullShowOnceThereIsRoom)
{
    CVorlPictureClient holder, waiting;
    holder.Attach(app->GetPictureDecoder());
    waiting.Attach(app->GetPictureDecoder());
    int64_t queued = 0;
    ASSERT_NO_FATAL_FAILURE(FillPictureDecoder(*app->GetPictureDecoder(), holder, waiting, &queued));
    OpenGlobalList();
    const CVorlRefusedPictures& refused = menu->GetRefusedAvatars();
    ASSERT_TRUE(RunUntil([&] { return refused.GetCount() == kPlayers; })) << refused.GetCount() << " refused";
    CWidget* profile = FindInLobby("page_profile");
    ASSERT_TRUE(profile && profile->IsKindOf(CPageButton::GetClassType()));
    ((CPageButton*)profile)->OnClick();
    const int own = game->GetOwnPlayerId();
    ASSERT_GE(own, 0);
    ASSERT_TRUE(RunUntil([&] { return OwnProfileItem() && refused.Find(own, CVorlAvatarQueue::KIND_OWN) >= 0; }))
        << "the own profile's item " << (OwnProfileItem() ? "shows" : "is missing");
    int items = 0;
    EXPECT_EQ(ItemsShowingTheirAvatar(&items), 0);
    EXPECT_FALSE(OwnAvatarShown());
    // Room again.
    holder.Cancel();
    waiting.Cancel();
    EXPECT_TRUE(RunUntil([&] { return OwnAvatarShown(); })) << "the own avatar was lost";
    const bool all = RunUntil([&] { return ItemsShowingTheirAvatar(&items) == items && items == kPlayers; });
    EXPECT_TRUE(all) << ItemsShowingTheirAvatar(&items) << " of " << items << " items show their avatar";
    EXPECT_EQ(refused.GetCount(), 0);
}

}  // namespace
