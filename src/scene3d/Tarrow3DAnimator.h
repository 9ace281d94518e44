#ifndef TARROW_SCENE3D_TARROW3DANIMATOR_H
#define TARROW_SCENE3D_TARROW3DANIMATOR_H

#include <stdint.h>
#include "core/TarrowID.h"
#include "core/TarrowPtrList.h"
#include "core/TarrowTypes.h"
#include "core/TarrowVector3.h"
#include "graphics/TarrowMatrix4.h"
#include "scene3d/TarrowKeyTrackSet.h"

class CTarrow3DVertexBuffer;
class CTarrowFile;
class ITarrow3DAnimationListener;
class ITarrow3DObject;

// Set on an event once it has fired.
const uint32_t TARROW_EVENT_FIRED = 0x80000000u;

// A vertex buffer of the scene and the time at which the mesh takes its shape.
struct TarrowMorphFrame {
    CTarrow3DVertexBuffer* buffer;   // belongs to the scene
    uint32_t time;
};

struct TarrowAnimationEvent {
    ITarrow3DAnimationListener* listener;   // not owned
    uint32_t flags;                         // bit 31: fired
    uint32_t time;
    uint32_t value;
};

// Key records handed to the add operations.
struct TarrowVectorKey {
    float x, y, z;
    uint32_t time;
};
struct TarrowRotationKey {
    float x, y, z;   // axis
    float angle;     // radians
    uint32_t time;
};

// Loop modes.
enum {
    TARROW_LOOP_WRAP = 0,
    TARROW_LOOP_BOUNCE = 1,
    TARROW_LOOP_STOP = 2
};

// Drives one scene object from key frames: position, scale and rotation
// tracks, vertex-morph frames blended into a morph buffer that the object's
// face meshes draw, and event keys. Times are milliseconds; Update takes
// seconds. Each update sets the target's local matrix from the tracks: the
// rotation rebuilds its 3x3, the position its translation, the scale
// multiplies the diagonal (again on every update without a rotation track).
// Beyond the last morph frame the first pair is extrapolated.
// The destructor frees only the lists' slots: owners call Release first.
class CTarrow3DAnimator : public CTarrowID {
public:
    float length;
    float start;
    float end;
    float playhead;
    float speed;
    int32_t direction;      // 1 forwards, 0 backwards
    int32_t paused;
    int32_t updateBounds;
    int32_t loopMode;       // TARROW_LOOP_*; other values run on
    int32_t morphIndex;     // -1 before the first frame
    CTarrowPtrList morphFrames;   // of TarrowMorphFrame, owned
    CTarrowPtrList events;        // of TarrowAnimationEvent, owned
    CTarrowMatrix4 transform;
    CTarrowVector3 scale;
    CTarrow3DVertexBuffer* morphBuffer;   // owned
    TarrowKeyTrackSet tracks;             // position, scale, rotation
    ITarrow3DObject* target;              // not owned
    TarrowMorphFrame* morphFrom;
    TarrowMorphFrame* morphTo;

    CTarrow3DAnimator();
    ~CTarrow3DAnimator() override;
    static CTarrow3DAnimator* New();

    // Makes the three tracks (once) and starts over on the object. 1.
    TarrowResult SetTarget(ITarrow3DObject* target);
    // After SetTarget the track takes the key's kind and the length grows to
    // the key's time, whether or not the key is added. 1 when it was added;
    // 2 before SetTarget or for a kind other than 0, 1, 2 (no key is added,
    // and the track, now of that kind, no longer evaluates); 7 out of memory.
    TarrowResult AddPositionKey(const TarrowVectorKey& key, int kind, const float* extras);
    TarrowResult AddScaleKey(const TarrowVectorKey& key, int kind, const float* extras);
    TarrowResult AddRotationKey(const TarrowRotationKey& key, int kind, const float* extras);
    TarrowResult AddMorphFrame(const TarrowMorphFrame& frame);
    TarrowResult AddEvent(const TarrowAnimationEvent& event);

    void SetRange(uint32_t start, uint32_t end, int mode);
    void ResetPlayback();
    void SetPlayhead(uint32_t time);
    int GetPlayhead() const { return (int)playhead; }
    void Pause() { paused = 1; }
    void SetPaused(int value) { paused = value; }
    void SetUpdateBounds(int value) { updateBounds = value; }

    void Update(float step);
    void FireEvents();
    void ResetEvents();

    // Frees tracks, keys, frames, events and the morph buffer (the target's
    // meshes go back to the first frame's buffer) and forgets the target.
    void Release();
    // Forgets the target without touching it (it is being deleted).
    void DropTarget();
    TarrowResult CopyFrom(const CTarrow3DAnimator* other);
    // The "ANI0" chunk. 3 without target or when a write fails.
    TarrowResult Write(CTarrowFile* file);

    TarrowMorphFrame* GetFrame(int i) const { return (TarrowMorphFrame*)morphFrames.items[i]; }

private:
    TarrowResult AddKey(int trackIndex, uint32_t time, const float* values, int kind, const float* extras);
    void NoteTime(uint32_t time);
    void BringIntoRange();
    void RestartRange();
    void UpdateMorph(bool* blended);
    void ApplyToTarget(bool rotated, bool positioned, bool scaled, bool blended);
};

#endif
