#ifndef TARROW_TESTS_CLIENT_FULLPICTUREDECODER_H
#define TARROW_TESTS_CLIENT_FULLPICTUREDECODER_H

#include <gtest/gtest.h>
#include <stdint.h>

#include <algorithm>
#include <string>

#include "client/VorlPictureClient.h"
#include "client/VorlPictureDecoder.h"
#include "support/TestPictures.h"
#include "support/TestWait.h"

// Fills a running decoder's shared budgets: four finished 2048 x 2048
// pictures of `holder`, never taken, hold the finished budget, and pictures
// of `waiting` fill the queue's to the byte behind them, so that the worker
// waits for room. The bytes queued (use with ASSERT_NO_FATAL_FAILURE).
inline void FillPictureDecoder(CVorlPictureDecoder& decoder, CVorlPictureClient& holder, CVorlPictureClient& waiting,
                               int64_t* queued)
{
    const std::string big = TestPictureEncoded("png", 2048, 2048);
    ASSERT_FALSE(big.empty());
    ASSERT_EQ((int64_t)2048 * 2048 * 4 * 4, (int64_t)CVorlPictureDecoder::FINISHED_BUDGET);
    for (int id = 0; id < 4; id++)
        ASSERT_EQ(holder.Put(id, CVorlAvatarQueue::KIND_OWN, big.data(), (int)big.size()), 1);
    // Waiting with a picture queued: the finished budget is what it waits for.
    const std::string junk(4 << 20, 'x');
    ASSERT_EQ(waiting.Put(0, CVorlAvatarQueue::KIND_LIST, junk.data(), (int)junk.size()), 1);
    ASSERT_TRUE(TestWait::Until([&] { return decoder.IsPaused() && decoder.GetQueuedBytes() == (int)junk.size(); }));
    *queued = (int64_t)junk.size();
    for (int id = 1; *queued < CVorlPictureDecoder::QUEUE_BUDGET; id++) {
        const int size = (int)std::min<int64_t>((int64_t)junk.size(), CVorlPictureDecoder::QUEUE_BUDGET - *queued);
        ASSERT_EQ(waiting.Put(id, CVorlAvatarQueue::KIND_LIST, junk.data(), size), 1);
        *queued += size;
    }
    EXPECT_EQ(decoder.GetQueuedBytes(), *queued);
    // Woken by those puts, it waits again (a wake pending never shows as waiting).
    ASSERT_TRUE(TestWait::Until([&] { return decoder.IsPaused() == 1; }));
}

#endif
