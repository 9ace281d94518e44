/*
 * Stores keyframe tracks and interpolates them at a given time. AddTrack deep-copies a descriptor
 * through AddKey, which appends without sorting, so keys must arrive in ascending time. Evaluate
 * passes each track to EvaluateTrack, where FindSegment picks two neighbouring keys and the blend
 * for the track's kind is written to its value buffer. The track's cached index carries over
 * between calls: AddKey sets it to 0, FindSegment moves it, and -1 blocks the search. The set owns
 * its tracks and they own their keys, so pointers to either die with Clear.
 */
#include "scene3d/TarrowKeyTrackSet.h"

#include <new>
#include <string.h>

namespace {

// Every key gets this many extras, zeroed, so the evaluation can read them without checking what
// was supplied.
const int kExtras = 6;

// Also takes a half-built key: new TarrowKey() starts both pointers at null, and delete[] accepts
// null.
void DeleteKey(TarrowKey* key)
{
    if (!key) return;
    delete[] key->values;
    delete[] key->extras;
    delete key;
}

void DeleteTrack(TarrowKeyTrack* track)
{
    if (!track) return;
    TarrowKeyTrackSet::ClearTrackKeys(track);
    delete[] track->value;
    delete[] track->tangents;
    delete track;
}

// (1 - T) / 2 x ((1 + b)(1 +- C)(K - Km) + (1 - b)(1 -+ C)(Kp - K)).
float Tangent(const TarrowKey* k, float km, float kv, float kp, bool outgoing)
{
    // With all three at zero this is half the distance between the outer keys: values 0, 4, 10
    // give 5. The outgoing flag only swaps the sign of c; key times play no part.
    float t = k->extras[0], c = k->extras[1], b = k->extras[2];
    float cin = outgoing ? 1 + c : 1 - c;
    float cout = outgoing ? 1 - c : 1 + c;
    return (1 - t) * 0.5f * ((1 + b) * cin * (kv - km) + (1 - b) * cout * (kp - kv));
}

}  // namespace

int TE_KeyExtraCount(int kind)
{
    return kind == TARROW_KEY_TCB ? 5 : kind == TARROW_KEY_SMOOTH ? 6 : 0;
}

TarrowResult TarrowKeyTrackSet::AddTrack(const TarrowKeyTrack& d)
{
    if (d.components <= 0) return TARROW_ERR_ARGUMENT;
    TarrowKeyTrack* track = new (std::nothrow) TarrowKeyTrack();
    if (!track) return TARROW_ERR_MEMORY;
    track->kind = d.kind;
    track->components = d.components;
    track->valid = d.valid;
    track->value = new (std::nothrow) float[d.components]();
    if (!track->value) {
        DeleteTrack(track);
        return TARROW_ERR_MEMORY;
    }
    if (d.kind == TARROW_KEY_TCB && !(track->tangents = new (std::nothrow) float[2 * d.components]())) {
        DeleteTrack(track);
        return TARROW_ERR_MEMORY;
    }
    for (int i = 0; i < d.keys.count; i++) {
        const TarrowKey* key = d.GetKey(i);
        // Only running out of memory abandons the track. A key refused for its arguments is
        // skipped, so a descriptor of kind 3 ends up as a track without keys.
        if (AddKey(track, key->time, key->values, key->extras) == TARROW_ERR_MEMORY) {
            DeleteTrack(track);
            return TARROW_ERR_MEMORY;
        }
    }
    // Must follow the loop, because each AddKey resets the index to 0. A descriptor's -1 is
    // carried over too.
    track->index = d.index;
    int before = tracks.count;
    // An unchanged count means the list did not take the track, so it is still ours to free.
    if (tracks.Add(track) == before) {
        DeleteTrack(track);
        return TARROW_ERR_MEMORY;
    }
    return TARROW_OK;
}

TarrowResult TarrowKeyTrackSet::AddKey(TarrowKeyTrack* track, uint32_t time, const float* values, const float* extras)
{
    if (!track || !values) return TARROW_ERR_ARGUMENT;
    if (track->kind < 0 || track->kind > 2) return TARROW_ERR_ARGUMENT;
    // Covers a TCB track that came without the buffer; EvaluateTrack writes to it unchecked.
    if (track->kind == TARROW_KEY_TCB && !track->tangents) {
        track->tangents = new (std::nothrow) float[2 * track->components]();
        if (!track->tangents) return TARROW_ERR_MEMORY;
    }
    TarrowKey* key = new (std::nothrow) TarrowKey();
    if (!key) return TARROW_ERR_MEMORY;
    key->time = time;
    key->values = new (std::nothrow) float[track->components];
    key->extras = new (std::nothrow) float[kExtras]();
    if (!key->values || !key->extras) {
        DeleteKey(key);
        return TARROW_ERR_MEMORY;
    }
    // The caller's array must hold at least the track's component count, and extras, when given,
    // as many floats as the kind carries.
    memcpy(key->values, values, sizeof(float) * track->components);
    int carried = TE_KeyExtraCount(track->kind);
    if (extras && carried) memcpy(key->extras, extras, sizeof(float) * carried);
    int before = track->keys.count;
    if (track->keys.Add(key) == before) {
        DeleteKey(key);
        return TARROW_ERR_MEMORY;
    }
    track->index = 0;
    modified = 1;
    return TARROW_OK;
}

int TarrowKeyTrackSet::Fraction(uint32_t time, uint32_t t0, uint32_t t1, float* s)
{
    // Tested first because the unsigned subtraction would wrap. Times past t1 are not clamped: 250
    // between 100 and 200 gives 1.5.
    if (time < t0) {
        *s = 0.0f;
        return 0;
    }
    *s = t0 == t1 ? 1.0f : (float)(time - t0) / (float)(t1 - t0);
    return 1;
}

float TarrowKeyTrackSet::Ease(float s, float easeFrom, float easeTo)
{
    float sum = easeFrom + easeTo;
    if (sum == 0.0f) return s;
    // Scaled to a sum of 1 so the two ramps cannot overlap: 0.8 and 0.8 become 0.5 each.
    if (sum > 1.0f) {
        easeFrom /= sum;
        easeTo /= sum;
    }
    // k is the slope factor that joins the pieces and ends the curve at 1. With easeFrom 0.5 and
    // easeTo 0 it is 2/3: both formulas give 1/3 at s = 0.5, and the middle one reaches 1 at s =
    // 1.
    float k = 1.0f / (2.0f - easeFrom - easeTo);
    if (s < easeFrom) return s * s * k / easeFrom;
    // Without an ease to, the middle formula runs on to s = 1.
    if (s < 1.0f - easeTo || easeTo == 0.0f) return (2.0f * s - easeFrom) * k;
    return 1.0f - (k / easeTo) * (1.0f - s) * (1.0f - s);
}

void TarrowKeyTrackSet::CubicBasis(float s, int bezier, float w[4])
{
    float s2 = s * s, s3 = s2 * s;
    if (bezier) {
        float u = 1.0f - s;
        w[0] = u * u * u;
        w[1] = 3.0f * s * u * u;
        w[2] = 3.0f * s2 * u;
        w[3] = s3;
    } else {
        w[0] = 2.0f * s3 - 3.0f * s2 + 1.0f;
        // The two value weights sum to 1, so equal keys with zero tangents stay constant. At s =
        // 0.5 the four weights are 0.5, 0.5, 0.125 and -0.125.
        w[1] = 1.0f - w[0];
        w[2] = s3 - 2.0f * s2 + s;
        w[3] = s3 - s2;
    }
}

int TarrowKeyTrackSet::FindSegment(TarrowKeyTrack* track, uint32_t t, float* s)
{
    int n = track->keys.count;
    if (track->index == -1 || n < 2) return -1;
    // Starting from the cached segment keeps steady playback cheap. With times 0, 100, 200 and
    // index 0, t = 150 steps to segment 1, while t = 250 runs off the end and returns 0.
    int i = WalkSegments(track->index, n, t, [track](int k) { return track->GetKey(k)->time; });
    track->index = i;
    // Segment 0 is also the answer for walking off the front, so only this test tells a time
    // before the first key. s is left unset then, and the caller must not use it.
    if (i == 0 && t < track->GetKey(0)->time) return -1;
    Fraction(t, track->GetKey(i)->time, track->GetKey(i + 1)->time, s);
    return i;
}

void TarrowKeyTrackSet::EvaluateTrack(TarrowKeyTrack* track, uint32_t t)
{
    int n = track->keys.count;
    int comps = track->components;
    if (n == 0) {
        track->valid = 0;
        return;
    }
    if (n == 1) {
        memcpy(track->value, track->GetKey(0)->values, sizeof(float) * comps);
        return;
    }
    if (track->kind < 0 || track->kind > 2) return;
    float s;
    int i = FindSegment(track, t, &s);
    if (i < 0) {
        track->valid = 0;
        return;
    }

    const TarrowKey* A = track->GetKey(i);
    const TarrowKey* B = track->GetKey(i + 1);
    // At the ends the missing neighbour is replaced by the segment's own key, P by A and N by B,
    // which makes that side's difference zero.
    const TarrowKey* P = track->GetKey(i > 0 ? i - 1 : 0);
    const TarrowKey* N = track->GetKey(i + 2 < n ? i + 2 : n - 1);
    float w[4];
    if (track->kind == TARROW_KEY_LINEAR) {
        // Values 10 and 20 at s = 1.5 give 25. Four-component rotations are blended per component
        // too, with no normalising here.
        for (int c = 0; c < comps; c++) track->value[c] = s * B->values[c] + (1.0f - s) * A->values[c];
    } else if (track->kind == TARROW_KEY_SMOOTH) {
        CubicBasis(s, 0, w);
        for (int c = 0; c < comps; c++)
            track->value[c] = w[0] * A->values[c] + w[1] * B->values[c] + w[2] * (B->values[c] - P->values[c]) * 0.5f +
                              w[3] * (N->values[c] - B->values[c]) * 0.5f;
    } else {
        // The segment leaves A and arrives at B, hence A's ease from and B's ease to. The basis
        // must be computed from the eased s.
        s = Ease(s, A->extras[4], B->extras[3]);
        CubicBasis(s, 0, w);
        // One buffer of 2 x components: A's tangents first, then B's, rewritten on each TCB
        // evaluation.
        float* tA = track->tangents;
        float* tB = track->tangents + comps;
        for (int c = 0; c < comps; c++) {
            if (n == 2) {
                // Two keys give no outside neighbour to shape the curve, so it starts and stops
                // with zero slope.
                tA[c] = tB[c] = 0.0f;
            } else if (i == 0) {
                tB[c] = Tangent(B, A->values[c], B->values[c], N->values[c], false);
                tA[c] = -0.5f * (1.0f - B->extras[0]) * tB[c];
            } else {
                tA[c] = Tangent(A, P->values[c], A->values[c], B->values[c], true);
                tB[c] = Tangent(B, A->values[c], B->values[c], N->values[c], false);
            }
            track->value[c] = w[0] * A->values[c] + w[1] * B->values[c] + w[2] * tA[c] + w[3] * tB[c];
        }
    }
    track->valid = 1;
}

int TarrowKeyTrackSet::Evaluate(uint32_t time)
{
    // The flag is not cleared by evaluating, so later calls keep working until Clear.
    if (!modified || tracks.count == 0) return 0;
    int any = 0;
    for (int i = 0; i < tracks.count; i++) {
        TarrowKeyTrack* track = GetTrack(i);
        EvaluateTrack(track, time);
        if (track->valid == 1) any = 1;
    }
    return any;
}

void TarrowKeyTrackSet::ResetIndices()
{
    // -1 is kept, as it stops FindSegment from searching; 0 would turn the search on.
    for (int i = 0; i < tracks.count; i++)
        if (GetTrack(i)->index != -1) GetTrack(i)->index = 0;
}

void TarrowKeyTrackSet::ClearTrackKeys(TarrowKeyTrack* track)
{
    if (!track) return;
    // The list holds plain pointers, so the keys are freed before it is emptied.
    for (int k = 0; k < track->keys.count; k++) DeleteKey(track->GetKey(k));
    track->keys.RemoveAll();
}

void TarrowKeyTrackSet::Clear()
{
    for (int i = 0; i < tracks.count; i++) DeleteTrack(GetTrack(i));
    tracks.RemoveAll();
    modified = 0;
}

TarrowResult TarrowKeyTrackSet::CopyFrom(TarrowKeyTrackSet* destination) const
{
    // Copying onto itself would clear the source first.
    if (!destination || destination == this) return TARROW_ERR_ARGUMENT;
    destination->Clear();
    TarrowResult result = TARROW_OK;
    for (int i = 0; i < tracks.count; i++) {
        TarrowResult r = destination->AddTrack(*GetTrack(i));
        // A failed track does not stop the rest; the last error is the one returned.
        if (r != TARROW_OK) result = r;
    }
    // AddKey has set the flag to 1 during the copy; the source's own state replaces it.
    destination->modified = modified;
    return result;
}

TarrowResult TarrowKeyTrackSet::AddKeys(const TarrowKeyTrack* source, TarrowKeyTrack* destination)
{
    // AddKey reads as many values as the destination has components, so a wider source is allowed:
    // 4 into 3 drops the last.
    if (!source || !destination || source->components < destination->components) return TARROW_ERR_ARGUMENT;
    for (int i = 0; i < source->keys.count; i++) {
        TarrowResult r = AddKey(destination, source->GetKey(i)->time, source->GetKey(i)->values, source->GetKey(i)->extras);
        // Keys appended before the failure stay in the destination.
        if (r != TARROW_OK) return r;
    }
    // Replaces the 0 left by AddKey.
    destination->index = source->index;
    return TARROW_OK;
}
