#ifndef TARROW_SCENE3D_TARROWKEYTRACKSET_H
#define TARROW_SCENE3D_TARROWKEYTRACKSET_H

#include <stdint.h>
#include "core/TarrowPtrList.h"
#include "core/TarrowTypes.h"

// Key kinds of a track.
enum {
    TARROW_KEY_LINEAR = 0,
    TARROW_KEY_TCB = 1,       // extras: tension, continuity, bias, ease to, ease from
    TARROW_KEY_SMOOTH = 2     // extras: six floats, stored but not used
};

// Extras a key of the kind carries in files (5 for TCB, 6 for smooth, else 0).
int TE_KeyExtraCount(int kind);

// One key: a time in milliseconds, `components` values and six extras (zero
// past what its kind carries). Owned by its track.
struct TarrowKey {
    uint32_t time;
    float* values;
    float* extras;
};

// A key track of one kind; `value` holds the last evaluation.
struct TarrowKeyTrack {
    int32_t kind;
    int32_t components;   // 3 (position, scale) or 4 (rotation)
    int32_t index;        // cached segment, -1 until a key is added
    int32_t valid;        // 1 when the last evaluation produced a value
    float* value;         // components floats
    float* tangents;      // TCB: the segment's two tangents, 2 x components
    CTarrowPtrList keys;  // of TarrowKey, times ascending

    TarrowKeyTrack() : kind(0), components(0), index(-1), valid(0), value(nullptr), tangents(nullptr) {}
    TarrowKey* GetKey(int i) const { return (TarrowKey*)keys.items[i]; }
};

// The tracks of an animator. A track's evaluation at time t:
//  - with one key: that key's values;
//  - before its first key: invalid, the value kept;
//  - else the segment around t from the cached index, interpolated by kind;
//    beyond the last key the first segment, extrapolated (s above 1).
class TarrowKeyTrackSet {
public:
    int32_t modified;        // 1 once a key was added, 0 after Clear
    CTarrowPtrList tracks;   // of TarrowKeyTrack, owned

    TarrowKeyTrackSet() : modified(0) {}
    ~TarrowKeyTrackSet() { Clear(); }

    TarrowKeyTrack* GetTrack(int i) const { return i >= 0 && i < tracks.count ? (TarrowKeyTrack*)tracks.items[i] : nullptr; }
    // A new track like the descriptor, with copies of its keys. 2 for 0
    // components, 7 out of memory.
    TarrowResult AddTrack(const TarrowKeyTrack& descriptor);
    // Appends a key (values copied, extras by the track's kind). 2 for a
    // track kind other than 0, 1, 2; 7 out of memory.
    TarrowResult AddKey(TarrowKeyTrack* track, uint32_t time, const float* values, const float* extras);
    // 1 when any track holds a value afterwards; 0 when nothing was added.
    int Evaluate(uint32_t time);
    void ResetIndices();
    void Clear();
    // Clears the destination and gives it copies of every track.
    TarrowResult CopyFrom(TarrowKeyTrackSet* destination) const;
    TarrowResult AddKeys(const TarrowKeyTrack* source, TarrowKeyTrack* destination);
    static void ClearTrackKeys(TarrowKeyTrack* track);

    // Building blocks of the evaluation.
    // 0 (fraction 0) when time < t0; else 1 with (time - t0) / (t1 - t0), or 1 when t0 == t1.
    static int Fraction(uint32_t time, uint32_t t0, uint32_t t1, float* s);
    static float Ease(float s, float easeFrom, float easeTo);
    // Bernstein weights with bezier set, else Hermite h00, h01, h10, h11.
    static void CubicBasis(float s, int bezier, float w[4]);
    // The index of the segment around the time, searched from the track's
    // cached index (which then holds the result), and its fraction s; beyond
    // the last key the first segment with s above 1. -1 for fewer than two
    // keys, a cached index of -1 or a time before the first key (s unchanged).
    static int FindSegment(TarrowKeyTrack* track, uint32_t time, float* s);
    // From segment i of n >= 2 times (timeAt(k)): forwards while t lies
    // beyond the segment's end, then backwards while before its start.
    // Walking off either end, or an i out of range, gives segment 0.
    template <typename Time, typename TimeAt>
    static int WalkSegments(int i, int n, Time t, TimeAt timeAt)
    {
        if (i < 0 || i > n - 2) return 0;
        while (t > timeAt(i + 1))
            if (++i > n - 2) return 0;
        while (t < timeAt(i))
            if (--i <= 0) return 0;
        return i;
    }
    static void EvaluateTrack(TarrowKeyTrack* track, uint32_t time);

private:
    TarrowKeyTrackSet(const TarrowKeyTrackSet&) = delete;
    TarrowKeyTrackSet& operator=(const TarrowKeyTrackSet&) = delete;
};

#endif
