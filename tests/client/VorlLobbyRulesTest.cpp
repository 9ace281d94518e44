// The lobby's rules that need no screen: the player filters and their
// titles, paging, the volume sliders, the challenge selection, server texts
// shown without font codes, the challenge bookkeeping with its time-outs, and
// the queue of avatars waiting to be decoded.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "client/VorlAvatarQueue.h"
#include "client/VorlChallengeBook.h"
#include "client/VorlPlayerFilter.h"
#include "client/VorlPlayerSelection.h"
#include "client/VorlServerText.h"
#include "client/VorlSettings.h"
#include "client/VorlVolumeSlider.h"
#include "support/TestDirs.h"

namespace {

std::string Narrow(const CTarrowString& s)
{
    std::string out;
    for (int i = 0; i < s.GetLength(); i++) out.push_back((char)s[i]);
    return out;
}

TEST(PlayerFilter, ButtonsSetTheirFilterAndTitle)
{
    struct Row { const char* action; const char* toggle; int filter; const char* title; };
    const Row rows[] = {
        { "filter_players_global", "global", 0, "Global" },
        { "filter_players_region", "local", 1, "Local" },
        { "filter_players_buddy", "buddies", 24, "Buddies" },
        { "filter_players_rival", "rivals", 4, "Rivals" },
    };
    for (const Row& r : rows) {
        const SVorlFilterButton* b = CVorlPlayerFilter::FindAction(r.action);
        ASSERT_NE(b, nullptr) << r.action;
        EXPECT_STREQ(b->toggle, r.toggle);
        EXPECT_EQ(b->filter, r.filter);
        EXPECT_STREQ(b->title, r.title);
    }
    EXPECT_EQ(CVorlPlayerFilter::FindAction("filter_players"), nullptr);
    EXPECT_EQ(CVorlPlayerFilter::FindAction(nullptr), nullptr);
    EXPECT_EQ(CVorlPlayerFilter::GetButton(4), nullptr);
}

TEST(PlayerFilter, TheLobbyOpensOnBuddiesAndTitlesByTheFirstBit)
{
    EXPECT_EQ(CVorlPlayerFilter::Get(), 24);
    struct Row { int filter; const char* title; int global, local, buddies, rivals; };
    const Row rows[] = {
        { 24, "Buddy", 0, 0, 1, 0 },   // the lobby's own word, not the button's "Buddies"
        { 0, "", 0, 0, 0, 0 },
        { 1, "Local", 0, 1, 0, 0 },
        { 4, "Rival", 0, 0, 0, 1 },
        { 5, "Local", 0, 1, 0, 1 },
        { 32, "", 0, 0, 0, 0 },
    };
    for (const Row& r : rows) {
        EXPECT_STREQ(CVorlPlayerFilter::GetLobbyTitle(r.filter), r.title) << r.filter;
        const int want[4] = { r.global, r.local, r.buddies, r.rivals };
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(CVorlPlayerFilter::IsToggleOnAtLobby(CVorlPlayerFilter::GetButton(i), r.filter), want[i])
                << r.filter << " " << i;
    }
}

TEST(PlayerFilter, OneQueryPerPage)
{
    struct Row { int index, pageSize, offset; };
    const Row rows[] = {
        { 0, 10, 0 }, { 9, 10, 0 }, { 10, 10, 10 }, { 27, 10, 20 },
        { 5, 0, 0 }, { 15, -3, 10 },   // no list: pages of 10
        { 7, 1, 7 }, { -1, 10, -1 },
    };
    for (const Row& r : rows) EXPECT_EQ(CVorlPlayerFilter::GetPageOffset(r.index, r.pageSize), r.offset);
    // Scrolling through 95 items in pages of 12 asks for each page once.
    std::set<int> offsets;
    for (int i = 0; i < 95; i++) offsets.insert(CVorlPlayerFilter::GetPageOffset(i, 12));
    EXPECT_EQ(offsets.size(), 8u);
    EXPECT_EQ(*offsets.rbegin(), 84);
}

TEST(VolumeSlider, MapsBothWays)
{
    struct Row { float slider; int volume; };
    const Row fromSlider[] = {
        { 100.0f, 0 }, { 0.0f, -10000 }, { 50.0f, -5000 }, { 80.0f, -2000 }, { 33.333f, -6667 },
        { 0.004f, -10000 }, { 0.006f, -9999 }, { 150.0f, 0 }, { -20.0f, -10000 },
    };
    for (const Row& r : fromSlider) EXPECT_EQ(CVorlVolumeSlider::FromSlider(r.slider), r.volume) << r.slider;
    EXPECT_FLOAT_EQ(CVorlVolumeSlider::ToSlider(-2000), 80.0f);
    EXPECT_FLOAT_EQ(CVorlVolumeSlider::ToSlider(-10000), 0.0f);
    EXPECT_FLOAT_EQ(CVorlVolumeSlider::ToSlider(0), 100.0f);
    for (int v = -10000; v <= 0; v += 1)
        ASSERT_EQ(CVorlVolumeSlider::FromSlider(CVorlVolumeSlider::ToSlider(v)), v);
}

TEST(VolumeSlider, SliderSettingsSurviveARestartOfTheStore)
{
    const std::string path = TestDirs::Path("lobby-stats.dat");
    {
        CVorlSettings settings;
        settings.SetPath(CTarrowString(path.c_str()));
        settings.AddPlatformDefaults();
        settings.GetOrAddEntry(CTarrowString("__Vorl_Sounds_Volume"))->SetInt(CVorlVolumeSlider::FromSlider(37.0f));
        settings.GetOrAddEntry(CTarrowString("__Vorl_Music_Volume"))->SetInt(CVorlVolumeSlider::FromSlider(100.0f));
        settings.GetOrAddEntry(CTarrowString("__Vorl_Vibrations"))->SetBool(0);
        ASSERT_EQ(settings.Save(), 1);
        settings.DeleteEntries();
    }
    CVorlSettings again;
    again.SetPath(CTarrowString(path.c_str()));
    ASSERT_EQ(again.Load(), 1);
    EXPECT_FLOAT_EQ(CVorlVolumeSlider::ToSlider(again.GetInt(CTarrowString("__Vorl_Sounds_Volume"), 1)), 37.0f);
    EXPECT_FLOAT_EQ(CVorlVolumeSlider::ToSlider(again.GetInt(CTarrowString("__Vorl_Music_Volume"), 1)), 100.0f);
    EXPECT_EQ(again.GetBool(CTarrowString("__Vorl_Vibrations"), 1), 0);
    again.DeleteEntries();
}

TEST(PlayerSelection, CappedAtThePlayersBesideTheOwn)
{
    CVorlPlayerSelection sel;
    int dropped = 0;
    // Two players: picking another deselects the first.
    EXPECT_EQ(sel.Select(4, 104, 2, &dropped), 1);
    EXPECT_EQ(dropped, -1);
    EXPECT_EQ(sel.Select(2, 102, 2, &dropped), 1);
    EXPECT_EQ(dropped, 4);
    EXPECT_EQ(sel.GetCount(), 1);
    EXPECT_TRUE(sel.Contains(2));
    EXPECT_EQ(sel.Select(2, 102, 2, &dropped), 0);   // held already
    // Four players: three picks, the fourth drops the lowest index.
    sel.Clear();
    EXPECT_EQ(sel.Select(7, 107, 4, &dropped), 1);
    EXPECT_EQ(sel.Select(3, 103, 4, &dropped), 1);
    EXPECT_EQ(sel.Select(9, 109, 4, &dropped), 1);
    EXPECT_EQ(dropped, -1);
    EXPECT_EQ(sel.Select(5, 105, 4, &dropped), 1);
    EXPECT_EQ(dropped, 3);
    CTarrowArray<int> ids;
    sel.GetPlayerIds(ids);
    ASSERT_EQ(ids.GetCount(), 3);
    EXPECT_EQ(ids[0], 105);   // in the order of the list indexes
    EXPECT_EQ(ids[1], 107);
    EXPECT_EQ(ids[2], 109);
    EXPECT_EQ(sel.Deselect(7), 1);
    EXPECT_EQ(sel.Deselect(7), 0);
    // A one-player game has nobody to challenge.
    sel.Clear();
    EXPECT_EQ(sel.Select(1, 101, 1, &dropped), 0);
    EXPECT_EQ(sel.Select(1, 101, 0, nullptr), 0);
    EXPECT_EQ(sel.GetCount(), 0);
}

TEST(ServerText, FontColourCodesAreStripped)
{
    struct Row { const char* in; const char* out; };
    const Row rows[] = {
        { "plain", "plain" },
        { "$COLOR=0xFFFF0000Red", "Red" },
        { "a$COLOR=0x00000000b$COLOR=0x12345678c", "abc" },
        { "end$COLOR=0xFF", "end" },                          // a cut code hides the rest, as the font would
        { "$COL$COLOR=0xFFFFFFFFOR=0xFF00FF00x", "x" },       // a code joined by a removal
        { "$COLOR=0", "$COLOR=0" },                           // no code: the prefix is incomplete
        { "$color=0xFFFFFFFF", "$color=0xFFFFFFFF" },
        { "", "" },
    };
    for (const Row& r : rows)
        EXPECT_EQ(Narrow(CVorlServerText::StripColorCodes(CTarrowString(r.in))), r.out) << r.in;
}

TEST(ChallengeBook, OwnChallengeIsKeptApartFromAReceivedOne)
{
    CVorlChallengeBook book;
    book.StartChallenge(77);
    book.Receive(12);   // arrives while the own one waits
    EXPECT_EQ(book.GetOwnChallengeId(), 77);
    EXPECT_EQ(book.GetReceivedId(), 12);
    int id = 0;
    EXPECT_EQ(book.TakeReceived(&id), 1);
    EXPECT_EQ(id, 12);
    EXPECT_EQ(book.TakeReceived(&id), 0);
    EXPECT_EQ(book.EndWait(&id), 1);   // still withdrawn
    EXPECT_EQ(id, 77);
    EXPECT_EQ(book.EndWait(&id), 0);   // once
    EXPECT_EQ(id, 0);
}

TEST(ChallengeBook, WaitTimeOutsStopWhenTheWaitEnds)
{
    struct Row { int quick; float expiresAfter; };
    const Row rows[] = { { 0, 60.0f }, { 1, 30.0f } };
    for (const Row& r : rows) {
        CVorlChallengeBook book;
        if (r.quick) book.StartQuickMatch();
        else book.StartChallenge(5);
        EXPECT_EQ(book.Update(r.expiresAfter - 0.5f), 0);
        EXPECT_EQ(book.Update(0.5f), CVorlChallengeBook::WAIT_EXPIRED);
        int id = -1;
        EXPECT_EQ(book.EndWait(&id), r.quick ? 0 : 1);
        EXPECT_EQ(book.Update(100.0f), 0);   // nothing repeats once the wait ended
        // A wait ended by its button (or the match it led to) never expires later.
        if (r.quick) book.StartQuickMatch();
        else book.StartChallenge(5);
        book.Update(1.0f);
        book.EndWait(&id);
        EXPECT_EQ(book.GetWait(), CVorlChallengeBook::WAIT_NONE);
        EXPECT_EQ(book.Update(1000.0f), 0);
    }
}

// A received challenge has no time-out: it waits for its answer, however long.
TEST(ChallengeBook, AReceivedChallengeWaitsForItsAnswer)
{
    CVorlChallengeBook book;
    book.Receive(40);
    EXPECT_EQ(book.Update(59.0f), 0);
    book.Receive(41);   // a newer one takes its place
    for (int i = 0; i < 100; i++) EXPECT_EQ(book.Update(60.0f), 0);
    EXPECT_EQ(book.HasReceived(), 1);
    int id = 0;
    EXPECT_EQ(book.TakeReceived(&id), 1);
    EXPECT_EQ(id, 41);
    EXPECT_EQ(book.TakeReceived(&id), 0);
    EXPECT_EQ(book.Update(100.0f), 0);
}

// Avatars wait in order; a newer picture of a player and kind takes the place of
// the queued one, and the queue never holds more than its budget: the oldest
// pictures go first, and one larger than the budget is not taken.
TEST(AvatarQueue, KeepsOrderOnePicturePerPlayerAndItsBudget)
{
    CVorlAvatarQueue queue;
    const std::string small(1000, 'a'), newer(2000, 'b');
    EXPECT_EQ(queue.Put(1, CVorlAvatarQueue::KIND_LIST, nullptr, 10), 0);
    EXPECT_EQ(queue.Put(1, CVorlAvatarQueue::KIND_LIST, small.data(), 0), 0);
    EXPECT_EQ(queue.Put(1, CVorlAvatarQueue::KIND_LIST, small.data(), (int)small.size()), 1);
    EXPECT_EQ(queue.Put(2, CVorlAvatarQueue::KIND_LIST, small.data(), (int)small.size()), 1);
    EXPECT_EQ(queue.Put(1, CVorlAvatarQueue::KIND_OWN, small.data(), (int)small.size()), 1);
    EXPECT_EQ(queue.Put(1, CVorlAvatarQueue::KIND_LIST, newer.data(), (int)newer.size()), 1);
    EXPECT_EQ(queue.GetCount(), 3);
    EXPECT_EQ(queue.GetBytes(), 4000);
    CVorlAvatarQueue::SPicture p;
    const int order[3][2] = { { 2, CVorlAvatarQueue::KIND_LIST }, { 1, CVorlAvatarQueue::KIND_OWN },
                              { 1, CVorlAvatarQueue::KIND_LIST } };
    for (const auto& o : order) {
        ASSERT_EQ(queue.Take(p), 1);
        EXPECT_EQ(p.playerId, o[0]);
        EXPECT_EQ(p.kind, o[1]);
    }
    EXPECT_EQ(std::string(p.bytes.begin(), p.bytes.end()), newer);
    EXPECT_EQ(queue.Take(p), 0);
    EXPECT_EQ(queue.GetBytes(), 0);

    const std::string quarter(CVorlAvatarQueue::BUDGET / 4, 'q');
    for (int id = 0; id < 6; id++) {
        EXPECT_FALSE(id < 4 && queue.IsFull((int)quarter.size()));
        queue.Put(id, CVorlAvatarQueue::KIND_LIST, quarter.data(), (int)quarter.size());
        EXPECT_LE(queue.GetBytes(), CVorlAvatarQueue::BUDGET);
    }
    EXPECT_EQ(queue.GetCount(), 4);
    ASSERT_EQ(queue.Take(p), 1);
    EXPECT_EQ(p.playerId, 2);
    const std::string over(CVorlAvatarQueue::BUDGET + 1, 'o');
    EXPECT_EQ(queue.Put(9, CVorlAvatarQueue::KIND_LIST, over.data(), (int)over.size()), 0);
    EXPECT_EQ(queue.GetCount(), 3);
    queue.Clear();
    EXPECT_EQ(queue.GetCount(), 0);
    EXPECT_EQ(queue.GetBytes(), 0);
}

}  // namespace
