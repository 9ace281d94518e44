// The worker that decodes the server's pictures: pictures come back to their
// own client in the order they were put, fitted to their box, failures with
// their result code; a cancelled client gets nothing back, not even the
// picture under way; shutdown joins the thread with work queued, and the
// decoder starts again. Run under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/VorlPictureDecoder.h"
#include "graphics/TarrowSurface.h"
#include "support/TestPictures.h"
#include "support/TestWait.h"

namespace {

// Takes every finished picture of the client until it has `count` of them.
std::vector<CVorlPictureDecoder::SFinished> TakeAll(CVorlPictureDecoder& decoder, const void* client, size_t count)
{
    std::vector<CVorlPictureDecoder::SFinished> out;
    TestWait::Until([&] {
        CVorlPictureDecoder::SFinished f;
        while (decoder.Take(client, f)) out.push_back(f);
        return out.size() >= count;
    });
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
    int a = 0, b = 0;
    struct Row {
        const void* client;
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
        ASSERT_EQ(decoder.Put(r.client, r.id, CVorlAvatarQueue::KIND_LIST, r.bytes.data(), (int)r.bytes.size(),
                              r.fitWidth, r.fitHeight), 1);
    for (const void* client : { (const void*)&a, (const void*)&b }) {
        std::vector<const Row*> mine;
        for (const Row& r : rows)
            if (r.client == client) mine.push_back(&r);
        std::vector<CVorlPictureDecoder::SFinished> back = TakeAll(decoder, client, mine.size());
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
    EXPECT_EQ(decoder.Take(&a, none), 0);
}

// Cancelling drops what is queued, finished and under way for that client
// alone; the other client's pictures still come back.
TEST(PictureDecoder, ACancelledClientGetsNothingBack)
{
    CVorlPictureDecoder decoder(nullptr);
    ASSERT_EQ(decoder.Begin(), 1);
    const std::string big = TestPictureEncoded("png", 2048, 2048);
    ASSERT_FALSE(big.empty());
    int gone = 0, kept = 0;
    for (int round = 0; round < 3; round++) {
        for (int id = 0; id < 4; id++)
            ASSERT_EQ(decoder.Put(&gone, id, CVorlAvatarQueue::KIND_LIST, big.data(), (int)big.size(), 32, 32), 1);
        ASSERT_EQ(decoder.Put(&kept, round, CVorlAvatarQueue::KIND_LIST, big.data(), (int)big.size(), 32, 32), 1);
        // the first picture may be under way, or done, by now
        if (round > 0) EXPECT_TRUE(TestWait::Until([&] { return decoder.GetCount(&gone) < 5; }));
        decoder.Cancel(&gone);
        EXPECT_EQ(decoder.GetCount(&gone), 0);
        std::vector<CVorlPictureDecoder::SFinished> back = TakeAll(decoder, &kept, 1);
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0].playerId, round);
        Free(back);
        EXPECT_TRUE(TestWait::Until([&] { return decoder.IsIdle() == 1; }));
        CVorlPictureDecoder::SFinished none;
        EXPECT_EQ(decoder.Take(&gone, none), 0);
    }
}

// Shutdown joins the thread while pictures wait and one is under way, frees
// them, refuses pictures until the decoder begins again, and a new start works.
TEST(PictureDecoder, ShutdownJoinsWithWorkQueuedAndTheDecoderStartsAgain)
{
    const std::string big = TestPictureEncoded("png", 2048, 2048), small = TestPictureEncoded("png", 8, 8);
    ASSERT_FALSE(big.empty() || small.empty());
    int client = 0;
    CVorlPictureDecoder decoder(nullptr);
    for (int round = 0; round < 3; round++) {
        ASSERT_EQ(decoder.Begin(), 1);
        for (int id = 0; id < 6; id++)
            ASSERT_EQ(decoder.Put(&client, id, CVorlAvatarQueue::KIND_OWN, big.data(), (int)big.size()), 1);
        EXPECT_TRUE(TestWait::Until([&] { return decoder.GetCount(&client) < 6 || decoder.IsIdle() == 0; }));
        decoder.Shutdown();
        EXPECT_EQ(decoder.IsRunning(), 0);
        EXPECT_EQ(decoder.GetCount(&client), 0);
        EXPECT_EQ(decoder.IsIdle(), 1);
        EXPECT_EQ(decoder.Put(&client, 9, CVorlAvatarQueue::KIND_OWN, small.data(), (int)small.size()), 0);
    }
    ASSERT_EQ(decoder.Begin(), 1);
    ASSERT_EQ(decoder.Put(&client, 9, CVorlAvatarQueue::KIND_OWN, small.data(), (int)small.size()), 1);
    std::vector<CVorlPictureDecoder::SFinished> back = TakeAll(decoder, &client, 1);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].result, 1);
    Free(back);
    // the destructor stops a thread with pictures queued too
    ASSERT_EQ(decoder.Put(&client, 10, CVorlAvatarQueue::KIND_OWN, big.data(), (int)big.size()), 1);
}

}  // namespace
