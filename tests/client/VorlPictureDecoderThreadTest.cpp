// The worker that decodes the server's pictures: pictures come back to their
// own client in the order they were put, fitted to their box, failures with
// their result code; a cancelled client gets nothing back, not even the
// picture under way; a cancel that frees room wakes the worker for another
// client's picture; the advert's single client is never crowded out by the
// shared budgets and keeps one picture at a time; shutdown joins the thread
// with work queued, and the decoder starts again. Run under ThreadSanitizer
// as well.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FullPictureDecoder.h"
#include "client/VorlPictureClient.h"
#include "client/VorlPictureDecoder.h"
#include "graphics/TarrowSurface.h"
#include "support/TestPictures.h"
#include "support/TestWait.h"

namespace {

// Takes every finished picture of the client until it has `count` of them.
std::vector<CVorlPictureDecoder::SFinished> TakeAll(CVorlPictureClient& client, size_t count,
                                                     double seconds = TestWait::kSeconds)
{
    std::vector<CVorlPictureDecoder::SFinished> out;
    TestWait::Until([&] {
        CVorlPictureDecoder::SFinished f;
        while (client.Take(f)) out.push_back(f);
        return out.size() >= count;
    }, seconds);
    return out;
}

void Free(std::vector<CVorlPictureDecoder::SFinished>& finished)
{
    for (auto& f : finished) {
        if (!f.surface) continue;
        f.surface->Release();
        delete f.surface;
    }
    finished.clear();
}

TEST(PictureDecoder, PicturesComeBackToTheirClientInOrder)
{
    CVorlPictureDecoder decoder(nullptr);
    ASSERT_EQ(decoder.Begin(), 1);
    const std::string big = TestPictureEncoded("png", 640, 320), jpeg = TestPictureEncoded("jpeg", 8, 4);
    ASSERT_FALSE(big.empty() || jpeg.empty());
    CVorlPictureClient a, b;
    a.Attach(&decoder);
    b.Attach(&decoder);
    struct Row {
        CVorlPictureClient* client;
        int id;
        std::string bytes;
        int fitWidth, fitHeight;
        int result, width, height;
    };
    const Row rows[] = {
        { &a, 1, big, 64, 64, 1, 64, 32 },        // scaled into its box, aspect kept
        { &b, 2, jpeg, 0, 0, 1, 8, 4 },
        { &a, 3, "not a picture", 0, 0, 6, 0, 0 },
        { &a, 4, big, 0, 0, 1, 640, 320 },         // its own size
        { &b, 5, big.substr(0, big.size() / 2), 0, 0, 4, 0, 0 },
        { &a, 6, jpeg, 64, 64, 1, 8, 4 },          // never scaled up
    };
    for (const Row& r : rows)
        ASSERT_EQ(r.client->Put(r.id, CVorlAvatarQueue::KIND_LIST, r.bytes.data(), (int)r.bytes.size(), r.fitWidth,
                                r.fitHeight), 1);
    for (CVorlPictureClient* client : { &a, &b }) {
        std::vector<const Row*> mine;
        for (const Row& r : rows)
            if (r.client == client) mine.push_back(&r);
        std::vector<CVorlPictureDecoder::SFinished> back = TakeAll(*client, mine.size());
        ASSERT_EQ(back.size(), mine.size());
        for (size_t i = 0; i < back.size(); i++) {
            SCOPED_TRACE(mine[i]->id);
            EXPECT_EQ(back[i].client, client);
            EXPECT_EQ(back[i].playerId, mine[i]->id);
            EXPECT_EQ(back[i].result, mine[i]->result);
            ASSERT_EQ(back[i].surface != nullptr, mine[i]->result == 1);
            if (back[i].surface) {
                EXPECT_EQ(back[i].surface->GetWidth(), mine[i]->width);
                EXPECT_EQ(back[i].surface->GetHeight(), mine[i]->height);
                EXPECT_EQ(back[i].surface->texture, 0u);
            }
        }
        Free(back);
    }
    EXPECT_EQ(decoder.IsIdle(), 1);
    CVorlPictureDecoder::SFinished none;
    EXPECT_EQ(a.Take(none), 0);
}

// Cancelling drops what is queued, finished and under way for that client
// alone; the other client's pictures still come back.
TEST(PictureDecoder, ACancelledClientGetsNothingBack)
{
    CVorlPictureDecoder decoder(nullptr);
    ASSERT_EQ(decoder.Begin(), 1);
    const std::string big = TestPictureEncoded("png", 2048, 2048);
    ASSERT_FALSE(big.empty());
    CVorlPictureClient gone, kept;
    gone.Attach(&decoder);
    kept.Attach(&decoder);
    for (int round = 0; round < 3; round++) {
        for (int id = 0; id < 4; id++)
            ASSERT_EQ(gone.Put(id, CVorlAvatarQueue::KIND_LIST, big.data(), (int)big.size(), 32, 32), 1);
        ASSERT_EQ(kept.Put(round, CVorlAvatarQueue::KIND_LIST, big.data(), (int)big.size(), 32, 32), 1);
        // the first picture may be under way, or done, by now
        if (round > 0) EXPECT_TRUE(TestWait::Until([&] { return gone.GetCount() < 5; }));
        gone.Cancel();
        EXPECT_EQ(gone.GetCount(), 0);
        std::vector<CVorlPictureDecoder::SFinished> back = TakeAll(kept, 1);
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0].playerId, round);
        Free(back);
        EXPECT_TRUE(TestWait::Until([&] { return decoder.IsIdle() == 1; }));
        CVorlPictureDecoder::SFinished none;
        EXPECT_EQ(gone.Take(none), 0);
    }
}

// Shutdown joins the thread while pictures wait and one is under way, frees
// them, refuses pictures until the decoder begins again, and a new start works.
TEST(PictureDecoder, ShutdownJoinsWithWorkQueuedAndTheDecoderStartsAgain)
{
    const std::string big = TestPictureEncoded("png", 2048, 2048), small = TestPictureEncoded("png", 8, 8);
    ASSERT_FALSE(big.empty() || small.empty());
    CVorlPictureDecoder decoder(nullptr);
    CVorlPictureClient client;
    client.Attach(&decoder);
    for (int round = 0; round < 3; round++) {
        ASSERT_EQ(decoder.Begin(), 1);
        for (int id = 0; id < 6; id++)
            ASSERT_EQ(client.Put(id, CVorlAvatarQueue::KIND_OWN, big.data(), (int)big.size()), 1);
        EXPECT_TRUE(TestWait::Until([&] { return client.GetCount() < 6 || decoder.IsIdle() == 0; }));
        decoder.Shutdown();
        EXPECT_EQ(decoder.IsRunning(), 0);
        EXPECT_EQ(client.GetCount(), 0);
        EXPECT_EQ(decoder.IsIdle(), 1);
        EXPECT_NE(client.Put(9, CVorlAvatarQueue::KIND_OWN, small.data(), (int)small.size()), 1);
    }
    ASSERT_EQ(decoder.Begin(), 1);
    ASSERT_EQ(client.Put(9, CVorlAvatarQueue::KIND_OWN, small.data(), (int)small.size()), 1);
    std::vector<CVorlPictureDecoder::SFinished> back = TakeAll(client, 1);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].result, 1);
    Free(back);
    // the destructor stops a thread with pictures queued too
    ASSERT_EQ(client.Put(10, CVorlAvatarQueue::KIND_OWN, big.data(), (int)big.size()), 1);
}

// A decoder whose shared budgets are both full: four finished 2048 x 2048
// pictures of `holder`, never taken, hold the finished budget, and the
// pictures of `waiting` fill the queue's behind them, so the worker waits.
class FullDecoder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(decoder.Begin(), 1);
        holder.Attach(&decoder);
        waiting.Attach(&decoder);
        big = TestPictureEncoded("png", 2048, 2048);
        ASSERT_NO_FATAL_FAILURE(FillPictureDecoder(decoder, holder, waiting, &queued));
        EXPECT_EQ(holder.GetCount(), 4);
    }
    void TearDown() override
    {
        std::vector<CVorlPictureDecoder::SFinished> left = TakeAll(holder, 4, 0.0);
        Free(left);
    }

    CVorlPictureDecoder decoder{ nullptr };
    CVorlPictureClient holder, waiting;
    std::string big;
    int64_t queued = 0;
};

// The holder's cancel frees the finished budget: the worker wakes for the
// waiting client's pictures without any other put or take.
TEST_F(FullDecoder, ACancelThatFreesRoomWakesTheWorkerForAnotherClient)
{
    holder.Cancel();
    EXPECT_EQ(holder.GetCount(), 0);
    std::vector<CVorlPictureDecoder::SFinished> back = TakeAll(waiting, 1);
    ASSERT_GE(back.size(), 1u) << "the worker still waits for room";
    EXPECT_EQ(back[0].playerId, 0);
    EXPECT_EQ(back[0].surface, nullptr);   // not a picture
    waiting.Cancel();
    EXPECT_TRUE(TestWait::Until([&] { return decoder.IsIdle() == 1; }));
}

// A shared client's picture that the queue cannot take is refused for want of
// room (7), and taken once room is free; the advert's single client is never
// refused for the avatars' sake and its picture is decoded while the avatars
// wait; of sixteen advert pictures put at once at most one is held, and only
// the newest comes back.
TEST_F(FullDecoder, TheSingleClientHasRoomOfItsOwnAndOnePictureAtATime)
{
    const std::string small = TestPictureEncoded("png", 8, 4);
    ASSERT_FALSE(small.empty());
    EXPECT_EQ(waiting.Put(999, CVorlAvatarQueue::KIND_LIST, small.data(), (int)small.size()), 7);

    CVorlPictureClient advert(CVorlPictureClient::SINGLE);
    advert.Attach(&decoder);
    ASSERT_EQ(advert.Put(0, CVorlAvatarQueue::KIND_ADVERT, small.data(), (int)small.size()), 1);
    std::vector<CVorlPictureDecoder::SFinished> back = TakeAll(advert, 1);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].result, 1);
    Free(back);
    EXPECT_EQ(decoder.GetQueuedBytes(), queued);   // the avatars still wait

    for (int id = 1; id <= 16; id++) {
        ASSERT_EQ(advert.Put(id, CVorlAvatarQueue::KIND_ADVERT, big.data(), (int)big.size()), 1);
        ASSERT_LE(advert.GetCount(), 1) << id;
    }
    back = TakeAll(advert, 1);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].playerId, 16);
    EXPECT_EQ(back[0].result, 1);
    Free(back);
    EXPECT_TRUE(TestWait::Until([&] { return advert.GetCount() == 0 && decoder.IsPaused(); }));
    CVorlPictureDecoder::SFinished none;
    EXPECT_EQ(advert.Take(none), 0);

    // Room again: the refused picture is taken now.
    holder.Cancel();
    waiting.Cancel();
    EXPECT_EQ(waiting.Put(999, CVorlAvatarQueue::KIND_LIST, small.data(), (int)small.size()), 1);
    back = TakeAll(waiting, 1);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].playerId, 999);
    Free(back);
}

}  // namespace
