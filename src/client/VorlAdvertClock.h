#ifndef TARROW_CLIENT_VORLADVERTCLOCK_H
#define TARROW_CLIENT_VORLADVERTCLOCK_H

#include "core/TarrowArray.h"

/*
 * The advert popup's timing: the close countdown and the image's frames.
 * The countdown belongs to the advert object: it advances only while an
 * advert is shown, goes on where it stopped with the next advert, and once
 * the close button has appeared every later advert shows it at once.
 * Frames come from a vertical strip with one duration (ms) per frame; a
 * new advert's durations replace the old ones, so frames and durations
 * stay in step, and the frame count never exceeds the strip's rows.
 */
class CVorlAdvertClock {
public:
    // Update's report.
    enum { COUNTING = 1, CLOSE_SHOWN = 2 };

    CVorlAdvertClock();

    // The frames of a strip of stripHeight rows: the number of durations,
    // at least 1 and at most stripHeight (0 for an empty strip).
    static int CountFrames(int durationCount, int stripHeight);
    // A new advert: the close delay, and the first `frames` durations (the
    // frame index starts again at 0).
    void Start(int closeDelayMs, const CTarrowArray<int>& durationsMs, int frames);
    // The popup was hidden: frames, durations and close delay are cleared;
    // the countdown stays where it is.
    void Stop();

    // COUNTING while the countdown runs (GetNumber is the number to show),
    // CLOSE_SHOWN on the update at which the close delay is reached, 0 once
    // the countdown has ended before. Frames advance at most one per update.
    int Update(float dt);
    int IsCountdownOver() const { return countdown < 0.0f; }
    // The number of "This window will close in %d".
    int GetNumber() const;
    int GetFrame() const { return frame; }
    int GetFrameCount() const { return durations.GetCount(); }
    float GetCountdown() const { return countdown; }

private:
    float countdown;      // seconds up from 0; -1 once the close button appeared
    float closeDelay;     // seconds
    CTarrowArray<int> durations;
    int frame;
    float elapsed;
};

#endif
