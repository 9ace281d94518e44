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
//  - before its first key: invalid, the value kept;
//  - at or after its last key: the last key's values;
//  - else the segment around t from the cached index, interpolated by kind.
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
    static void EvaluateTrack(TarrowKeyTrack* track, uint32_t time);

private:
    TarrowKeyTrackSet(const TarrowKeyTrackSet&) = delete;
    TarrowKeyTrackSet& operator=(const TarrowKeyTrackSet&) = delete;
};

#endif
