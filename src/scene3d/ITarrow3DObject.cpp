/*
 * Moves scene nodes and keeps their transforms and their tree. Update runs from a root downwards,
 * because each child multiplies its local matrix with the world matrix its parent has just
 * computed. AddChild puts a node into its parent's list, and DeleteTree and ReleaseChildren call
 * each other to take a tree apart from the leaves up.
 */
#include "scene3d/ITarrow3DObject.h"

ITarrow3DObject::ITarrow3DObject() : spinSpeed(0), parent(nullptr), moving(1), visible(1)
{
    ITarrow3DObject::ReleaseChildren();
}

ITarrow3DObject::~ITarrow3DObject()
{
}

void ITarrow3DObject::ReleaseChildren()
{
    for (int i = 0; i < children.count; i++) DeleteTree(GetChild(i));
    children.RemoveAll();
    // Only this side of the link is cleared; a former parent's list still holds the node.
    parent = nullptr;
    velocity.Set(0, 0, 0);
    acceleration.Set(0, 0, 0);
    spinAxis.Set(0, 0, 0);
    spinSpeed = 0;
    local.SetIdentity();
    world.SetIdentity();
    visible = 1;
    moving = 1;
}

void ITarrow3DObject::DeleteTree(ITarrow3DObject* node)
{
    if (!node) return;
    node->ReleaseChildren();
    // What the node's own release kept is still owned by it.
    for (int i = 0; i < node->children.count; i++) DeleteTree(node->GetChild(i));
    node->children.RemoveAll();
    delete node;
}

void ITarrow3DObject::Update(float dt, int flags)
{
    if (parent) world.Multiply(parent->world, local);
    else world.Copy(local);
    if (moving) {
        if (spinSpeed > 1e-4f || spinSpeed < -1e-4f) {
            CTarrowMatrix4 spin;
            spin.SetRotationAxis(spinAxis, dt * spinSpeed);
            local.MultiplyRotation(local, spin);
        }
        // Position takes the old velocity: with velocity 2, acceleration 10 and dt 0.5 it moves by
        // 1, and only then does velocity become 7.
        local.m[3] += dt * velocity.x;
        local.m[7] += dt * velocity.y;
        local.m[11] += dt * velocity.z;
        velocity.x += dt * acceleration.x;
        velocity.y += dt * acceleration.y;
        velocity.z += dt * acceleration.z;
    }
    // Children added while the loop runs wait for the next Update, and the second test ends the
    // loop early if some were removed.
    int n = children.count;
    for (int i = 0; i < n && i < children.count; i++) {
        ITarrow3DObject* child = GetChild(i);
        if (child) child->Update(dt, flags);
    }
}

void ITarrow3DObject::CopyFrom(const ITarrow3DObject* other)
{
    if (!other) return;
    world.Copy(other->world);
    local.Copy(other->local);
    velocity = other->velocity;
    acceleration = other->acceleration;
    spinAxis = other->spinAxis;
    spinSpeed = other->spinSpeed;
    // The copy names the same parent but is not in that parent's children, so the parent neither
    // updates nor deletes it.
    parent = other->parent;
    moving = other->moving;
    visible = other->visible;
    SetID(other->GetID());
}

void ITarrow3DObject::AddChild(ITarrow3DObject* child)
{
    if (!child) return;
    children.Add(child);
    child->parent = this;
}

int ITarrow3DObject::GetDepth() const
{
    int depth = 0;
    for (const ITarrow3DObject* p = parent; p; p = p->parent) depth++;
    return depth;
}

void ITarrow3DObject::SetPosition(const CTarrowVector3& p)
{
    local.m[3] = p.x;
    local.m[7] = p.y;
    local.m[11] = p.z;
}

void ITarrow3DObject::SetWorldPosition(const CTarrowVector3& p)
{
    world.m[3] = p.x;
    world.m[7] = p.y;
    world.m[11] = p.z;
}

void ITarrow3DObject::SetSpeed(float s)
{
    velocity.Normalize();
    velocity *= s;
}
