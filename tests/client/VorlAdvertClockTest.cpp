// The advert popup's timing and placement: the close countdown, frames of
// a vertical strip, durations against the strip's rows, and the image's
// rectangle inside "adarea".
#include <gtest/gtest.h>

#include <vector>

#include "client/VorlAdvertClock.h"
#include "client/VorlAdvertLayout.h"

namespace {

void Durations(CTarrowArray<int>& out, std::vector<int> ms)
{
    out.SetSize(0);
    for (int d : ms) out.Add(d);
}

TEST(AdvertLayout, ImageRectangles)
{
    struct Row { int w, h, frames; CTarrowRect area; CTarrowRect want; };
    const Row rows[] = {
        { 300, 100, 1, { 0, 0, 800, 480 }, { 56, 96, 744, 325 } },
        { 300, 300, 1, { 0, 0, 800, 480 }, { 273, 96, 527, 350 } },
        { 300, 600, 2, { 0, 0, 800, 480 }, { 273, 96, 527, 350 } },
        { 300, 100, 1, { 100, 50, 900, 530 }, { 156, 146, 844, 375 } },   // an area off the origin
    };
    for (const Row& r : rows) {
        CTarrowRect got = { -1, -1, -1, -1 };
        ASSERT_EQ(CVorlAdvertLayout::PlaceImage(r.area, r.w, r.h, r.frames, &got), 1);
        EXPECT_EQ(got.left, r.want.left);
        EXPECT_EQ(got.top, r.want.top);
        EXPECT_EQ(got.right, r.want.right);
        EXPECT_EQ(got.bottom, r.want.bottom);
    }
    CTarrowRect got = { 1, 2, 3, 4 };
    const CTarrowRect area = { 0, 0, 800, 480 };
    EXPECT_EQ(CVorlAdvertLayout::PlaceImage(area, 0, 100, 1, &got), 0);
    EXPECT_EQ(CVorlAdvertLayout::PlaceImage(area, 100, 1, 3, &got), 0);   // fewer rows than frames
    EXPECT_EQ(CVorlAdvertLayout::PlaceImage({ 0, 0, 0, 480 }, 100, 100, 1, &got), 0);
    EXPECT_EQ(got.left, 1);
}

TEST(AdvertClock, CountsFiveDownToOneThenShowsClose)
{
    CVorlAdvertClock clock;
    CTarrowArray<int> none;
    clock.Start(5000, none, 0);
    std::vector<int> shown;
    int closedAt = -1;
    for (int step = 1; step <= 60 && closedAt < 0; step++) {
        const int r = clock.Update(0.1f);
        if (r == CVorlAdvertClock::COUNTING) {
            if (shown.empty() || shown.back() != clock.GetNumber()) shown.push_back(clock.GetNumber());
        } else if (r == CVorlAdvertClock::CLOSE_SHOWN) {
            closedAt = step;
        }
    }
    EXPECT_EQ(shown, (std::vector<int>{ 5, 4, 3, 2, 1 }));
    EXPECT_GE(closedAt, 49);
    EXPECT_LE(closedAt, 51);
    EXPECT_TRUE(clock.IsCountdownOver());
    // A later advert of the same object shows close at once.
    clock.Stop();
    clock.Start(5000, none, 0);
    EXPECT_EQ(clock.Update(0.1f), 0);
    EXPECT_TRUE(clock.IsCountdownOver());
}

TEST(AdvertClock, ZeroDelayAndAnInterruptedCountdown)
{
    CVorlAdvertClock first;
    CTarrowArray<int> none;
    first.Start(0, none, 0);
    EXPECT_EQ(first.Update(0.016f), CVorlAdvertClock::CLOSE_SHOWN);

    CVorlAdvertClock clock;
    clock.Start(5000, none, 0);
    for (int i = 0; i < 25; i++) clock.Update(0.1f);   // 2.5 s, then hidden by an action
    clock.Stop();
    clock.Start(5000, none, 0);
    EXPECT_EQ(clock.Update(0.1f), CVorlAdvertClock::COUNTING);
    EXPECT_EQ(clock.GetNumber(), 3);   // goes on where it stopped
}

TEST(AdvertClock, FramesFollowTheirDurations)
{
    CVorlAdvertClock clock;
    CTarrowArray<int> d;
    Durations(d, { 100, 300 });
    clock.Start(0, d, CVorlAdvertClock::CountFrames(2, 600));
    std::vector<int> frames;
    for (int i = 0; i < 17; i++) {   // 0.03 s steps
        clock.Update(0.03f);
        frames.push_back(clock.GetFrame());
    }
    EXPECT_EQ(frames, (std::vector<int>{ 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1 }));

    Durations(d, { 250 });   // a single duration: a still image
    clock.Start(0, d, 1);
    for (int i = 0; i < 10; i++) clock.Update(0.1f);
    EXPECT_EQ(clock.GetFrame(), 0);
}

TEST(AdvertClock, DurationsAgainstTheStrip)
{
    struct Row { int durations, stripHeight, frames; };
    const Row rows[] = { { 0, 100, 1 }, { 1, 100, 1 }, { 4, 400, 4 }, { 9, 4, 4 }, { 3, 0, 0 } };
    for (const Row& r : rows) EXPECT_EQ(CVorlAdvertClock::CountFrames(r.durations, r.stripHeight), r.frames);

    // A second advert's durations replace the first's: the index stays on the new strip.
    CVorlAdvertClock clock;
    CTarrowArray<int> d;
    Durations(d, { 10, 10, 10, 10 });
    clock.Start(0, d, 4);
    for (int i = 0; i < 3; i++) clock.Update(0.011f);
    EXPECT_EQ(clock.GetFrame(), 3);
    Durations(d, { 10, 10 });
    clock.Start(0, d, 2);
    EXPECT_EQ(clock.GetFrameCount(), 2);
    for (int i = 0; i < 7; i++) {
        clock.Update(0.011f);
        ASSERT_LT(clock.GetFrame(), 2);
    }
    // More durations than the strip has rows: only the rows' worth is kept.
    Durations(d, { 10, 10, 10, 10, 10 });
    clock.Start(0, d, CVorlAdvertClock::CountFrames(5, 3));
    EXPECT_EQ(clock.GetFrameCount(), 3);
    // Durations of 0 or below advance one frame per update, never more.
    Durations(d, { 0, -5, 0 });
    clock.Start(0, d, 3);
    clock.Update(10.0f);
    EXPECT_EQ(clock.GetFrame(), 1);
    clock.Update(0.0f);
    EXPECT_EQ(clock.GetFrame(), 2);
}

}  // namespace
