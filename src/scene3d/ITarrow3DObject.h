#ifndef TARROW_SCENE3D_ITARROW3DOBJECT_H
#define TARROW_SCENE3D_ITARROW3DOBJECT_H

#include <stdint.h>
#include "core/TarrowID.h"
#include "core/TarrowPtrList.h"
#include "core/TarrowVector3.h"
#include "graphics/TarrowMatrix4.h"

class CTarrow3DDevice;
class CTarrowFile;

// A node of the scene graph: a named object with a local and a world
// transform, simple motion and owned children. Matrices are the engine's
// (column vectors, translation in elements 3, 7, 11).
//
// Update: world = parent's world x local (or local), then, while moving,
// spin, position += dt x velocity, velocity += dt x acceleration; then the
// children. The world matrix therefore lags the motion by one frame.
//
// The destructor frees only the children list's slots: owners call
// ReleaseChildren first.
class ITarrow3DObject : public CTarrowID {
public:
    CTarrowMatrix4 local;
    CTarrowMatrix4 world;
    CTarrowVector3 velocity;       // units per second
    CTarrowVector3 acceleration;   // units per second squared
    CTarrowVector3 spinAxis;
    float spinSpeed;               // radians per second
    ITarrow3DObject* parent;       // not owned
    CTarrowPtrList children;       // of ITarrow3DObject, owned
    int32_t moving;
    int32_t visible;

    ITarrow3DObject();
    ~ITarrow3DObject() override;

    // Deletes the children (each with its whole subtree) and resets the node.
    virtual void ReleaseChildren();
    virtual int Render(CTarrow3DDevice* device, int flags) = 0;
    virtual void Update(float dt, int flags);
    // Matrices, motion, parent reference, flags and name; not the children.
    virtual void CopyFrom(const ITarrow3DObject* other);
    virtual int Reserved(int value) { (void)value; return 1; }
    virtual int Write(CTarrowFile* file) { (void)file; return 1; }

    // Deletes the node and every node below it, also the children of a node
    // whose own ReleaseChildren keeps them (a camera). Null does nothing.
    static void DeleteTree(ITarrow3DObject* node);
    // Appends and sets the child's parent; does not take it out of another parent.
    void AddChild(ITarrow3DObject* child);
    ITarrow3DObject* GetChild(int index) const { return (ITarrow3DObject*)children.items[index]; }
    // Levels above this node (0 for a node without parent).
    int GetDepth() const;
    void SetPosition(const CTarrowVector3& p);        // local translation
    void SetWorldPosition(const CTarrowVector3& p);   // until the next Update
    void SetSpeed(float s);                           // velocity's direction kept
};

#endif
