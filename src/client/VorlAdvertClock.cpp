/*
 * Counts up to the moment an advert's close button appears and picks the animation frame, both
 * driven by the time passed to Update. Start and Stop reset the frame state but leave the
 * countdown alone, so it carries over between adverts, and -1 marks it as finished for good.
 */
#include "client/VorlAdvertClock.h"

CVorlAdvertClock::CVorlAdvertClock() : countdown(0.0f), closeDelay(0.0f), frame(0), elapsed(0.0f) {}

int CVorlAdvertClock::CountFrames(int durationCount, int stripHeight)
{
    if (stripHeight <= 0) return 0;
    if (durationCount < 1) return 1;
    return durationCount < stripHeight ? durationCount : stripHeight;
}

void CVorlAdvertClock::Start(int closeDelayMs, const CTarrowArray<int>& durationsMs, int frames)
{
    closeDelay = closeDelayMs > 0 ? (float)closeDelayMs / 1000.0f : 0.0f;
    durations.SetSize(0);
    if (frames > durationsMs.GetCount()) frames = durationsMs.GetCount();
    for (int i = 0; i < frames; i++) durations.Add(durationsMs[i]);
    frame = 0;
    elapsed = 0.0f;
}

void CVorlAdvertClock::Stop()
{
    closeDelay = 0.0f;
    durations.SetSize(0);
    frame = 0;
    elapsed = 0.0f;
}

int CVorlAdvertClock::GetNumber() const
{
    if (countdown < 0.0f) return 0;
    // With a delay of 5 seconds and countdown at 1.4 this gives 5 - 1 = 4; the last second shows
    // 1.
    return (int)(closeDelay - (float)(int)countdown);
}

int CVorlAdvertClock::Update(float dt)
{
    int report = 0;
    if (countdown >= 0.0f) {
        countdown += dt;
        if (countdown >= closeDelay) {
            countdown = -1.0f;
            report = CLOSE_SHOWN;
        } else {
            report = COUNTING;
        }
    }
    const int count = durations.GetCount();
    if (count > 1) {
        elapsed += dt;
        const float length = durations[frame] > 0 ? (float)durations[frame] / 1000.0f : 0.0f;
        if (elapsed >= length) {
            frame = (frame + 1) % count;
            // The remainder is carried over: with 0.1 s per frame, 0.13 leaves 0.03, while 0.25
            // leaves 0.15 and is reset to 0.
            elapsed -= length;
            // A long stall must not leave a backlog of frames to catch up.
            if (elapsed > length) elapsed = 0.0f;
        }
    }
    return report;
}
