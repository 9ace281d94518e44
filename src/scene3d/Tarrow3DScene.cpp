/*
 * Keeps the element lists and the object tree of a scene, runs its frame, finds items by name and
 * edits the tree. Cameras, animators and the active camera refer to tree nodes by plain pointer,
 * so apart from Clear, nodes are deleted here through DeleteNode, which first drops those
 * references. Linking needs a root, which comes from SetDevice, SetRoot or the first object read.
 * The file readers build on the same Find, Add and LinkToParent methods.
 */
#include "scene3d/Tarrow3DScene.h"

#include "graphics/Tarrow3DVertexBuffer.h"
#include "graphics/TarrowSurface.h"
#include "scene3d/Tarrow3DAnimator.h"
#include "scene3d/Tarrow3DCamera.h"
#include "scene3d/Tarrow3DDevice.h"
#include "scene3d/Tarrow3DFaceMesh.h"
#include "scene3d/Tarrow3DIndexBuffer.h"
#include "scene3d/Tarrow3DLight.h"
#include "scene3d/Tarrow3DMaterial.h"
#include "scene3d/Tarrow3DObject.h"

namespace {

// The index of item in list, or -1.
int IndexOf(const CTarrowPtrList& list, const void* item)
{
    for (int i = 0; i < list.count; i++)
        if (list.items[i] == item) return i;
    return -1;
}

}  // namespace

CTarrow3DScene::CTarrow3DScene() : root(nullptr), activeCamera(nullptr), device(nullptr)
{
}

// Does not call Clear, so the owner has to do it first or the listed items and the tree stay
// allocated.
CTarrow3DScene::~CTarrow3DScene()
{
}

int CTarrow3DScene::Render()
{
    if (root) root->Render(device, 0);
    return TARROW_OK;
}

int CTarrow3DScene::Update(float dt)
{
    // The count is taken once, so an animator added during this loop waits for the next frame; the
    // second test covers a list that shrinks meanwhile.
    int n = animators.count;
    for (int i = 0; i < n && i < animators.count; i++) ((CTarrow3DAnimator*)animators.items[i])->Update(dt);
    if (root) root->Update(dt, 0);
    // Sent last, after the animators and the tree have had their chance to move the camera.
    if (activeCamera && device) {
        device->SetTransform(TARROW_TRANSFORM_CAMERA, &activeCamera->world);
        device->SetTransform(TARROW_TRANSFORM_PROJECTION, &activeCamera->projection);
    }
    return TARROW_OK;
}

// With a root in place a further call only swaps the device pointer. Making the root here also
// means that ReadObject links loaded objects below it instead of taking the first one as root.
TarrowResult CTarrow3DScene::SetDevice(CTarrow3DDevice* newDevice)
{
    device = newDevice;
    if (root) return TARROW_OK;
    root = CTarrow3DObject::New();
    if (!root) return TARROW_ERR_MEMORY;
    root->SetID(CTarrowString("$$SCENE_ROOT$$"));
    return TARROW_OK;
}

// Visits the node before its children and needs them all still alive, since it casts the nodes and
// walks their child lists.
void CTarrow3DScene::ForgetSubtree(ITarrow3DObject* node)
{
    if (!node) return;
    if (CTarrow3DCamera* camera = dynamic_cast<CTarrow3DCamera*>(node)) {
        int at;
        while ((at = IndexOf(cameras, camera)) >= 0) cameras.RemoveAt(at);
        if (activeCamera == camera) activeCamera = nullptr;
    }
    for (int i = 0; i < animators.count; i++) {
        CTarrow3DAnimator* animator = (CTarrow3DAnimator*)animators.items[i];
        if (animator->target == node) animator->DropTarget();
    }
    for (int i = 0; i < node->children.count; i++) ForgetSubtree(node->GetChild(i));
}

// The order is fixed: after DeleteTree the subtree can no longer be walked. The parent's child
// list is not touched here, so callers take the node out of it or overwrite its slot.
void CTarrow3DScene::DeleteNode(ITarrow3DObject* node)
{
    ForgetSubtree(node);
    ITarrow3DObject::DeleteTree(node);
}

// Takes ownership of the object and deletes the old tree. Null is accepted and leaves no root,
// after which LinkToParent fails.
void CTarrow3DScene::SetRoot(CTarrow3DObject* object)
{
    if (root == object) return;
    if (root) DeleteNode(root);
    root = object;
}

void CTarrow3DScene::Clear()
{
    // Animators first: releasing one gives its target's meshes their buffers back.
    for (int i = 0; i < animators.count; i++) {
        CTarrow3DAnimator* a = (CTarrow3DAnimator*)animators.items[i];
        a->Release();
        delete a;
    }
    animators.RemoveAll();
    if (root) {
        // The tree goes before the buffers and materials its meshes point at.
        root->ReleaseChildren();
        delete root;
    }
    root = nullptr;
    activeCamera = nullptr;
    // The device is forgotten, not deleted; SetDevice has to be called again before the scene is
    // reused.
    device = nullptr;
    // Emptied without deleting: linked cameras were nodes of the tree released above.
    cameras.RemoveAll();
    for (int i = 0; i < lights.count; i++) delete (CTarrow3DLight*)lights.items[i];
    lights.RemoveAll();
    for (int i = 0; i < vertexBuffers.count; i++) {
        CTarrow3DVertexBuffer* vb = (CTarrow3DVertexBuffer*)vertexBuffers.items[i];
        vb->Release();
        delete vb;
    }
    vertexBuffers.RemoveAll();
    for (int i = 0; i < indexBuffers.count; i++) {
        CTarrow3DIndexBuffer* ib = (CTarrow3DIndexBuffer*)indexBuffers.items[i];
        ib->Release();
        delete ib;
    }
    indexBuffers.RemoveAll();
    for (int i = 0; i < materials.count; i++) delete (CTarrow3DMaterial*)materials.items[i];
    materials.RemoveAll();
    for (int i = 0; i < textures.count; i++) {
        CTarrowSurface* s = (CTarrowSurface*)textures.items[i];
        s->Destroy();
        delete s;
    }
    textures.RemoveAll();
}

// An empty parent name means the root. On failure the object is not linked and stays with the
// caller, who has to free it.
TarrowResult CTarrow3DScene::LinkToParent(const CTarrowString& parentName, ITarrow3DObject* object)
{
    if (!root || !object) return TARROW_ERR_FORMAT;
    ITarrow3DObject* parent = parentName.IsEmpty() ? root : FindObject(parentName);
    if (!parent || parent == object) return TARROW_ERR_FORMAT;
    // Bounds the recursive walks over the tree. A parent at depth 254 still takes a child, which
    // lands at 255; one at 255 is refused.
    if (parent->GetDepth() + 1 >= TARROW_3D_MAX_DEPTH) return TARROW_ERR_FORMAT;
    parent->AddChild(object);
    // The marker may stand anywhere in the name, and it has no effect on objects linked by an
    // empty parent name.
    if (!parentName.IsEmpty() && object->GetID().Find(CTarrowString("HELPER:")) >= 0) {
        object->moving = 0;
        object->visible = 0;
    }
    return TARROW_OK;
}

// Depth first, a node before its children. Object names are not checked for duplicates when
// linked, so the first match in this order wins.
ITarrow3DObject* CTarrow3DScene::FindInSubtree(const CTarrowString& name, ITarrow3DObject* node)
{
    if (!node) return nullptr;
    if (node->GetID().Compare(name) == 0) return node;
    for (int i = 0; i < node->children.count; i++) {
        ITarrow3DObject* found = FindInSubtree(name, node->GetChild(i));
        if (found) return found;
    }
    return nullptr;
}

ITarrow3DObject* CTarrow3DScene::FindObject(const CTarrowString& name) const
{
    if (!root) return nullptr;
    return FindInSubtree(name, root);
}

// Reads each item as a CTarrowID, so pointers must be converted to that type before they are
// stored, as the Add methods do.
void* CTarrow3DScene::FindInList(CTarrowPtrList* list, const CTarrowString& name)
{
    for (int i = 0; list && i < list->count; i++) {
        CTarrowID* item = (CTarrowID*)list->items[i];
        if (item && item->GetID().Compare(name) == 0) return item;
    }
    return nullptr;
}

CTarrow3DLight* CTarrow3DScene::FindLight(const CTarrowString& n) { return (CTarrow3DLight*)FindInList(&lights, n); }
CTarrow3DMaterial* CTarrow3DScene::FindMaterial(const CTarrowString& n) { return (CTarrow3DMaterial*)FindInList(&materials, n); }
CTarrow3DAnimator* CTarrow3DScene::FindAnimator(const CTarrowString& n) { return (CTarrow3DAnimator*)FindInList(&animators, n); }
CTarrow3DCamera* CTarrow3DScene::FindCamera(const CTarrowString& n) { return (CTarrow3DCamera*)FindInList(&cameras, n); }

// Items of these lists are stored as CTarrowID; the casts go through it.
CTarrowSurface* CTarrow3DScene::FindTexture(const CTarrowString& n)
{
    return static_cast<CTarrowSurface*>((CTarrowID*)FindInList(&textures, n));
}
CTarrow3DIndexBuffer* CTarrow3DScene::FindIndexBuffer(const CTarrowString& n)
{
    return static_cast<CTarrow3DIndexBuffer*>((CTarrowID*)FindInList(&indexBuffers, n));
}
CTarrow3DVertexBuffer* CTarrow3DScene::FindVertexBuffer(const CTarrowString& n)
{
    return static_cast<CTarrow3DVertexBuffer*>((CTarrowID*)FindInList(&vertexBuffers, n));
}

// On 0 the caller still owns the item and has to free it, as the file readers do with duplicates.
int CTarrow3DScene::AddToList(void* item, CTarrowPtrList* list)
{
    if (!item || !list || FindInList(list, ((CTarrowID*)item)->GetID())) return 0;
    int before = list->count;
    // Add returns the new count, so a value not above the old one means that the append failed.
    return list->Add(item) > before ? 1 : 0;
}

int CTarrow3DScene::AddTexture(CTarrowSurface* item) { return AddToList((CTarrowID*)item, &textures); }
int CTarrow3DScene::AddMaterial(CTarrow3DMaterial* item) { return AddToList((CTarrowID*)item, &materials); }
int CTarrow3DScene::AddIndexBuffer(CTarrow3DIndexBuffer* item) { return AddToList((CTarrowID*)item, &indexBuffers); }
int CTarrow3DScene::AddVertexBuffer(CTarrow3DVertexBuffer* item) { return AddToList((CTarrowID*)item, &vertexBuffers); }
// Only lists the camera. Until LinkToParent puts it in the tree, Clear would drop it from the list
// without deleting it.
int CTarrow3DScene::AddCamera(CTarrow3DCamera* item) { return AddToList((CTarrowID*)item, &cameras); }
int CTarrow3DScene::AddLight(CTarrow3DLight* item) { return AddToList((CTarrowID*)item, &lights); }
int CTarrow3DScene::AddAnimator(CTarrow3DAnimator* item) { return AddToList((CTarrowID*)item, &animators); }

int CTarrow3DScene::RemoveObject(ITarrow3DObject* object, int deleteChildren)
{
    if (!object || object == root) return 0;
    // An object without a parent is treated as a child of the root.
    ITarrow3DObject* parent = object->parent ? object->parent : root;
    if (!parent) return 0;
    int at = IndexOf(parent->children, object);
    if (at >= 0) parent->children.RemoveAt(at);
    // The children move to the end of the parent's list. Clearing the object's own list then keeps
    // DeleteNode from taking them along.
    if (!deleteChildren) {
        for (int i = 0; i < object->children.count; i++) parent->AddChild(object->GetChild(i));
        object->children.RemoveAll();
    }
    DeleteNode(object);
    return 1;
}

int CTarrow3DScene::RemoveObjectByName(const CTarrowString& name, int deleteChildren)
{
    ITarrow3DObject* object = FindObject(name);
    return object ? RemoveObject(object, deleteChildren) : 0;
}

// The new object takes over the old one's copied state, its children, its animators and its place
// in the parent.
int CTarrow3DScene::ReplaceObject(ITarrow3DObject* newObject, ITarrow3DObject* oldObject)
{
    if (!newObject || !oldObject || newObject == oldObject) return 0;
    if (dynamic_cast<CTarrow3DCamera*>(newObject) || dynamic_cast<CTarrow3DCamera*>(oldObject)) return 0;
    newObject->CopyFrom(oldObject);
    // The children move: the old object keeps none, so no node is listed twice.
    for (int i = 0; i < oldObject->children.count; i++) newObject->AddChild(oldObject->GetChild(i));
    oldObject->children.RemoveAll();
    // Has to come before DeleteNode, whose ForgetSubtree would otherwise make these animators drop
    // their target.
    for (int i = 0; i < animators.count; i++) {
        CTarrow3DAnimator* a = (CTarrow3DAnimator*)animators.items[i];
        if (a->target == oldObject) a->target = newObject;
    }
    if (!oldObject->parent) {
        newObject->parent = nullptr;
        if (root) root->AddChild(newObject);
        return 1;
    }
    ITarrow3DObject* parent = oldObject->parent;
    int at = IndexOf(parent->children, oldObject);
    if (at < 0) return 1;
    CTarrow3DObject* old = dynamic_cast<CTarrow3DObject*>(oldObject);
    for (int i = 0; old && i < old->faceMeshes.count; i++) {
        old->GetFaceMesh(i)->Detach();
        delete old->GetFaceMesh(i);
    }
    if (old) old->faceMeshes.RemoveAll();
    DeleteNode(oldObject);
    // Overwrites the slot that still holds the deleted object's pointer. Reusing the index keeps
    // the drawing order, whereas AddChild is for appending, so the parent is set by hand below.
    parent->children.SetAt(at, newObject);
    newObject->parent = parent;
    return 1;
}

int CTarrow3DScene::ReplaceObjectByName(ITarrow3DObject* newObject, const CTarrowString& name)
{
    ITarrow3DObject* old = FindObject(name);
    return old ? ReplaceObject(newObject, old) : 0;
}

// Both Save methods refuse the fixed formats 100 to 104, so a scene has to be saved before this
// call.
TarrowResult CTarrow3DScene::ConvertToFixedPoint()
{
    TarrowResult result = TARROW_OK;
    for (int i = 0; i < vertexBuffers.count; i++)
        result = ((CTarrow3DVertexBuffer*)vertexBuffers.items[i])->ConvertToFixedPoint();
    return result;
}

// Counts per mesh, not per buffer, and includes hidden nodes: two meshes sharing a buffer of 36
// indices count 24 triangles. Meshes without an index buffer add nothing.
static uint32_t CountTriangles(const ITarrow3DObject* node)
{
    uint32_t n = 0;
    if (const CTarrow3DObject* object = dynamic_cast<const CTarrow3DObject*>(node)) {
        for (int i = 0; i < object->faceMeshes.count; i++) {
            const CTarrow3DIndexBuffer* ib = object->GetFaceMesh(i)->indexBuffer;
            if (ib) n += (uint32_t)ib->indexCount / 3;
        }
    }
    for (int i = 0; i < node->children.count; i++) n += CountTriangles(node->GetChild(i));
    return n;
}

uint32_t CTarrow3DScene::GetTriangleCount() const
{
    return root ? CountTriangles(root) : 0;
}
