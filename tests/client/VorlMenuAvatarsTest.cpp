// The lobby menu screen logged in to the local platform server, which sends
// a picture of 2048 x 2048 pixels and 3.9 MB (inside the byte and pixel
// limits) as every player's avatar: more players' pictures than the picture
// decoder's budget holds arrive at once, and every avatar of the list's items
// shows in the end, the own profile's too, however full the decoder was
// when they came. The server may also answer the queries that ask again
// for them without pictures, or not at all, or leave one page's unanswered;
// and the own profile's record outlives a new query of the list.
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
#include "support/TestWait.h"
#include "ui/ImageWidget.h"
#include "ui/InfiniteList.h"
#include "ui/PageButton.h"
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
    void SetUp() override { SetUpWith({}); }
    // The server with these options besides the avatar (the large picture
    // when none is given), that many players, and the first one logged in.
    void SetUpWith(const std::vector<std::string>& more, int players = kPlayers, std::string picture = "")
    {
        VorlServerFixture::SetUp();
        if (picture.empty()) {
            picture = TestPicturePlain(2048, 2048);
            ASSERT_GT(picture.size(), 3800000u);
        }
        const std::string avatar = folder + "/avatar.png";
        FILE* f = fopen(avatar.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(fwrite(picture.data(), 1, picture.size(), f), picture.size());
        ASSERT_EQ(fclose(f), 0);
        std::vector<std::string> options = { "--no-computer", "--verbose", "--avatar", avatar, "--link-buffer",
                                             "67108864", "--password-cost", "1", "--registrations-per-minute",
                                             "1000000", "--registrations-total-per-minute", "1000000",
                                             "--logins-per-minute", "1000000" };
        options.insert(options.end(), more.begin(), more.end());
        Start(options);
        for (int i = 0; i < players; i++) {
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
        holder.Attach(nullptr);
        waiting.Attach(nullptr);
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
    // The lobby open on everyone, or on the players of the own place (everyone else here).
    void OpenList(int filter = 0)
    {
        menu->SetLobbyOpen(1);
        for (int i = 0; i < CVorlPlayerFilter::BUTTONS; i++)
            if (CVorlPlayerFilter::GetButton(i)->filter == filter) menu->ApplyFilter(i);
    }
    CWidget* FindInLobby(const char* name) { return menu->GetLobbyRoot()->FindChild(CTarrowString(name), -1); }
    // The decoder full of the test's own pictures (FillPictureDecoder), until FreeDecoder.
    void FillDecoder()
    {
        holder.Attach(app->GetPictureDecoder());
        waiting.Attach(app->GetPictureDecoder());
        int64_t queued = 0;
        FillPictureDecoder(*app->GetPictureDecoder(), holder, waiting, &queued);
    }
    // Room again.
    void FreeDecoder()
    {
        holder.Cancel();
        waiting.Cancel();
    }
    // Frames until n avatars of the list were refused and n items have their records.
    bool UntilListRefused(int n)
    {
        int items = 0;
        const CVorlRefusedPictures& refused = menu->GetRefusedAvatars();
        const bool done = RunUntil([&] {
            ItemsShowingTheirAvatar(&items);
            return refused.GetCount() == n && items == n;
        });
        EXPECT_TRUE(done) << refused.GetCount() << " refused, " << items << " items with their record";
        return done;
    }
    // A page of the lobby ("page_players", "page_profile").
    void OpenPage(const char* button)
    {
        CWidget* page = FindInLobby(button);
        ASSERT_TRUE(page && page->IsKindOf(CPageButton::GetClassType())) << button;
        ((CPageButton*)page)->OnClick();
    }
    CInfiniteList* PlayersList()
    {
        CWidget* list = FindInLobby("players_list");
        return list && list->IsKindOf(CInfiniteList::GetClassType()) ? (CInfiniteList*)list : nullptr;
    }
    // The player queries the server logged (--verbose).
    int QueriesLogged() { return VorlTestCountLines(server->ReadLog(), { "player query from" }); }
    // Once the server has logged a query sent after everything the screen
    // sent so far: the queries the screen sent since `before` was counted.
    int QueriesSince(int before)
    {
        // Offset 1000 matches no one and no other query's key.
        menu->GetSession()->QueryPlayers(0, CTarrowString("marker"), 0, 0, 1000, 1, nullptr, nullptr);
        EXPECT_TRUE(RunUntil([&] { return VorlTestCountLines(server->ReadLog(), { "search \"marker\"" }) == 1; }));
        return QueriesLogged() - before - 1;
    }
    // Frames over that many seconds of frame time, with whatever the server sends between them.
    void FramesFor(float seconds)
    {
        for (float t = 0.0f; t < seconds; t += 1.0f / 60.0f) {
            app->Frame(1.0f / 60.0f);
            usleep(200);
        }
    }
    // The own profile's item, once its page has shown it and its record came.
    CWidget* OwnProfileItem()
    {
        CWidget* list = FindInLobby("profile_list");
        CWidget* item = list ? list->FindChild(CTarrowString("0"), 1) : nullptr;
        return item && item->GetUserData() ? item : nullptr;
    }
    // The own profile's page shown, with its record, and its avatar refused (the decoder filled first).
    void UntilOwnAvatarRefused()
    {
        menu->SetLobbyOpen(1);
        ASSERT_NO_FATAL_FAILURE(OpenPage("page_profile"));
        const CVorlRefusedPictures& refused = menu->GetRefusedAvatars();
        const int own = game->GetOwnPlayerId();
        ASSERT_TRUE(RunUntil([&] { return OwnProfileItem() && refused.Find(own, CVorlAvatarQueue::KIND_OWN) >= 0; }))
            << "the own profile's item " << (OwnProfileItem() ? "has its record" : "has no record");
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
    // The items of the players list that have their record, and how many of them show their player's own picture.
    int ItemsShowingTheirAvatar(int* items)
    {
        *items = 0;
        int shown = 0;
        CWidget* list = PlayersList();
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

    static constexpr int kPlayers = 30;
    CVorlPictureClient holder, waiting;   // the test's pictures filling the decoder
    OnlineApp* app = nullptr;
    TestGameState* game = nullptr;
    CVorlMenuState* menu = nullptr;
};

// Every player's avatar at once, thirty of 3.9 MB where the decoder's queue
// holds 64 MiB: those it cannot take yet are asked for again, and every item
// shows its player's picture in the end.
TEST_F(MenuAvatars, EveryAvatarOfTheListShowsWhenMoreArriveThanTheBudgetHolds)
{
    OpenList();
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
    ASSERT_NO_FATAL_FAILURE(FillDecoder());
    OpenList();
    const CVorlRefusedPictures& refused = menu->GetRefusedAvatars();
    ASSERT_TRUE(RunUntil([&] { return refused.GetCount() == kPlayers; })) << refused.GetCount() << " refused";
    ASSERT_NO_FATAL_FAILURE(OpenPage("page_profile"));
    const int own = game->GetOwnPlayerId();
    ASSERT_GE(own, 0);
    ASSERT_TRUE(RunUntil([&] { return OwnProfileItem() && refused.Find(own, CVorlAvatarQueue::KIND_OWN) >= 0; }))
        << "the own profile's item " << (OwnProfileItem() ? "shows" : "is missing");
    int items = 0;
    EXPECT_EQ(ItemsShowingTheirAvatar(&items), 0);
    EXPECT_FALSE(OwnAvatarShown());
    FreeDecoder();
    EXPECT_TRUE(RunUntil([&] { return OwnAvatarShown(); })) << "the own avatar was lost";
    const bool all = RunUntil([&] { return ItemsShowingTheirAvatar(&items) == items && items == kPlayers; });
    EXPECT_TRUE(all) << ItemsShowingTheirAvatar(&items) << " of " << items << " items show their avatar";
    EXPECT_EQ(refused.GetCount(), 0);
}

// A refused avatar at a page's first index is asked for again in the frame
// in which the list loads the page's other items anew (as when they are
// scrolled back): the page has one query under way, and its reply gives
// every item of the page its record; every avatar shows in the end.
TEST_F(MenuAvatars, ItemsLoadedWhileTheirPageIsAskedForAgainGetTheirRecords)
{
    ASSERT_NO_FATAL_FAILURE(FillDecoder());
    OpenList();
    const CVorlRefusedPictures& refused = menu->GetRefusedAvatars();
    ASSERT_TRUE(UntilListRefused(kPlayers));
    int items = 0;
    CInfiniteList* list = PlayersList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetPageSize(), 10);
    // Items 11 on go; their avatars no longer wait.
    list->SetMaxIndex(10);
    ASSERT_EQ(refused.GetCount(), 11);
    // Room again, and the items come back in the next frame, after its asks.
    FreeDecoder();
    list->SetMaxIndex(kPlayers - 1);
    const bool all = RunUntil([&] { return ItemsShowingTheirAvatar(&items) == kPlayers && items == kPlayers; });
    EXPECT_TRUE(all) << items << " items with their record, " << ItemsShowingTheirAvatar(&items)
                     << " with their avatar";
    EXPECT_EQ(refused.GetCount(), 0);
}

// The own profile's avatar refused while the decoder is full, then a new
// query of the list: the list's pictures go with it, the own one still
// waits and shows once there is room.
TEST_F(MenuAvatars, TheOwnAvatarWaitingForRoomOutlivesANewQueryOfTheList)
{
    ASSERT_NO_FATAL_FAILURE(FillDecoder());
    ASSERT_NO_FATAL_FAILURE(UntilOwnAvatarRefused());
    const CVorlRefusedPictures& refused = menu->GetRefusedAvatars();
    const int own = game->GetOwnPlayerId();
    ASSERT_NO_FATAL_FAILURE(OpenPage("page_players"));
    OpenList();
    EXPECT_GE(refused.Find(own, CVorlAvatarQueue::KIND_OWN), 0) << "the list's new query dropped the own avatar";
    FreeDecoder();
    EXPECT_TRUE(RunUntil([&] { return OwnAvatarShown(); })) << "the own avatar was lost";
}

// A new query of the list in the frame after the own profile's item asked
// for its record, before the reply came: the session drops that query with
// the list's, and the own record is asked for again and shows.
TEST_F(MenuAvatars, TheOwnProfileGetsItsRecordWhenANewQueryDropsItsQuery)
{
    menu->SetLobbyOpen(1);
    ASSERT_NO_FATAL_FAILURE(OpenPage("page_profile"));
    CWidget* list = FindInLobby("profile_list");
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(TestWait::Until([&] { return list->FindChild(CTarrowString("0"), 1) != nullptr; },
                                [&] { app->Frame(1.0f / 60.0f); }));
    ASSERT_EQ(OwnProfileItem(), nullptr) << "the reply came in the frame of its query";
    OpenList();
    EXPECT_TRUE(RunUntil([&] { return OwnProfileItem() != nullptr; })) << "the own profile never got its record";
}

// The server answers a query for players it sent before with their records
// alone, as when their avatars went since (records), or not at all (silent).
class MenuAvatarsKnownPlayers : public MenuAvatars, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override { SetUpWith({ "--known-players", GetParam() }); }
};

// Every picture refused, the list's (the 29 other players, pages 0, 10 and
// 20) and the own profile's, then room: each page and the own profile is
// asked for again once. Answered without pictures, each request ends with
// its reply and the items keep the default picture; unanswered, each
// re-ask lapses once its reply is late: the session lets go of its key and
// its requests end, holding no room. Nothing is asked for again afterwards.
TEST_P(MenuAvatarsKnownPlayers, AskedAgainOncePerPageAndNotAgainWithoutAPicture)
{
    ASSERT_NO_FATAL_FAILURE(FillDecoder());
    OpenList(1);
    const CVorlRefusedPictures& refused = menu->GetRefusedAvatars();
    ASSERT_TRUE(UntilListRefused(kPlayers - 1));
    int items = 0;
    ASSERT_NO_FATAL_FAILURE(OpenPage("page_profile"));
    const int own = game->GetOwnPlayerId();
    ASSERT_TRUE(RunUntil([&] { return refused.Find(own, CVorlAvatarQueue::KIND_OWN) >= 0; }));
    CVorlNetworkSession* session = menu->GetSession();
    ASSERT_EQ(session->GetPendingQueryCount(), 0);
    const int before = QueriesLogged();
    FreeDecoder();
    EXPECT_TRUE(RunUntil([&] { return refused.GetCount() == 0 && session->GetPendingQueryCount() == 0; }))
        << refused.GetCount() << " requests left, " << session->GetPendingQueryCount() << " queries pending";
    // A minute of frames with nothing new.
    FramesFor(60.0f);
    EXPECT_EQ(QueriesSince(before), 4);
    EXPECT_EQ(refused.GetHeldBytes(), 0);
    EXPECT_EQ(refused.GetCount(), 0);
    EXPECT_EQ(ItemsShowingTheirAvatar(&items), 0);
    EXPECT_EQ(items, kPlayers - 1);
    EXPECT_FALSE(OwnAvatarShown());
    EXPECT_TRUE(server->IsRunning());
}

INSTANTIATE_TEST_SUITE_P(ReAsks, MenuAvatarsKnownPlayers, ::testing::Values("records", "silent"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// Eighty players with small avatars, from a server that never answers the
// re-ask of page 20 (it answers every other query, pictures and all). The
// list's items 0 to 49 get their records while the decoder is full, then
// every page is asked again; the list scrolls down until items 0 to 29 are
// forgotten, and back up, which loads them anew: before page 20's re-ask
// lapses (its items wait for its reply meanwhile) or after. Page 20 is
// asked once more and its items get their records; then nothing is asked.
class MenuAvatarsUnansweredReAsk : public MenuAvatars, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override { SetUpWith({ "--silent-page", "20" }, kMany, TestPictureEncoded("png", 64, 64)); }
    // The queries for page 20 that the server logged.
    int QueriesOfPage20() { return VorlTestCountLines(server->ReadLog(), { "filter 0 offset 20 count 10" }); }
    // Scrolls the players list until its first item is `first` (a page a frame at most).
    bool ScrollListUntilFirst(CInfiniteList* list, int first)
    {
        const bool there = RunUntil([&] {
            if (list->GetFirstIndex() == first) return true;
            list->ScrollTo(list->GetScrollX(), list->GetFirstIndex() < first ? 1 << 30 : 0, 0.0f);
            return false;
        });
        EXPECT_TRUE(there) << "the list's first item is " << list->GetFirstIndex() << ", not " << first;
        return there;
    }
    // Items 20 to 29 have their records and their avatars' requests are asked for again.
    bool Page20AskedAgain(CInfiniteList* list)
    {
        const CVorlRefusedPictures& refused = menu->GetRefusedAvatars();
        for (int i = 20; i <= 29; i++) {
            CWidget* item = list->FindChild(CTarrowString(std::to_string(i).c_str()), 1);
            const CVorlPlayerRecord* record = item ? (const CVorlPlayerRecord*)item->GetUserData() : nullptr;
            const int at = record ? refused.Find(record->id, CVorlAvatarQueue::KIND_LIST) : -1;
            if (at < 0 || refused.Get(at).state != CVorlRefusedPictures::ASKED) return false;
        }
        return true;
    }
    // Items from..to of the players list that have their record.
    int ItemsWithTheirRecord(CInfiniteList* list, int from, int to)
    {
        int n = 0;
        for (int i = from; i <= to; i++) {
            CWidget* item = list->FindChild(CTarrowString(std::to_string(i).c_str()), 1);
            n += item && item->GetUserData() != nullptr;
        }
        return n;
    }
    static constexpr int kMany = 80;
};

TEST_P(MenuAvatarsUnansweredReAsk, ThePageIsLoadedAgainAndNotAskedAgainWithoutEnd)
{
    const bool afterTheLapse = GetParam();
    ASSERT_NO_FATAL_FAILURE(FillDecoder());
    OpenList();
    ASSERT_TRUE(UntilListRefused(50));
    CInfiniteList* list = PlayersList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetFirstIndex(), 0);
    ASSERT_EQ(QueriesOfPage20(), 1);
    FreeDecoder();
    ASSERT_TRUE(RunUntil([&] { return Page20AskedAgain(list); })) << "page 20 was not asked again";
    if (afterTheLapse) FramesFor(CVorlRefusedPictures::WAIT_SECONDS + 1.0f);
    // Down until items 0 to 29 are forgotten, and back up (a few frames).
    ASSERT_TRUE(ScrollListUntilFirst(list, kMany - 50));
    ASSERT_TRUE(ScrollListUntilFirst(list, 0));
    if (!afterTheLapse) {
        ASSERT_EQ(ItemsWithTheirRecord(list, 20, 29), 0) << "page 20's items came back after its re-ask lapsed";
    }
    const bool loaded = RunUntil([&] { return ItemsWithTheirRecord(list, 0, 49) == 50; });
    EXPECT_TRUE(loaded) << ItemsWithTheirRecord(list, 20, 29) << " of items 20 to 29 with their record, "
                        << ItemsWithTheirRecord(list, 0, 49) << " of 0 to 49; page 20 asked " << QueriesOfPage20()
                        << " times";
    // Idle frames, three times the re-asks' wait: nothing more is asked.
    const int before = QueriesLogged();
    FramesFor(3.0f * CVorlRefusedPictures::WAIT_SECONDS);
    EXPECT_EQ(QueriesSince(before), 0);
    EXPECT_EQ(QueriesOfPage20(), 3);
    EXPECT_TRUE(server->IsRunning());
}

INSTANTIATE_TEST_SUITE_P(ReAsks, MenuAvatarsUnansweredReAsk, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "ScrolledAfterItsReAskLapsed" : "ScrolledWhileItWaits");
                         });

// The own profile's avatar refused, then asked for again with its record
// query, which the server never answers; the profile is refreshed (as after
// a game) meanwhile, and its new record query is refused while the re-ask
// holds the key. Once the re-ask lapses, the record is asked for again, and
// the profile shows it and its picture.
class MenuAvatarsUnansweredOwnReAsk : public MenuAvatars {
protected:
    void SetUp() override { SetUpWith({ "--silent-page", "0" }); }
};

TEST_F(MenuAvatarsUnansweredOwnReAsk, TheOwnProfileRefreshedMeanwhileGetsItsRecord)
{
    ASSERT_NO_FATAL_FAILURE(FillDecoder());
    ASSERT_NO_FATAL_FAILURE(UntilOwnAvatarRefused());
    auto ownQueries = [&] { return VorlTestCountLines(server->ReadLog(), { "filter 32 offset 0 count 1" }); };
    ASSERT_EQ(ownQueries(), 1);
    const CVorlRefusedPictures& refused = menu->GetRefusedAvatars();
    const int own = game->GetOwnPlayerId();
    FreeDecoder();
    ASSERT_TRUE(RunUntil([&] {
        const int at = refused.Find(own, CVorlAvatarQueue::KIND_OWN);
        return at >= 0 && refused.Get(at).state == CVorlRefusedPictures::ASKED;
    })) << "the own avatar was not asked for again";
    menu->RefreshProfileList();
    ASSERT_TRUE(RunUntil([&] { return FindInLobby("profile_list")->FindChild(CTarrowString("0"), 1) != nullptr; }));
    EXPECT_TRUE(RunUntil([&] { return OwnProfileItem() != nullptr; })) << "the own profile never got its record";
    EXPECT_TRUE(RunUntil([&] { return OwnAvatarShown(); })) << "the own avatar was lost";
    EXPECT_EQ(ownQueries(), 3);
}

}  // namespace
