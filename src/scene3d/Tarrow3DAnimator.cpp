/*
 * Plays key tracks, vertex morphs and timed events on one scene node. SetTarget prepares the three
 * tracks that the key methods fill, and keys and morph frames stretch length and end. A running
 * Update moves the playhead, handles the ends of the range, evaluates the tracks into transform
 * and scale, blends the morph buffer, writes the result to the target and last calls the event
 * listeners. The animator owns its morph buffer and its copies of frames and events but only
 * refers to the target, so Release needs a target that still exists or was dropped before.
 */
#include "scene3d/Tarrow3DAnimator.h"

#include <new>

#include "core/TarrowFile.h"
#include "graphics/Tarrow3DVertexBuffer.h"
#include "scene3d/ITarrow3DAnimationListener.h"
#include "scene3d/Tarrow3DChunkIO.h"
#include "scene3d/Tarrow3DFaceMesh.h"
#include "scene3d/Tarrow3DObject.h"

namespace {

// Track indices, in the order in which SetTarget adds the tracks and Write stores them.
enum { POSITION, SCALE, ROTATION };

// The playhead as the unsigned time the tracks search with.
uint32_t PlayheadTime(float playhead)
{
    // Only NaN differs from itself; converting it to an integer would be undefined.
    if (!(playhead == playhead)) return 0;
    // As a float this limit is 4294967296, the first value that no longer fits 32 bits.
    if (playhead >= 4294967295.0f) return UINT32_MAX;
    if (playhead <= -2147483648.0f) return 0x80000000u;
    // The signed 64-bit step gives negative playheads a defined result: -1 wraps to 4294967295.
    return (uint32_t)(int64_t)playhead;
}

}  // namespace

CTarrow3DAnimator::CTarrow3DAnimator()
    : length(0), start(0), end(0), playhead(0), speed(1.0f), direction(1), paused(0), updateBounds(0),
      loopMode(TARROW_LOOP_WRAP), morphIndex(-1), scale(1, 1, 1), morphBuffer(nullptr), target(nullptr),
      morphFrom(nullptr), morphTo(nullptr)
{
    transform.SetIdentity();
}

CTarrow3DAnimator::~CTarrow3DAnimator()
{
}

CTarrow3DAnimator* CTarrow3DAnimator::New()
{
    return new (std::nothrow) CTarrow3DAnimator();
}

// Tracks are added only when there are none, so a change of target keeps the keys. Playback goes
// back to the start over the full length, while speed, track indices and the fired flags of events
// stay as they were.
TarrowResult CTarrow3DAnimator::SetTarget(ITarrow3DObject* object)
{
    if (tracks.tracks.count == 0) {
        TarrowKeyTrack d;
        d.components = 3;
        tracks.AddTrack(d);
        tracks.AddTrack(d);
        d.components = 4;
        tracks.AddTrack(d);
    }
    paused = 0;
    loopMode = TARROW_LOOP_WRAP;
    target = object;
    start = 0;
    playhead = 0;
    end = length;
    direction = 1;
    return TARROW_OK;
}

// Length and end grow together, which also widens a shorter range set before. With length 1000 and
// end 500, a time of 1500 sets both to 1500, and a time of 800 changes neither.
void CTarrow3DAnimator::NoteTime(uint32_t time)
{
    if ((int64_t)time > (int64_t)length) end = length = (float)time;
}

TarrowResult CTarrow3DAnimator::AddKey(int trackIndex, uint32_t time, const float* values, int kind,
                                       const float* extras)
{
    TarrowKeyTrack* track = tracks.GetTrack(trackIndex);
    if (!track) return TARROW_ERR_ARGUMENT;
    // The latest key's kind becomes the track's, also a kind the track
    // refuses keys of (it then no longer evaluates).
    track->kind = kind;
    TarrowResult result = tracks.AddKey(track, time, values, extras);
    NoteTime(time);
    return result;
}

TarrowResult CTarrow3DAnimator::AddPositionKey(const TarrowVectorKey& key, int kind, const float* extras)
{
    const float v[3] = { key.x, key.y, key.z };
    return AddKey(POSITION, key.time, v, kind, extras);
}

TarrowResult CTarrow3DAnimator::AddScaleKey(const TarrowVectorKey& key, int kind, const float* extras)
{
    const float v[3] = { key.x, key.y, key.z };
    return AddKey(SCALE, key.time, v, kind, extras);
}

TarrowResult CTarrow3DAnimator::AddRotationKey(const TarrowRotationKey& key, int kind, const float* extras)
{
    // The angle travels as the fourth component; Update reads it back from value[3] beside the
    // axis.
    const float v[4] = { key.x, key.y, key.z, key.angle };
    return AddKey(ROTATION, key.time, v, kind, extras);
}

TarrowResult CTarrow3DAnimator::AddMorphFrame(const TarrowMorphFrame& frame)
{
    TarrowMorphFrame* copy = new (std::nothrow) TarrowMorphFrame(frame);
    if (!copy) return TARROW_ERR_MEMORY;
    int before = morphFrames.count;
    // A result equal to the old count means that the list did not take the copy, which must then
    // be freed here.
    if (morphFrames.Add(copy) == before) {
        delete copy;
        return TARROW_ERR_MEMORY;
    }
    // The first frame has no partner yet. The second one completes the pair: index 0 then blends
    // from frame 0 to frame 1.
    if (morphIndex == -1) {
        morphIndex = 0;
        morphFrom = GetFrame(0);
    } else {
        morphFrom = GetFrame(morphIndex);
        morphTo = morphIndex + 1 < morphFrames.count ? GetFrame(morphIndex + 1) : nullptr;
    }
    NoteTime(frame.time);
    return TARROW_OK;
}

// Stores a copy, including its fired flag. Unlike a key, an event does not lengthen the animation,
// and FireEvents skips it while its time lies outside the range.
TarrowResult CTarrow3DAnimator::AddEvent(const TarrowAnimationEvent& event)
{
    TarrowAnimationEvent* copy = new (std::nothrow) TarrowAnimationEvent(event);
    if (!copy) return TARROW_ERR_MEMORY;
    int before = events.count;
    if (events.Add(copy) == before) {
        delete copy;
        return TARROW_ERR_MEMORY;
    }
    return TARROW_OK;
}

// For a range of 100 to 500, a playhead of 520 becomes 100 when wrapping and 500 in the other
// modes. The overshoot of 20 is dropped.
void CTarrow3DAnimator::BringIntoRange()
{
    if (loopMode == TARROW_LOOP_WRAP) {
        if (playhead > end) playhead = start;
        else if (playhead < start) playhead = end;
    } else {
        if (playhead > end) playhead = end;
        else if (playhead < start) playhead = start;
    }
}

// Starts a new pass: the track search and the morph pair go back to their first segment and every
// event may fire again. It also ends a pause, so a caller that wants to stop must set paused
// afterwards.
void CTarrow3DAnimator::RestartRange()
{
    paused = 0;
    tracks.ResetIndices();
    if (morphIndex != -1) {
        morphIndex = 0;
        morphFrom = GetFrame(0);
        if (morphFrames.count >= 2) morphTo = GetFrame(1);
    }
    ResetEvents();
}

void CTarrow3DAnimator::SetRange(uint32_t newStart, uint32_t newEnd, int mode)
{
    loopMode = mode;
    // Two zeros change the loop mode alone and keep the range, playhead and direction.
    if (newStart == 0 && newEnd == 0) return;
    direction = 1;
    start = (float)newStart;
    end = (float)newEnd;
    BringIntoRange();
    RestartRange();
}

void CTarrow3DAnimator::ResetPlayback()
{
    BringIntoRange();
    RestartRange();
}

// Clamps to the range in every loop mode. Event flags are not touched, so in forward play the
// unfired events that were jumped over fire at the next running Update.
void CTarrow3DAnimator::SetPlayhead(uint32_t time)
{
    float t = (float)time;
    playhead = t > end ? end : t < start ? start : t;
}

void CTarrow3DAnimator::ResetEvents()
{
    for (int i = 0; i < events.count; i++) ((TarrowAnimationEvent*)events.items[i])->flags &= ~TARROW_EVENT_FIRED;
}

void CTarrow3DAnimator::FireEvents()
{
    // A negative speed with direction 0 also moves the playhead up, since the two signs cancel.
    bool forwards = (direction == 1 && speed > 0) || (direction == 0 && speed < 0);
    for (int i = 0; i < events.count; i++) {
        TarrowAnimationEvent* e = (TarrowAnimationEvent*)events.items[i];
        if ((e->flags & TARROW_EVENT_FIRED) || !e->listener) continue;
        float t = (float)e->time;
        if (t < start || t > end) continue;
        if (forwards ? t <= playhead : t >= playhead) {
            e->listener->OnAnimationEvent(this, e->flags, e->time, e->value, 0);
            // The mark keeps the event from firing at each later Update of the same pass;
            // RestartRange removes it.
            e->flags |= TARROW_EVENT_FIRED;
        }
    }
}

// Leaves blended false unless two frames were really mixed, so the caller can tell a new shape
// from an unchanged one.
void CTarrow3DAnimator::UpdateMorph(bool* blended)
{
    int n = morphFrames.count;
    if (morphIndex == -1 || n == 0 || playhead > end) return;
    if (n == 1) {
        morphFrom = GetFrame(0);
    } else {
        // Beyond the last frame the first pair is extrapolated.
        int i = TarrowKeyTrackSet::WalkSegments(morphIndex, n, playhead,
                                                [this](int k) { return (float)GetFrame(k)->time; });
        morphIndex = i;
        morphFrom = GetFrame(i);
        morphTo = GetFrame(i + 1);
    }
    CTarrow3DVertexBuffer* source = morphFrom->buffer;
    if (!source || !source->data) return;
    if (!morphBuffer) morphBuffer = CTarrow3DVertexBuffer::New();
    if (!morphBuffer) return;
    // Blending needs a target buffer with as many vertices as the source, so it is copied anew
    // when the count differs. With a single frame this copy is all that is shown.
    if (!morphBuffer->data || morphBuffer->count != source->count) morphBuffer->CopyFrom(source);
    if (n == 1 || !morphTo->buffer) return;
    float f;
    TarrowKeyTrackSet::Fraction(PlayheadTime(playhead), morphFrom->time, morphTo->time, &f);
    morphBuffer->Morph(source, morphTo->buffer, f);
    *blended = true;
}

// Needs transform, scale and the morph buffer of the current Update. A track without keys leaves
// its part of the target alone, except that a rotation replaces the whole local matrix.
void CTarrow3DAnimator::ApplyToTarget(bool rotated, bool positioned, bool scaled, bool blended)
{
    CTarrowMatrix4& local = target->local;
    if (rotated) {
        // The translation comes along from transform. Without position keys that is whatever
        // transform held before, which is zero after construction or Release, and not the target's
        // own position.
        local.Copy(transform);
    } else if (positioned) {
        local.m[3] = transform.m[3];
        local.m[7] = transform.m[7];
        local.m[11] = transform.m[11];
    }
    if (scaled) {
        // Without a rotation rebuilding the matrix the factors compound.
        local.m[0] *= scale.x;
        local.m[5] *= scale.y;
        local.m[10] *= scale.z;
    }
    // Other kinds of node have no face meshes and take only the matrix.
    CTarrow3DObject* object = dynamic_cast<CTarrow3DObject*>(target);
    if (!object) return;
    if (morphBuffer && morphBuffer->data)
        for (int i = 0; i < object->faceMeshes.count; i++)
            if (object->GetFaceMesh(i)) object->GetFaceMesh(i)->vertexBuffer = morphBuffer;
    // Bounds change with a blend or a scale only, and are computed again just for animators that
    // ask for it.
    if ((blended || scaled) && updateBounds) object->ComputeBounds();
}

void CTarrow3DAnimator::Update(float step)
{
    if (!target || paused == 1) return;
    // Key times count thousandths of a step: a step of 0.02 at speed 1.5 moves the playhead by 30.
    playhead += step * (direction == 1 ? 1000.0f : -1000.0f) * speed;
    if (playhead > end || playhead < start) {
        if (loopMode == TARROW_LOOP_WRAP) {
            // In a range of 0 to 1000, a playhead of 1010 restarts at 0, not at 10.
            playhead = playhead > end ? start : end;
            RestartRange();
        } else if (loopMode == TARROW_LOOP_BOUNCE || loopMode == TARROW_LOOP_STOP) {
            playhead = playhead > end ? end : start;
            RestartRange();
            // Must follow RestartRange, which clears paused. A bounce turns direction 1 into 0 and
            // 0 into 1; other values become 0.
            if (loopMode == TARROW_LOOP_BOUNCE) direction = (direction == 0 || direction == 1) ? 1 - direction : 0;
            else paused = 1;
        }
    }
    // Past the last key time the tracks keep the values of their latest evaluation.
    if (playhead <= length) tracks.Evaluate(PlayheadTime(playhead));

    TarrowKeyTrack* position = tracks.GetTrack(POSITION);
    TarrowKeyTrack* scaling = tracks.GetTrack(SCALE);
    TarrowKeyTrack* rotation = tracks.GetTrack(ROTATION);
    bool rotated = rotation && rotation->keys.count > 0;
    bool positioned = position && position->keys.count > 0;
    bool scaled = scaling && scaling->keys.count > 0;
    if (rotated) {
        // The translation is saved around the rebuild of the matrix, so it survives when there are
        // no position keys to set it again.
        float t[3] = { transform.m[3], transform.m[7], transform.m[11] };
        CTarrowVector3 axis(rotation->value[0], rotation->value[1], rotation->value[2]);
        // The evaluated axis need not have unit length, which a rotation matrix requires.
        axis.Normalize();
        transform.SetRotationAxis(axis, rotation->value[3]);
        transform.m[3] = t[0];
        transform.m[7] = t[1];
        transform.m[11] = t[2];
    }
    if (positioned) {
        transform.m[3] = position->value[0];
        transform.m[7] = position->value[1];
        transform.m[11] = position->value[2];
    }
    if (scaled) scale.Set(scaling->value[0], scaling->value[1], scaling->value[2]);
    bool blended = false;
    UpdateMorph(&blended);
    ApplyToTarget(rotated, positioned, scaled, blended);
    // Listeners run last, so they find the target already in its new pose.
    FireEvents();
}

// Frees the keys, frames, events and morph buffer and forgets the target. Speed, loop mode,
// updateBounds and scale keep their values. The order matters: the meshes are given back while
// target and the first frame are still there.
void CTarrow3DAnimator::Release()
{
    tracks.Clear();
    if (morphBuffer) {
        // The target's meshes draw the morph buffer: give them back a scene buffer first.
        CTarrow3DObject* object = dynamic_cast<CTarrow3DObject*>(target);
        CTarrow3DVertexBuffer* restore = morphFrames.count > 0 ? GetFrame(0)->buffer : nullptr;
        for (int i = 0; object && i < object->faceMeshes.count; i++) {
            CTarrow3DFaceMesh* mesh = object->GetFaceMesh(i);
            // Meshes that have been given another buffer in the meantime are left alone.
            if (mesh && mesh->vertexBuffer == morphBuffer) mesh->vertexBuffer = restore;
        }
        morphBuffer->Release();
        delete morphBuffer;
        morphBuffer = nullptr;
    }
    for (int i = 0; i < morphFrames.count; i++) delete GetFrame(i);
    morphFrames.RemoveAll();
    for (int i = 0; i < events.count; i++) delete (TarrowAnimationEvent*)events.items[i];
    events.RemoveAll();
    morphFrom = morphTo = nullptr;
    target = nullptr;
    transform.SetIdentity();
    playhead = length = start = end = 0;
    paused = 0;
    morphIndex = -1;
    direction = 1;
}

// Forgets the target without touching it, for use before the target is deleted. Update then does
// nothing, Write returns TARROW_ERR_EMPTY, and Release gives no buffer back to the meshes.
void CTarrow3DAnimator::DropTarget()
{
    target = nullptr;
}

TarrowResult CTarrow3DAnimator::CopyFrom(const CTarrow3DAnimator* other)
{
    // Copying from itself would empty the source, since Release comes first.
    if (!other || other == this) return TARROW_ERR_ARGUMENT;
    Release();
    TarrowResult result = TARROW_OK;
    if (other->morphBuffer) {
        morphBuffer = CTarrow3DVertexBuffer::New();
        if (!morphBuffer || morphBuffer->CopyFrom(other->morphBuffer) != TARROW_OK) result = TARROW_ERR_MEMORY;
    }
    for (int i = 0; i < other->events.count; i++) AddEvent(*(TarrowAnimationEvent*)other->events.items[i]);
    for (int i = 0; i < other->morphFrames.count; i++) AddMorphFrame(*other->GetFrame(i));
    // The argument is the destination here: other is const, so its tracks can only be read.
    other->tracks.CopyFrom(&tracks);
    // Set after the frames were added, because AddMorphFrame changes morphIndex, length and end.
    direction = other->direction;
    morphIndex = other->morphIndex;
    length = other->length;
    start = other->start;
    end = other->end;
    transform.Copy(other->transform);
    paused = other->paused;
    updateBounds = other->updateBounds;
    loopMode = other->loopMode;
    playhead = other->playhead;
    speed = other->speed;
    scale = other->scale;
    target = other->target;
    int n = morphFrames.count;
    // The pair must point to this animator's own frames, so it is found again by index and not
    // copied.
    morphFrom = morphIndex >= 0 && morphIndex < n ? GetFrame(morphIndex) : nullptr;
    morphTo = morphIndex >= 0 && morphIndex + 1 < n ? GetFrame(morphIndex + 1) : nullptr;
    // If fewer frames arrived than the index expects, it falls back to the first, or to -1 for
    // none.
    if (morphIndex >= n) morphIndex = n > 0 ? 0 : -1;
    return result;
}

// Writes the tag, the animator's name, a size, the target's name, the three tracks and the morph
// frames. Events, range, speed and loop mode are not stored. The size is known only at the end, so
// a zero holds its place until then.
TarrowResult CTarrow3DAnimator::Write(CTarrowFile* file)
{
    if (!file) return TARROW_ERR_ARGUMENT;
    if (!target) return TARROW_ERR_EMPTY;
    CTarrow3DChunkWriter out(file);
    out.Raw("ANI0", 4);
    if (out.failed) return TARROW_ERR_EMPTY;
    out.Name(this);
    int sizeAt = file->Tell();
    out.U32(0);
    // Counting starts after the size field, so the stored size covers neither the tag, the
    // animator's name nor itself.
    uint32_t from = out.bytes;
    out.Name(target);
    for (int t = 0; t < 3; t++) {
        const TarrowKeyTrack* track = tracks.GetTrack(t);
        int n = track ? track->keys.count : 0;
        out.U32((uint32_t)n);
        // An empty track is its zero count alone, without a kind. A position track with 2 keys and
        // no extras takes 10 numbers: count, kind and twice a time with 3 values.
        if (n == 0) continue;
        out.U32((uint32_t)track->kind);
        int extras = TE_KeyExtraCount(track->kind);
        for (int k = 0; k < n; k++) {
            const TarrowKey* key = track->GetKey(k);
            out.U32(key->time);
            for (int c = 0; c < track->components; c++) out.Float(key->values[c]);
            for (int e = 0; e < extras; e++) out.Float(key->extras[e]);
        }
    }
    out.U32((uint32_t)morphFrames.count);
    for (int i = 0; i < morphFrames.count; i++) {
        out.U32(GetFrame(i)->time);
        // Frames refer to their vertex buffer by name; the vertices are not part of this chunk.
        out.Name(GetFrame(i)->buffer);
    }
    if (out.failed) return TARROW_ERR_EMPTY;
    int endAt = file->Tell();
    file->Seek(sizeAt, 0);
    CTarrow3DChunkWriter size(file);
    size.U32(out.bytes - from);
    // Goes back to the end so that whatever is written next follows the chunk and does not
    // overwrite it.
    file->Seek(endAt, 0);
    return size.Result();
}
