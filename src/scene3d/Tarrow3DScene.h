#ifndef TARROW_SCENE3D_TARROW3DSCENE_H
#define TARROW_SCENE3D_TARROW3DSCENE_H

#include "core/TarrowPtrList.h"
#include "core/TarrowString.h"
#include "core/TarrowTypes.h"

class CTarrow3DAnimator;
class CTarrow3DCamera;
class CTarrow3DDevice;
class CTarrow3DIndexBuffer;
class CTarrow3DLight;
class CTarrow3DMaterial;
class CTarrow3DObject;
class CTarrow3DVertexBuffer;
class CTarrowFile;
class CTarrowMediaPack;
class CTarrowSurface;
class ITarrow3DObject;

// Deepest object tree a scene links by name (a file cannot nest deeper).
const int TARROW_3D_MAX_DEPTH = 256;

// Everything a 3D scene is made of: element lists (names unique in each) and
// an object tree below one root. Each frame: Update (animators, then the
// tree, then the active camera's view and projection to the device), then
// Render. The scene owns the items of every list but `cameras`, whose
// cameras belong to the tree once linked; deleting a node also takes it out
// of `cameras`, `activeCamera` and the animators' targets.
class CTarrow3DScene {
public:
    CTarrowPtrList materials;
    CTarrowPtrList lights;
    CTarrowPtrList vertexBuffers;
    CTarrowPtrList indexBuffers;
    CTarrowPtrList textures;
    CTarrowPtrList cameras;
    CTarrowPtrList animators;
    CTarrow3DObject* root;
    CTarrow3DCamera* activeCamera;
    CTarrow3DDevice* device;

    CTarrow3DScene();
    virtual ~CTarrow3DScene();
    virtual int Render();
    virtual int Update(float dt);

    // Stores the device and makes the root "$$SCENE_ROOT$$" when there is none. 7 out of memory.
    TarrowResult SetDevice(CTarrow3DDevice* device);
    void SetRoot(CTarrow3DObject* object);
    void SetActiveCamera(CTarrow3DCamera* camera) { activeCamera = camera; }
    void Clear();

    // The scene file, "TSC1" ... "TSCX". 1; 4 with fixed-point vertex
    // buffers; 2 when the path cannot be opened; 3 when a write fails.
    TarrowResult Save(const CTarrowString& path);
    TarrowResult Save(CTarrowFile* file);
    // Adds a scene file's contents from the stream's position. 1 at the end
    // tag; 4 for a bad or truncated file; see the element readers.
    // Adds one scene file read from the file's position. 1 at the end tag or
    // at a tag cut short; at the end of the data, 1 when a chunk other than
    // a texture or an animator was read, else 0; 4 for a bad magic or an
    // unknown tag; else the result of the chunk whose read failed. What was
    // read before a failing chunk stays; a camera whose parent is missing
    // is dropped and makes the result 4 unless it already failed.
    TarrowResult Read(CTarrowFile* file, CTarrowPtrList* textureFolders);
    TarrowResult LoadFromPack(CTarrowMediaPack* pack, const CTarrowString& entryName, CTarrowPtrList* textureFolders);
    TarrowResult LoadFromMemory(const void* data, int size, CTarrowPtrList* textureFolders);
    TarrowResult LoadFromFile(const CTarrowString& path, CTarrowPtrList* textureFolders);

    // 4 without root or parent, or past TARROW_3D_MAX_DEPTH levels.
    TarrowResult LinkToParent(const CTarrowString& parentName, ITarrow3DObject* object);
    static ITarrow3DObject* FindInSubtree(const CTarrowString& name, ITarrow3DObject* node);
    // The root or the first match below it.
    ITarrow3DObject* FindObject(const CTarrowString& name) const;
    static void* FindInList(CTarrowPtrList* list, const CTarrowString& name);
    CTarrow3DLight* FindLight(const CTarrowString& name);
    CTarrowSurface* FindTexture(const CTarrowString& name);
    CTarrow3DMaterial* FindMaterial(const CTarrowString& name);
    CTarrow3DIndexBuffer* FindIndexBuffer(const CTarrowString& name);
    CTarrow3DVertexBuffer* FindVertexBuffer(const CTarrowString& name);
    CTarrow3DAnimator* FindAnimator(const CTarrowString& name);
    CTarrow3DCamera* FindCamera(const CTarrowString& name);

    // 0 for null or a taken name, else appended (and owned) and 1.
    static int AddToList(void* item, CTarrowPtrList* list);
    int AddTexture(CTarrowSurface* item);
    int AddMaterial(CTarrow3DMaterial* item);
    int AddIndexBuffer(CTarrow3DIndexBuffer* item);
    int AddVertexBuffer(CTarrow3DVertexBuffer* item);
    int AddCamera(CTarrow3DCamera* item);
    int AddLight(CTarrow3DLight* item);
    int AddAnimator(CTarrow3DAnimator* item);

    int RemoveObject(ITarrow3DObject* object, int deleteChildren);
    int RemoveObjectByName(const CTarrowString& name, int deleteChildren);
    // 0 for null, the same object, or a camera on either side.
    int ReplaceObject(ITarrow3DObject* newObject, ITarrow3DObject* oldObject);
    int ReplaceObjectByName(ITarrow3DObject* newObject, const CTarrowString& name);
    TarrowResult ConvertToFixedPoint();
    uint32_t GetTriangleCount() const;

private:
    CTarrow3DScene(const CTarrow3DScene&) = delete;
    CTarrow3DScene& operator=(const CTarrow3DScene&) = delete;

    // Takes the nodes of a subtree about to be deleted out of the camera
    // list, the active camera and the animators' targets.
    void ForgetSubtree(ITarrow3DObject* node);
    void DeleteNode(ITarrow3DObject* node);
    TarrowResult ReadChunks(CTarrowFile* file, CTarrowPtrList* textureFolders, CTarrowPtrList* parentNames);
    TarrowResult ReadTexture(CTarrowFile* file, CTarrowPtrList* textureFolders);
    TarrowResult ReadObject(CTarrowFile* file);
    TarrowResult ReadAnimator(CTarrowFile* file);
    TarrowResult ReadTrack(CTarrowFile* file, CTarrow3DAnimator* animator, int track);
};

#endif
