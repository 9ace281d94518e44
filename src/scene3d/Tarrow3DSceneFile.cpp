// Scene files: "TSC1", chunks that name what they refer to, "TSCX".
#include "scene3d/Tarrow3DScene.h"

#include <new>
#include <string.h>

#include "core/TarrowDataScrambler.h"
#include "core/TarrowFile.h"
#include "core/TarrowMediaPack.h"
#include "graphics/Tarrow3DVertexBuffer.h"
#include "graphics/TarrowSurface.h"
#include "scene3d/ITarrow3DDeviceHost.h"
#include "scene3d/Tarrow3DAnimator.h"
#include "scene3d/Tarrow3DCamera.h"
#include "scene3d/Tarrow3DChunkIO.h"
#include "scene3d/Tarrow3DDevice.h"
#include "scene3d/Tarrow3DFaceMesh.h"
#include "scene3d/Tarrow3DIndexBuffer.h"
#include "scene3d/Tarrow3DLight.h"
#include "scene3d/Tarrow3DMaterial.h"
#include "scene3d/Tarrow3DObject.h"

namespace {

// The same range that CTarrow3DObject::ComputeExtents reads as 1/256 steps.
bool IsFixedFormat(int format) { return format >= 100 && format <= 104; }

// A texture name is a path relative to the resource folder: no leading
// separator, no drive and no ".." component, with '/' or '\' between parts.
bool IsRelativeName(const CTarrowString& name)
{
    int n = name.GetLength();
    // A colon is refused anywhere in the name, not just after a drive letter.
    if (n == 0 || name[0] == '/' || name[0] == '\\' || name.FindChar(':') >= 0) return false;
    int partStart = 0;
    // Runs one step past the last character, so the final part is checked even without a separator
    // behind it.
    for (int i = 0; i <= n; i++) {
        if (i == n || name[i] == '/' || name[i] == '\\') {
            // Only a part of exactly two dots is refused: "a/../b" fails, while "a..b/c" passes.
            if (i - partStart == 2 && name[partStart] == '.' && name[partStart + 1] == '.') return false;
            partStart = i + 1;
        }
    }
    return true;
}

// Deletes an element of the kind the chunk made.
template <typename T> void DeleteReleased(T* item)
{
    // Release comes before the delete, in the same order as CTarrow3DScene::Clear uses for its
    // buffers.
    item->Release();
    delete item;
}

}  // namespace

TarrowResult CTarrow3DScene::Save(const CTarrowString& path)
{
    // Checked before the file is opened for writing, so a refusal does not touch a file already at
    // that path.
    for (int i = 0; i < vertexBuffers.count; i++)
        if (IsFixedFormat(((CTarrow3DVertexBuffer*)vertexBuffers.items[i])->format)) return TARROW_ERR_FORMAT;
    CTarrowFile file;
    if (file.Open(path, TARROW_FILE_WRITE) != TARROW_OK) return TARROW_ERR_ARGUMENT;
    TarrowResult result = Save(&file);
    file.Close();
    return result;
}

// The chunk order matters because the reader resolves most names at once: index buffers precede
// the vertex buffers that name them, textures precede materials, and all of these precede the
// objects. Animators come last since they need their targets. Cameras may precede their parents
// because Read links them at the end.
TarrowResult CTarrow3DScene::Save(CTarrowFile* file)
{
    if (!file) return TARROW_ERR_ARGUMENT;
    for (int i = 0; i < vertexBuffers.count; i++)
        if (IsFixedFormat(((CTarrow3DVertexBuffer*)vertexBuffers.items[i])->format)) return TARROW_ERR_FORMAT;
    // Below, each call stands to the left of "&& ok", so the remaining chunks are still attempted
    // after a failure and the flag stays false.
    bool ok = file->Write("TSC1", 4) == 4;
    // An empty index buffer writes no chunk; that is not a failure.
    for (int i = 0; i < indexBuffers.count; i++) {
        CTarrow3DIndexBuffer* ib = (CTarrow3DIndexBuffer*)indexBuffers.items[i];
        if (ib->indexCount != 0 && ib->data) ok = ib->Write(file) == TARROW_OK && ok;
    }
    for (int i = 0; i < vertexBuffers.count; i++) {
        CTarrow3DVertexBuffer* vb = (CTarrow3DVertexBuffer*)vertexBuffers.items[i];
        if (vb->count != 0 && vb->data) ok = vb->Save(file) == TARROW_OK && ok;
    }
    for (int i = 0; i < textures.count; i++) {
        // Just the tag and the name are stored. The image itself is loaded again through the
        // device host when the scene is read.
        CTarrow3DChunkWriter out(file);
        out.Raw("TEX0", 4);
        out.Name((CTarrowID*)textures.items[i]);
        ok = !out.failed && ok;
    }
    for (int i = 0; i < materials.count; i++) ok = ((CTarrow3DMaterial*)materials.items[i])->Write(file) == TARROW_OK && ok;
    for (int i = 0; i < lights.count; i++) ok = ((CTarrow3DLight*)lights.items[i])->Write(file) == TARROW_OK && ok;
    for (int i = 0; i < cameras.count; i++) ok = ((CTarrow3DCamera*)cameras.items[i])->Write(file) == TARROW_OK && ok;
    // The root itself is not written, only the subtrees below it.
    for (int i = 0; root && i < root->children.count; i++) ok = root->GetChild(i)->Write(file) == TARROW_OK && ok;
    for (int i = 0; i < animators.count; i++) {
        CTarrow3DAnimator* a = (CTarrow3DAnimator*)animators.items[i];
        // An animator without a target is left out; the reader could not attach it to anything.
        if (a->target) ok = a->Write(file) == TARROW_OK && ok;
    }
    ok = file->Write("TSCX", 4) == 4 && ok;
    return ok ? TARROW_OK : TARROW_ERR_EMPTY;
}

// Reading is complete on return, so the caller may free the data then, as LoadFromPack does.
TarrowResult CTarrow3DScene::LoadFromMemory(const void* data, int size, CTarrowPtrList* textureFolders)
{
    if (!data || size <= 0) return TARROW_ERR_ARGUMENT;
    CTarrowFile file;
    if (file.OpenMemory(data, size, TARROW_FILE_READ) != TARROW_OK) return TARROW_ERR_ARGUMENT;
    return Read(&file, textureFolders);
}

TarrowResult CTarrow3DScene::LoadFromFile(const CTarrowString& path, CTarrowPtrList* textureFolders)
{
    CTarrowFile file;
    if (file.Open(path, TARROW_FILE_READ) != TARROW_OK) return TARROW_ERR_OPEN;
    return Read(&file, textureFolders);
}

TarrowResult CTarrow3DScene::LoadFromPack(CTarrowMediaPack* pack, const CTarrowString& entryName,
                                          CTarrowPtrList* textureFolders)
{
    if (!pack || entryName.IsEmpty()) return TARROW_ERR_ARGUMENT;
    // The read below starts wherever Find left the pack's stream, so nothing may move the stream
    // in between.
    int size = pack->Find(entryName, 0);
    if (size <= 0 || !pack->GetStream()) return TARROW_ERR_NOT_FOUND;
    // The entry is read from a copy of its own bytes, so reading ends at the
    // entry's end and never runs into the next entry.
    uint8_t* copy = new (std::nothrow) uint8_t[size];
    if (!copy) return TARROW_ERR_MEMORY;
    TarrowResult result;
    if (pack->GetStream()->Read(copy, size) != size) {
        result = TARROW_ERR_FORMAT;
    } else {
        // With a key the bytes are converted in place, in the copy, before parsing; the magic is
        // checked on the converted bytes. A pack without a key is parsed as read.
        if (pack->GetKey()) {
            CTarrowDataScrambler scrambler;
            scrambler.Scramble(*pack->GetKey(), copy, size);
        }
        result = LoadFromMemory(copy, size, textureFolders);
    }
    delete[] copy;
    return result;
}

TarrowResult CTarrow3DScene::Read(CTarrowFile* file, CTarrowPtrList* textureFolders)
{
    if (!file) return TARROW_ERR_ARGUMENT;
    char magic[4];
    if (file->Read(magic, 4) != 4 || memcmp(magic, "TSC1", 4) != 0) return TARROW_ERR_FORMAT;
    CTarrowPtrList parentNames;   // of CTarrowString, one per kept camera
    // Cameras read now follow those already listed, in the order of parentNames. Say 2 are listed
    // and 3 are read: the first links at index 2. If the second fails at 3 it is removed, the
    // third moves up to 3, and the index therefore stays.
    int firstCamera = cameras.count;
    // The loop below runs even when this fails: the cameras kept so far still need a place in the
    // tree, and the parent names have to be freed.
    TarrowResult result = ReadChunks(file, textureFolders, &parentNames);
    // Cameras are linked once everything they may hang from is read. The
    // first failure decides the result.
    for (int i = 0; i < parentNames.count; i++) {
        CTarrowString* parentName = (CTarrowString*)parentNames.items[i];
        CTarrow3DCamera* camera = (CTarrow3DCamera*)cameras.items[firstCamera];
        TarrowResult link = LinkToParent(*parentName, camera);
        delete parentName;
        if (link != TARROW_OK) {
            cameras.RemoveAt(firstCamera);
            if (activeCamera == camera) activeCamera = nullptr;
            delete camera;
            if (result == TARROW_OK) result = link;
            continue;
        }
        firstCamera++;
    }
    return result;
}

// Reads one chunk after another, dispatching on its tag. Names are resolved against what has been
// read so far, both in this file and in the scene before it. An element whose name is taken is
// freed and the earlier one stays; this is not an error.
TarrowResult CTarrow3DScene::ReadChunks(CTarrowFile* file, CTarrowPtrList* textureFolders, CTarrowPtrList* parentNames)
{
    // 1 once a chunk other than a texture or an animator was read in full;
    // the result when the data ends without an end tag.
    TarrowResult running = 0;
    for (;;) {
        char tag[4];
        int got = file->Read(tag, 4);
        if (got <= 0) return running;
        // The end tag, and a tag cut short by the end of the data.
        if (got < 4 || memcmp(tag, "TSCX", 4) == 0) return TARROW_OK;
        // Goes back over the four bytes just read, because the readers start at their tag;
        // ReadObject, for one, begins by skipping it.
        file->Seek(-4, 2);
        TarrowResult result;
        // Says whether the chunk counts towards the result for data that ends without an end tag.
        // Texture chunks alone leave it at 0; a single object makes it 1.
        bool sets = true;
        // Three letters select the reader. The fourth character is not looked at here.
        if (memcmp(tag, "IND", 3) == 0) {
            CTarrow3DIndexBuffer* ib = CTarrow3DIndexBuffer::New();
            if (!ib) return TARROW_ERR_MEMORY;
            result = ib->Read(device, file);
            if (result != TARROW_OK) {
                DeleteReleased(ib);
                return result;
            }
            if (!AddIndexBuffer(ib)) DeleteReleased(ib);
        } else if (memcmp(tag, "VRB", 3) == 0) {
            CTarrow3DVertexBuffer* vb = CTarrow3DVertexBuffer::New();
            if (!vb) return TARROW_ERR_MEMORY;
            result = vb->Load(device, file);
            if (result != TARROW_OK) {
                DeleteReleased(vb);
                return result;
            }
            // Each name in the list ends with ';'. In "cube;lid;" the first pass finds 4 and takes
            // "cube", the second starts at 5, finds 8 and takes "lid". Text after the last ';' is
            // ignored, and so are names of index buffers not read yet.
            if (vb->indexNames) {
                CTarrowPtrList found;
                const CTarrowString& names = *vb->indexNames;
                int from = 0, semi;
                while ((semi = names.FindChar(';', from)) >= 0 && semi < names.GetLength()) {
                    CTarrow3DIndexBuffer* ib = FindIndexBuffer(CTarrowString(names, from, semi - from));
                    // The list stores bare pointers and cannot adjust them later, so the
                    // conversion to the index data base has to happen here.
                    if (ib) found.Add(static_cast<CTarrow3DIndexData*>(ib));
                    from = semi + 1;
                }
                if (found.count > 0) vb->ComputeNormals(&found);
            }
            if (!AddVertexBuffer(vb)) DeleteReleased(vb);
        } else if (memcmp(tag, "TEX", 3) == 0) {
            result = ReadTexture(file, textureFolders);
            if (result != TARROW_OK) return result;
            sets = false;
        } else if (memcmp(tag, "MAT", 3) == 0) {
            CTarrow3DMaterial* m = CTarrow3DMaterial::New();
            if (!m) return TARROW_ERR_MEMORY;
            CTarrowString names[3];
            result = m->Read(file, names[0], names[1], names[2]);
            if (result != TARROW_OK) {
                delete m;
                return result;
            }
            // A stage with a name gets fixed values, since the chunk does not carry them;
            // coordinate set 0 replaces the default, which for stage 2 would be 2. This happens
            // even when FindTexture returns null. The fourth stage keeps its constructed values.
            for (int s = 0; s < 3; s++) {
                if (names[s].IsEmpty()) continue;
                m->SetTexture(s, FindTexture(names[s]));
                m->stageOp[s] = 1;
                m->stageCoordSet[s] = 0;
            }
            if (!AddMaterial(m)) delete m;
        } else if (memcmp(tag, "LIG", 3) == 0) {
            CTarrow3DLight* light = CTarrow3DLight::New();
            if (!light) return TARROW_ERR_MEMORY;
            result = light->Read(file);
            if (result != TARROW_OK) {
                delete light;
                return result;
            }
            if (!AddLight(light)) delete light;
        } else if (memcmp(tag, "CAM", 3) == 0) {
            CTarrow3DCamera* camera = CTarrow3DCamera::New();
            if (!camera) return TARROW_ERR_MEMORY;
            CTarrowString parentName;
            result = camera->Read(file, parentName);
            if (result != TARROW_OK) {
                delete camera;
                return result;
            }
            // Only the first camera of the scene keeps these flags as read. The count includes
            // cameras from earlier loads, so after a second load none of the new ones is switched
            // on.
            if (cameras.count > 0) camera->moving = camera->visible = 0;
            // Tested before the parent name is kept, because Read pairs names and cameras by
            // position. The chunk still counts as read, and the continue skips the last line of
            // the loop, so running is set here.
            if (FindCamera(camera->GetID())) {
                delete camera;
                running = TARROW_OK;
                continue;
            }
            // The name goes in first and is taken back if the camera cannot be listed, so that
            // both lists grow together or not at all.
            CTarrowString* kept = new (std::nothrow) CTarrowString(parentName);
            int before = parentNames->count;
            if (!kept || parentNames->Add(kept) == before) {
                delete kept;
                delete camera;
                return TARROW_ERR_MEMORY;
            }
            if (!AddCamera(camera)) {
                parentNames->RemoveAt(before);
                delete kept;
                delete camera;
                return TARROW_ERR_MEMORY;
            }
        } else if (memcmp(tag, "OBJ", 3) == 0) {
            result = ReadObject(file);
            if (result != TARROW_OK) return result;
        } else if (memcmp(tag, "ANI", 3) == 0) {
            result = ReadAnimator(file);
            if (result != TARROW_OK) return result;
            sets = false;
        } else {
            // Reading cannot go on past an unknown tag: chunks share no length field that would
            // allow skipping. Objects and animators have one after their name, textures have none.
            return TARROW_ERR_FORMAT;
        }
        if (sets) running = TARROW_OK;
    }
}

// Only a malformed chunk is an error. Without a host, with a refused name or when no file loads,
// the result is still 1 and the scene simply lacks the texture.
TarrowResult CTarrow3DScene::ReadTexture(CTarrowFile* file, CTarrowPtrList* textureFolders)
{
    CTarrow3DChunkReader in(file);
    CTarrowString name;
    if (!in.Skip(4) || !in.Name(name)) return TARROW_ERR_FORMAT;
    ITarrow3DDeviceHost* host = device ? device->application : nullptr;
    if (!host || !IsRelativeName(name)) return TARROW_OK;
    CTarrowSurface* surface = CTarrowSurface::New();
    if (!surface) return TARROW_OK;
    // The base name is what follows the last backslash: "maps\wood.png" gives "wood.png". It
    // serves as the second attempt and for the folders below.
    int slash = name.ReverseFindChar('\\');
    CTarrowString base = slash >= 0 ? CTarrowString(name, slash + 1, -1) : name;
    CTarrowString path;
    host->GetResourcePath(path, name);
    bool loaded = host->LoadTexture(surface, path) == TARROW_OK;
    if (!loaded && !base.IsEmpty()) {
        host->GetResourcePath(path, base);
        loaded = host->LoadTexture(surface, path) == TARROW_OK;
    }
    for (int i = 0; !loaded && textureFolders && i < textureFolders->count; i++) {
        const char* folder = (const char*)textureFolders->items[i];
        if (!folder) continue;
        // Folder and base name are joined without adding a separator, so an entry has to bring its
        // own: "skins/" and "wood.png" give "skins/wood.png".
        CTarrowString joined(folder);
        joined.Append(base);
        if (!IsRelativeName(joined)) continue;
        host->GetResourcePath(path, joined);
        loaded = host->LoadTexture(surface, path) == TARROW_OK;
    }
    if (loaded) {
        // The name from the file, not the path that worked, because materials look the texture up
        // by it.
        surface->SetID(name);
        if (AddTexture(surface)) return TARROW_OK;
    }
    // Reached when nothing loaded and also when the name is already taken.
    surface->Destroy();
    delete surface;
    return TARROW_OK;
}

TarrowResult CTarrow3DScene::ReadObject(CTarrowFile* file)
{
    CTarrow3DChunkReader in(file);
    CTarrowString name, parentName;
    uint32_t size, meshes;
    CTarrowMatrix4 local;
    // The size has to be read to get past it but is not used; the fields are simply taken in the
    // order CTarrow3DObject::Write puts them.
    if (!in.Skip(4) || !in.Name(name) || !in.U32(size) || !in.Matrix(local) || !in.Name(parentName))
        return TARROW_ERR_FORMAT;
    CTarrow3DObject* object = CTarrow3DObject::New();
    if (!object) return TARROW_ERR_MEMORY;
    object->SetID(name);
    object->local.Copy(local);
    // Without a root the first object becomes it, and its parent name is ignored. Later objects
    // need a parent that has already been read.
    bool isRoot = !root;
    if (isRoot) {
        root = object;
    } else {
        TarrowResult link = LinkToParent(parentName, object);
        if (link != TARROW_OK) {
            // A failed link has left the object outside the tree, so it can be deleted without
            // unlinking.
            DeleteNode(object);
            return link;
        }
    }
    TarrowResult result = TARROW_OK;
    if (!in.U32(meshes)) result = TARROW_ERR_FORMAT;
    // The count comes from the file and reserves nothing; one that is too large ends at the first
    // record that cannot be read.
    for (uint32_t i = 0; result == TARROW_OK && i < meshes; i++) {
        uint32_t kind;
        CTarrowString vbName, ibName, matName;
        if (!in.U32(kind) || !in.Name(vbName) || !in.Name(ibName) || !in.Name(matName)) {
            result = TARROW_ERR_FORMAT;
            break;
        }
        CTarrow3DFaceMesh* mesh = CTarrow3DFaceMesh::New();
        if (!mesh) {
            result = TARROW_ERR_MEMORY;
            break;
        }
        // A name that is not found gives null just as an empty one does, so a missing buffer or
        // material does not fail the object.
        mesh->Init(ibName.IsEmpty() ? nullptr : FindIndexBuffer(ibName),
                   vbName.IsEmpty() ? nullptr : FindVertexBuffer(vbName),
                   matName.IsEmpty() ? nullptr : FindMaterial(matName), &object->world, (int)kind);
        object->AddFaceMesh(mesh);
    }
    if (result != TARROW_OK) {
        if (isRoot) {
            root = nullptr;
        } else {
            // The object was linked before its meshes were read, so it has to leave its parent's
            // list before it is deleted, or the parent would keep a dangling child.
            int at = -1;
            for (int i = 0; i < object->parent->children.count; i++)
                if (object->parent->children.items[i] == object) at = i;
            if (at >= 0) object->parent->children.RemoveAt(at);
        }
        DeleteNode(object);
    }
    return result;
}

// Track 0 is position, 1 is scale and 2 is rotation. A track is a key count, then one kind shared
// by its keys, then the keys: time, components, extras. An empty track is the count alone, without
// a kind.
TarrowResult CTarrow3DScene::ReadTrack(CTarrowFile* file, CTarrow3DAnimator* animator, int track)
{
    CTarrow3DChunkReader in(file);
    uint32_t count, kind = 0;
    if (!in.U32(count)) return TARROW_ERR_FORMAT;
    if (count == 0) return TARROW_OK;
    if (!in.U32(kind)) return TARROW_ERR_FORMAT;
    // Only kinds 1 and 2 carry parameters; the keys of other kinds are read
    // and refused by the animator.
    int extraCount = TE_KeyExtraCount((int)kind);
    // Rotation keys carry four components, the other two tracks three. Reading the wrong number
    // would shift everything that follows.
    int components = track == 2 ? 4 : 3;
    for (uint32_t k = 0; k < count; k++) {
        uint32_t time;
        float values[4], extras[6];
        if (!in.U32(time)) return TARROW_ERR_FORMAT;
        // Single results are not tested; the reader's failed flag is checked once below, before
        // any value is used. The extras array has six places, which is the most extraCount may be.
        for (int c = 0; c < components; c++) in.Float(values[c]);
        for (int e = 0; e < extraCount; e++) in.Float(extras[e]);
        if (in.failed) return TARROW_ERR_FORMAT;
        TarrowResult r;
        if (track == 2) {
            TarrowRotationKey key = { values[0], values[1], values[2], values[3], time };
            r = animator->AddRotationKey(key, (int)kind, extras);
        } else {
            TarrowVectorKey key = { values[0], values[1], values[2], time };
            r = track == 0 ? animator->AddPositionKey(key, (int)kind, extras)
                           : animator->AddScaleKey(key, (int)kind, extras);
        }
        // Other refusals just lose the key. Its bytes are already consumed, so the next key is
        // still read from the right place.
        if (r == TARROW_ERR_MEMORY) return r;
    }
    return TARROW_OK;
}

TarrowResult CTarrow3DScene::ReadAnimator(CTarrowFile* file)
{
    CTarrow3DChunkReader in(file);
    CTarrowString name, targetName;
    uint32_t size;
    if (!in.Skip(4) || !in.Name(name) || !in.U32(size)) return TARROW_ERR_FORMAT;
    // The size counts from here, starting with the target name, so the position is taken after the
    // size field.
    int bodyStart = file->Tell();
    if (!in.Name(targetName)) return TARROW_ERR_FORMAT;
    ITarrow3DObject* target = FindObject(targetName);
    // Cameras from this file are not in the tree until Read has finished the chunks, so FindObject
    // cannot see them yet and their list is searched as well.
    if (!target) target = FindCamera(targetName);
    if (!target) {
        // Skip the rest of the chunk, which must lie inside the data.
        uint32_t used = (uint32_t)(file->Tell() - bodyStart);
        // With size 50 and a target name that took 10 bytes, 40 are skipped. The first test keeps
        // the unsigned subtraction from wrapping when the size is smaller than what was already
        // read.
        if (size < used || !in.Skip(size - used)) return TARROW_ERR_FORMAT;
        return TARROW_OK;
    }
    CTarrow3DAnimator* animator = CTarrow3DAnimator::New();
    if (!animator) return TARROW_ERR_MEMORY;
    animator->SetID(name);
    animator->SetTarget(target);
    TarrowResult result = TARROW_OK;
    // The tracks follow each other in a fixed order, and the first failure leaves the rest unread.
    for (int t = 0; t < 3 && result == TARROW_OK; t++) result = ReadTrack(file, animator, t);
    uint32_t frames = 0;
    if (result == TARROW_OK && !in.U32(frames)) result = TARROW_ERR_FORMAT;
    for (uint32_t i = 0; result == TARROW_OK && i < frames; i++) {
        TarrowMorphFrame frame;
        CTarrowString bufferName;
        if (!in.U32(frame.time) || !in.Name(bufferName)) {
            result = TARROW_ERR_FORMAT;
            break;
        }
        frame.buffer = FindVertexBuffer(bufferName);
        // A frame whose vertex buffer is unknown is left out while the others are kept.
        if (frame.buffer) result = animator->AddMorphFrame(frame);
    }
    // An animator whose name is taken is freed here too, but the result stays 1 and reading goes
    // on.
    if (result != TARROW_OK || !AddAnimator(animator)) {
        animator->Release();
        delete animator;
    }
    return result;
}
