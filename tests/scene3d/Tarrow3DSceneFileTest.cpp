// Scene files: a scene built in code saves, loads equal and saves again to the
// same bytes; every way a file can be wrong gives its result code.
#include "Scene3DTestSupport.h"

#include "SampleScene.h"
#include "core/TarrowFile.h"
#include "core/TarrowMediaPack.h"
#include "graphics/Tarrow3DVertexBuffer.h"
#include "graphics/TarrowSurface.h"
#include "scene3d/ITarrow3DDeviceHost.h"
#include "scene3d/Tarrow3DAnimator.h"
#include "scene3d/Tarrow3DCamera.h"
#include "scene3d/Tarrow3DDevice.h"
#include "scene3d/Tarrow3DFaceMesh.h"
#include "scene3d/Tarrow3DIndexBuffer.h"
#include "scene3d/Tarrow3DLight.h"
#include "scene3d/Tarrow3DMaterial.h"
#include "scene3d/Tarrow3DObject.h"
#include "scene3d/Tarrow3DScene.h"
#include "TarrowPackWriter.h"

namespace {

::testing::Environment* const gl = ::testing::AddGlobalTestEnvironment(new GLEnvironment);

// Saves into a fixed 64 KiB block and hands back just the bytes written. A scene that needs more
// room would fail here with a short write. With another expected code the helper serves the
// refusal test, and the returned bytes are then whatever was written before the refusal.
std::vector<uint8_t> SaveToMemory(CTarrow3DScene& scene, int expect = TARROW_OK)
{
    std::vector<uint8_t> block(1 << 16);
    CTarrowFile out;
    out.OpenMemory(block.data(), (int)block.size(), TARROW_FILE_WRITE);
    EXPECT_EQ(scene.Save(&out), expect);
    // Tell is the write position. Without this cut the unused end of the block would be counted as
    // file data, and the size and byte comparisons would fail.
    block.resize(out.Tell());
    return block;
}

// A null link and an element without a name both give an empty string, so two missing links
// compare equal. A caller that must tell null from unnamed has to check the pointer first.
std::string Name(const CTarrowID* id)
{
    if (!id) return "";
    // ToChars also writes the ending 0, hence one char more than the length.
    std::vector<char> s(id->GetID().GetLength() + 1);
    id->GetID().ToChars(s.data());
    return s.data();
}

void ExpectSameMatrix(const CTarrowMatrix4& a, const CTarrowMatrix4& b)
{
    // Exact equality is meant: the floats go through the file as their bytes, so no rounding is
    // allowed for.
    for (int k = 0; k < 16; k++) EXPECT_EQ(a.m[k], b.m[k]) << "element " << k;
}

// Walks both trees in step, depth first. A failed ASSERT leaves just the current call: the rest of
// that node's subtree is dropped, while the caller goes on with the next sibling. The nested
// traces spell out the path of names down to the failing node.
void ExpectSameTree(const ITarrow3DObject* a, const ITarrow3DObject* b)
{
    ASSERT_EQ(Name(a), Name(b));
    SCOPED_TRACE(Name(a));
    const CTarrow3DCamera* camera = dynamic_cast<const CTarrow3DCamera*>(a);
    // A camera's file matrix is its world matrix, which it reads back as local.
    ExpectSameMatrix(camera ? a->world : a->local, b->local);
    // Has to hold before the loop at the end, which takes child i from both nodes and would
    // otherwise run past the shorter list.
    ASSERT_EQ(a->children.count, b->children.count);
    const CTarrow3DObject* oa = dynamic_cast<const CTarrow3DObject*>(a);
    const CTarrow3DObject* ob = dynamic_cast<const CTarrow3DObject*>(b);
    // Both nodes must be of the same kind. After this check ob can be used wherever oa is not
    // null.
    ASSERT_EQ(oa != nullptr, ob != nullptr);
    if (oa) {
        ASSERT_EQ(oa->faceMeshes.count, ob->faceMeshes.count);
        for (int i = 0; i < oa->faceMeshes.count; i++) {
            const CTarrow3DFaceMesh* ma = oa->GetFaceMesh(i);
            const CTarrow3DFaceMesh* mb = ob->GetFaceMesh(i);
            EXPECT_EQ(ma->primitiveKind, mb->primitiveKind);
            // The two scenes own separate buffers and materials, so links are compared by name;
            // the pointers would differ even after a perfect load.
            EXPECT_EQ(Name(ma->vertexBuffer), Name(mb->vertexBuffer));
            EXPECT_EQ(Name(ma->indexBuffer), Name(mb->indexBuffer));
            EXPECT_EQ(Name(ma->material), Name(mb->material));
            // The mesh must point at the world matrix of its own loaded object. An address means
            // nothing in a file, so the reader has to set this link itself.
            EXPECT_EQ(mb->matrix, &ob->world);
        }
    }
    for (int i = 0; i < a->children.count; i++) ExpectSameTree(a->GetChild(i), b->GetChild(i));
}

void ExpectSameColor(const CTarrowColor& a, const CTarrowColor& b)
{
    EXPECT_EQ(a.r, b.r);
    EXPECT_EQ(a.g, b.g);
    EXPECT_EQ(a.b, b.b);
    EXPECT_EQ(a.a, b.a);
}

// Compares the lists position by position, so the order of the elements must survive the file as
// well. A different count ends the comparison at once, which keeps the loops from reading past the
// shorter list.
void ExpectSameScene(CTarrow3DScene& a, CTarrow3DScene& b)
{
    ASSERT_EQ(a.indexBuffers.count, b.indexBuffers.count);
    for (int i = 0; i < a.indexBuffers.count; i++) {
        const CTarrow3DIndexBuffer* x = (CTarrow3DIndexBuffer*)a.indexBuffers.items[i];
        const CTarrow3DIndexBuffer* y = (CTarrow3DIndexBuffer*)b.indexBuffers.items[i];
        EXPECT_EQ(Name(x), Name(y));
        EXPECT_EQ(x->indexType, y->indexType);
        // Asserted, not just expected: memcmp below reads x's size from both blocks.
        ASSERT_EQ(x->byteSize, y->byteSize);
        EXPECT_EQ(0, memcmp(x->data, y->data, x->byteSize));
    }
    ASSERT_EQ(a.vertexBuffers.count, b.vertexBuffers.count);
    for (int i = 0; i < a.vertexBuffers.count; i++) {
        const CTarrow3DVertexBuffer* x = (CTarrow3DVertexBuffer*)a.vertexBuffers.items[i];
        const CTarrow3DVertexBuffer* y = (CTarrow3DVertexBuffer*)b.vertexBuffers.items[i];
        EXPECT_EQ(Name(x), Name(y));
        EXPECT_EQ(x->format, y->format);
        ASSERT_EQ(x->byteSize, y->byteSize);
        EXPECT_EQ(0, memcmp(x->data, y->data, x->byteSize));
    }
    ASSERT_EQ(a.materials.count, b.materials.count);
    for (int i = 0; i < a.materials.count; i++) {
        const CTarrow3DMaterial* x = (CTarrow3DMaterial*)a.materials.items[i];
        const CTarrow3DMaterial* y = (CTarrow3DMaterial*)b.materials.items[i];
        EXPECT_EQ(Name(x), Name(y));
        ExpectSameColor(x->diffuse, y->diffuse);
        ExpectSameColor(x->ambient, y->ambient);
        ExpectSameColor(x->specular, y->specular);
        ExpectSameColor(x->emissive, y->emissive);
        EXPECT_EQ(x->shininess, y->shininess);
        for (int s = 0; s < 4; s++) {
            EXPECT_EQ(x->stageOp[s], y->stageOp[s]);
            EXPECT_EQ(x->stageCoordSet[s], y->stageCoordSet[s]);
        }
    }
    ASSERT_EQ(a.lights.count, b.lights.count);
    for (int i = 0; i < a.lights.count; i++) {
        const CTarrow3DLight* x = (CTarrow3DLight*)a.lights.items[i];
        const CTarrow3DLight* y = (CTarrow3DLight*)b.lights.items[i];
        EXPECT_EQ(Name(x), Name(y));
        EXPECT_EQ(x->kind, y->kind);
        ExpectSameColor(x->firstColour, y->firstColour);
        ExpectSameColor(x->secondColour, y->secondColour);
        EXPECT_EQ(x->direction.x, y->direction.x);
        EXPECT_EQ(x->direction.y, y->direction.y);
        EXPECT_EQ(x->direction.z, y->direction.z);
        EXPECT_EQ(x->position.x, y->position.x);
        EXPECT_EQ(x->position.y, y->position.y);
        EXPECT_EQ(x->position.z, y->position.z);
        // A directional light's chunk holds 15 floats and no range, a point light's holds 16 with
        // the range last, as the hand-written chunks further down show. After loading, a
        // directional light's range therefore need not match.
        if (x->kind != TARROW_LIGHT_DIRECTIONAL) {
            EXPECT_EQ(x->range, y->range);
        }
        EXPECT_EQ(x->spotValue1, y->spotValue1);
        EXPECT_EQ(x->spotValue2, y->spotValue2);
    }
    ASSERT_EQ(a.cameras.count, b.cameras.count);
    for (int i = 0; i < a.cameras.count; i++) {
        const CTarrow3DCamera* x = (CTarrow3DCamera*)a.cameras.items[i];
        const CTarrow3DCamera* y = (CTarrow3DCamera*)b.cameras.items[i];
        EXPECT_EQ(Name(x), Name(y));
        // The camera list and the tree are read as separate chunks; this checks that the listed
        // camera hangs at its place in the tree.
        EXPECT_EQ(Name(x->parent), Name(y->parent));
        EXPECT_EQ(x->fov, y->fov);
        EXPECT_EQ(x->aspect, y->aspect);
        EXPECT_EQ(x->nearPlane, y->nearPlane);
        EXPECT_EQ(x->farPlane, y->farPlane);
        ExpectSameMatrix(x->projection, y->projection);
    }
    // Must come before the walk: Name gives the same empty string for null and for an unnamed
    // root, so ExpectSameTree would pass its first check and then read through the null pointer.
    ASSERT_NE(b.root, nullptr);
    ExpectSameTree(a.root, b.root);
    ASSERT_EQ(a.animators.count, b.animators.count);
    for (int i = 0; i < a.animators.count; i++) {
        const CTarrow3DAnimator* x = (CTarrow3DAnimator*)a.animators.items[i];
        const CTarrow3DAnimator* y = (CTarrow3DAnimator*)b.animators.items[i];
        EXPECT_EQ(Name(x), Name(y));
        EXPECT_EQ(Name(x->target), Name(y->target));
        EXPECT_EQ(x->length, y->length);
        // Track 0 is position, 1 is scale and 2 is rotation, the order in which the chunk stores
        // them.
        for (int t = 0; t < 3; t++) {
            const TarrowKeyTrack* p = x->tracks.GetTrack(t);
            const TarrowKeyTrack* q = y->tracks.GetTrack(t);
            EXPECT_EQ(p->kind, q->kind);
            ASSERT_EQ(p->keys.count, q->keys.count);
            for (int k = 0; k < p->keys.count; k++) {
                EXPECT_EQ(p->GetKey(k)->time, q->GetKey(k)->time);
                // Values are 4-byte floats, so a position key with three components compares 12
                // bytes. The extra parameters depend on the kind; for a kind without any the next
                // memcmp covers 0 bytes and passes.
                EXPECT_EQ(0, memcmp(p->GetKey(k)->values, q->GetKey(k)->values, 4 * p->components));
                EXPECT_EQ(0, memcmp(p->GetKey(k)->extras, q->GetKey(k)->extras, 4 * TE_KeyExtraCount(p->kind)));
            }
        }
        ASSERT_EQ(x->morphFrames.count, y->morphFrames.count);
        for (int f = 0; f < x->morphFrames.count; f++) {
            EXPECT_EQ(x->GetFrame(f)->time, y->GetFrame(f)->time);
            EXPECT_EQ(Name(x->GetFrame(f)->buffer), Name(y->GetFrame(f)->buffer));
        }
    }
}

// A scene with a device and a root, read from bytes.
struct LoadedScene {
    // Declared before the scene, so it is destroyed after it: the scene holds a pointer to this
    // device for its whole life.
    CTarrow3DDevice device;
    CTarrow3DScene scene;
    LoadedScene() { scene.SetDevice(&device); }
    // Runs while both members still exist, so the elements are released with the device still
    // there.
    ~LoadedScene() { scene.Clear(); }
    // Passes on the reader's code unchanged, because the tests compare it exactly. The null stands
    // for no extra texture folders.
    int Load(const std::vector<uint8_t>& bytes) { return scene.LoadFromMemory(bytes.data(), (int)bytes.size(), nullptr); }
};

}  // namespace

// Saves, loads, compares field by field, then saves the loaded scene again. The byte comparison at
// the end also covers what ExpectSameScene does not look at, such as the order of the chunks.
TEST(SceneFile, RoundTripIsEqualAndByteIdentical)
{
    CTarrow3DDevice device;
    CTarrow3DScene built;
    ASSERT_EQ(TE_BuildSampleScene(built, &device), TARROW_OK);
    std::vector<uint8_t> first = SaveToMemory(built);
    // The start and end tags alone take 4 + 4 bytes, so more than 8 means that at least something
    // of the scene was written.
    ASSERT_GT(first.size(), 8u);

    LoadedScene loaded;
    ASSERT_EQ(loaded.Load(first), TARROW_OK);
    ExpectSameScene(built, loaded.scene);
    // The camera under arm is read twice (camera list and tree) and kept once.
    EXPECT_EQ(loaded.scene.cameras.count, 1);
    ITarrow3DObject* eye = loaded.scene.FindObject(CTarrowString("eye"));
    ASSERT_NE(eye, nullptr);
    EXPECT_EQ(Name(eye->parent), "arm");
    // Translations survive the file.
    ITarrow3DObject* body = loaded.scene.FindObject(CTarrowString("body"));
    // The translation sits in elements 3, 7 and 11 for x, y and z, so this is the body's z and the
    // next check is the arm's x.
    EXPECT_EQ(body->local.m[11], -6.0f);
    EXPECT_EQ(loaded.scene.FindObject(CTarrowString("arm"))->local.m[3], 2.0f);

    std::vector<uint8_t> second = SaveToMemory(loaded.scene);
    EXPECT_EQ(first, second);
    built.Clear();
}

// Ties the stored sample to the code: a change to the format or to the sample scene makes this
// test fail until the data file is written again. The loaded scene is then played to show that its
// links work.
TEST(SceneFile, SampleInTestPackMatchesSaveAndPlays)
{
    CTarrowMediaPack pack;
    ASSERT_EQ(pack.Open(CTarrowString(SCENE3D_SAMPLE_PACK), CTarrowString()), TARROW_OK);
    CTarrow3DDevice device;
    CTarrow3DScene built;
    ASSERT_EQ(TE_BuildSampleScene(built, &device), TARROW_OK);
    std::vector<uint8_t> saved = SaveToMemory(built);
    built.Clear();

    // Find returns the entry's size and leaves the pack's stream at its first byte, so the Read
    // below depends on this call coming before it.
    int size = pack.Find(CTarrowString("sample.tsc"), 0);
    ASSERT_EQ(size, (int)saved.size()) << "tests/scene3d/data/sample.tsc is older than the code: write it again "
                                          "with tarrow-scene3d-demo --write";
    std::vector<uint8_t> entry(size);
    ASSERT_EQ(pack.GetStream()->Read(entry.data(), size), size);
    EXPECT_EQ(entry, saved);

    LoadedScene loaded;
    EXPECT_EQ(loaded.scene.LoadFromPack(&pack, CTarrowString("sample.tsc"), nullptr), TARROW_OK);
    // The two failing loads run on the scene that already holds the sample, and the playback below
    // relies on its elements still being there afterwards.
    EXPECT_EQ(loaded.scene.LoadFromPack(&pack, CTarrowString("missing.tsc"), nullptr), TARROW_ERR_NOT_FOUND);
    EXPECT_EQ(loaded.scene.LoadFromPack(nullptr, CTarrowString("sample.tsc"), nullptr), TARROW_ERR_ARGUMENT);
    // Half a second of play: the morph mesh is drawn halfway to its second frame.
    CTarrow3DAnimator* play = loaded.scene.FindAnimator(CTarrowString("play"));
    ASSERT_NE(play, nullptr);
    // 30 steps of 1/60 s make 0.5 s, and the playhead counts milliseconds, hence 500. The
    // tolerance takes up the rounding of the summed steps.
    for (int i = 0; i < 30; i++) loaded.scene.Update(1.0f / 60.0f);
    EXPECT_NEAR(play->playhead, 500.0f, 0.1f);
    CTarrow3DObject* body = (CTarrow3DObject*)loaded.scene.FindObject(CTarrowString("body"));
    ASSERT_NE(play->morphBuffer, nullptr);
    // While morphing, the mesh draws from the animator's own buffer; the two source buffers stay
    // as they were loaded.
    EXPECT_EQ(body->GetFaceMesh(0)->vertexBuffer, play->morphBuffer);
    float x;
    memcpy(&x, play->morphBuffer->data, 4);
    // The first vertex has x -1 in the frame at 0 and -2 in the frame at 1000, so at 500 it is -1
    // + 0.5 * (-1) = -1.5.
    EXPECT_NEAR(x, -1.5f, 1e-3f);
    EXPECT_NEAR(body->local.m[7], 0.5f, 2e-3f);   // the tracks sample whole milliseconds
}

// The two entries are built so that a reader running on past the first would find a valid object
// and a proper end tag in the second, and would load them without any error.
TEST(SceneFile, PackEntryIsReadWithinItsSize)
{
    // The entry holds a scene without its end tag; the next entry holds a chunk.
    SceneBytes cut;
    cut.Tag("TSC1").Object("lonely", "");
    SceneBytes next;
    next.Object("intruder", "").Tag("TSCX");
    CTarrowPackWriter writer;
    ASSERT_EQ(writer.AddEntry("/a.tsc", cut.b.data(), cut.b.size()), TARROW_OK);
    ASSERT_EQ(writer.AddEntry("/b.bin", next.b.data(), next.b.size()), TARROW_OK);
    std::string path = std::string(TARROW_BINARY_DIR) + "/scene3d_cut.tpk";
    ASSERT_EQ(writer.Write(path), TARROW_OK);
    CTarrowMediaPack pack;
    ASSERT_EQ(pack.Open(CTarrowString(path.c_str()), CTarrowString()), TARROW_OK);
    LoadedScene loaded;
    // The result is TARROW_OK although the end tag is missing, because an object was read in full
    // before the entry ended. The entry was added with a leading slash and is found without it.
    EXPECT_EQ(loaded.scene.LoadFromPack(&pack, CTarrowString("a.tsc"), nullptr), TARROW_OK);
    EXPECT_NE(loaded.scene.FindObject(CTarrowString("lonely")), nullptr);
    EXPECT_EQ(loaded.scene.FindObject(CTarrowString("intruder")), nullptr);
    remove(path.c_str());
}

// Each row is a scene written by hand and the code its load must return. Most rows differ from a
// valid scene in one point, so the code can be put down to that point.
TEST(SceneFile, ReaderFailures)
{
    // 512 bytes without a 0 fill the whole name field, the longest name the reader takes.
    std::string longName(512, 'n');
    struct Case {
        const char* what;
        SceneBytes bytes;
        int result;
    };
    std::vector<Case> cases;
    // The bytes are taken by value because the chained calls return a reference to a temporary,
    // which is gone once the add statement ends.
    auto add = [&](const char* what, SceneBytes b, int result) { cases.push_back({ what, b, result }); };
    add("empty scene", SceneBytes().Tag("TSC1").Tag("TSCX"), TARROW_OK);
    add("bad magic", SceneBytes().Tag("TSC2").Tag("TSCX"), TARROW_ERR_FORMAT);
    // Without the end tag the data ends on the running result: 0 until a
    // chunk other than a texture or an animator was read in full, then 1.
    add("magic alone", SceneBytes().Tag("TSC1"), 0);
    // Three of the four tag bytes give TARROW_OK even though no chunk came before, unlike the
    // magic alone, which gives 0.
    add("partial end tag", SceneBytes().Tag("TSC1").Raw("TSC", 3), TARROW_OK);
    add("one byte of a tag after a chunk", SceneBytes().Tag("TSC1").Object("a", "").Raw("O", 1), TARROW_OK);
    add("no end tag after a chunk", SceneBytes().Tag("TSC1").Object("a", ""), TARROW_OK);
    add("no end tag after textures and animators", SceneBytes().Tag("TSC1").Tag("TEX0").Name("t.png").Tag("ANI0")
        .Name("x").U32(10).Name("ghost").U32(0), 0);
    // The texture leaves the running result as it is, so the object before it still decides.
    add("no end tag after a texture that follows an object", SceneBytes().Tag("TSC1").Object("a", "").Tag("TEX0")
        .Name("t.png"), TARROW_OK);
    add("no end tag after a light", SceneBytes().Tag("TSC1").Tag("LIG0").Name("l").U32(112).Floats(15), TARROW_OK);
    add("unknown chunk", SceneBytes().Tag("TSC1").Tag("ZZZ0").Tag("TSCX"), TARROW_ERR_FORMAT);
    // Width digits 0 and 1 are known. Another digit has a code of its own, different from that of
    // an unknown chunk.
    add("index width", SceneBytes().Tag("TSC1").Tag("IND2").Name("i").U32(4).U32(0).Tag("TSCX"), TARROW_ERR_BAD_FORMAT);
    // The size is still positive as a signed int but far larger than the bytes left, so it has to
    // be held against the data before anything is read.
    add("index size past the data", SceneBytes().Tag("TSC1").Tag("IND0").Name("i").U32(0x7FFFFFF0).Tag("TSCX"),
        TARROW_ERR_FORMAT);
    // The same code that Create gives for a count of 0 in the IndexChunks test.
    add("index size 0", SceneBytes().Tag("TSC1").Tag("IND0").Name("i").U32(0).Tag("TSCX"), TARROW_ERR_ARGUMENT);
    add("index name without end", SceneBytes().Tag("TSC1").Tag("IND0").Raw("abc", 3), TARROW_ERR_FORMAT);
    // The vertex-buffer record's own result for a version it does not know.
    add("vertex version", SceneBytes().Tag("TSC1").Object("a", "").Tag("VRBz").Name("v").Tag("TSCX"), 0);
    // 3200 bytes for 100 vertices is consistent at 32 bytes each; what is missing is the vertex
    // data itself.
    add("vertex size past the data", SceneBytes().Tag("TSC1").Tag("VRBX").Name("v").U32(7).U32(3200).U32(100).Name("")
        .Tag("TSCX"), TARROW_ERR_FORMAT);
    // A material needs 17 floats, four colours of four and the shininess; here the data ends after
    // 10.
    add("short material", SceneBytes().Tag("TSC1").Tag("MAT1").Name("m").U32(100).Floats(10), TARROW_ERR_FORMAT);
    add("short light", SceneBytes().Tag("TSC1").Tag("LIG2").Name("l").U32(112).Floats(14), TARROW_ERR_FORMAT);
    // A camera has 16 matrix floats and 4 more, so 12 floats end inside the matrix.
    add("short camera", SceneBytes().Tag("TSC1").Tag("CAM1").Name("c").Name("").U32(64).Floats(12), TARROW_ERR_FORMAT);
    add("camera parent missing", SceneBytes().Tag("TSC1").Tag("CAM1").Name("c").Name("nobody").U32(64).Identity()
        .Floats(4, 1.0f).Tag("TSCX"), TARROW_ERR_FORMAT);
    // Camera a is read first and can then be named as the parent of b.
    add("camera below a camera", SceneBytes().Tag("TSC1").Tag("CAM1").Name("a").Name("").U32(64).Identity()
        .Floats(4, 1.0f).Tag("CAM1").Name("b").Name("a").U32(64).Identity().Floats(4, 1.0f).Tag("TSCX"), TARROW_OK);
    add("object parent missing", SceneBytes().Tag("TSC1").Object("a", "nobody").Tag("TSCX"), TARROW_ERR_FORMAT);
    // The list promises three meshes, but the data ends before they are there.
    add("short mesh list", SceneBytes().Tag("TSC1").Tag("OBJ0").Name("a").U32(0).Identity().Name("").U32(3).U32(4)
        .Name("v").Name(""), TARROW_ERR_FORMAT);
    // The skip size counts from just behind itself. It is used when the target is not in the
    // scene, and 0 would lead back in front of the target name that was already read.
    add("animator skip before its start", SceneBytes().Tag("TSC1").Tag("ANI0").Name("x").U32(0).Name("ghost")
        .Tag("TSCX"), TARROW_ERR_FORMAT);
    add("animator skip past the data", SceneBytes().Tag("TSC1").Tag("ANI0").Name("x").U32(5000).Name("ghost")
        .Tag("TSCX"), TARROW_ERR_FORMAT);
    // "ghost" with its 0 takes 6 bytes and the number after it 4, together the 10 given, so the
    // reader lands exactly on the end tag.
    add("animator skipped exactly", SceneBytes().Tag("TSC1").Tag("ANI0").Name("x").U32(10).Name("ghost").U32(0)
        .Tag("TSCX"), TARROW_OK);
    add("key kind", SceneBytes().Tag("TSC1").Object("a", "").Tag("ANI0").Name("x").U32(0).Name("a").U32(1).U32(7)
        .U32(0).Floats(3).U32(0).U32(0).U32(0).Tag("TSCX"), TARROW_OK);
    // Two keys are promised; the second has its time and one of its three values.
    add("short key", SceneBytes().Tag("TSC1").Object("a", "").Tag("ANI0").Name("x").U32(0).Name("a").U32(2).U32(0)
        .U32(0).Floats(3).U32(100).Floats(1), TARROW_ERR_FORMAT);
    // A field without a 0 ends after 512 bytes, and the next field starts right behind it.
    add("name of 512 bytes", SceneBytes().Tag("TSC1").Tag("OBJ0").Raw(longName.data(), 512).U32(0).Identity()
        .Name("").U32(0).Tag("TSCX"), TARROW_OK);
    // A refused texture name does not fail the load; the texture is just left out.
    add("texture name outside the resources", SceneBytes().Tag("TSC1").Tag("TEX0").Name("../../etc/passwd").Tag("TSCX"),
        TARROW_OK);
    SceneBytes deep;
    deep.Tag("TSC1");
    // Builds a chain: n0 hangs below the root, n1 below n0 and so on, ten levels more than the
    // limit, so the result does not hinge on how the root is counted.
    for (int i = 0; i < TARROW_3D_MAX_DEPTH + 10; i++) {
        std::string name = "n" + std::to_string(i), parent = i ? "n" + std::to_string(i - 1) : "";
        deep.Object(name.c_str(), parent.c_str());
    }
    add("tree deeper than the limit", deep.Tag("TSCX"), TARROW_ERR_FORMAT);

    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh scene for every row, so nothing left by one load can act as a parent or a
        // duplicate in the next.
        LoadedScene loaded;
        EXPECT_EQ(loaded.Load(c.bytes.b), c.result);
    }
}

// A track of a key kind other than 0, 1 and 2 is read over key by key (time
// and values, no parameters); the animator adds none of its keys, and the
// tracks and chunks after it are read.
TEST(SceneFile, UnknownKeyKindsAreReadOver)
{
    const float tcb[5] = { 0.5f, 0.25f, 0.125f, 0.0f, 1.0f };
    SceneBytes b;
    b.Tag("TSC1").Object("a", "");
    // The skip size of 0 does not matter here because the target a exists; in ReaderFailures the
    // same 0 fails when the target is missing.
    b.Tag("ANI0").Name("x").U32(0).Name("a");
    // Each of these keys takes 16 bytes, the time and three values. If the reader took parameters
    // for them too, the scale track would start at the wrong place.
    b.U32(2).U32(7).U32(100).F(1).F(2).F(3).U32(900).F(4).F(5).F(6);   // position: kind 7
    b.U32(1).U32(1).U32(300).F(2).F(2).F(2);                           // scale: TCB
    for (float v : tcb) b.F(v);
    // The stored number is read as a signed int, hence kind -1. Rotation keys have four values
    // where position and scale have three.
    b.U32(1).U32(0xFFFFFFFFu).U32(400).Floats(4);                     // rotation: kind -1
    b.U32(0);                                                          // no morph frames
    b.Object("after", "a").Tag("TSCX");
    LoadedScene loaded;
    ASSERT_EQ(loaded.Load(b.b), TARROW_OK);
    CTarrow3DAnimator* x = loaded.scene.FindAnimator(CTarrowString("x"));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(Name(x->target), "a");
    const TarrowKeyTrack* position = x->tracks.GetTrack(0);
    EXPECT_EQ(position->kind, 7);
    // The track keeps the kind it was given, although its keys are refused.
    EXPECT_EQ(position->keys.count, 0);
    const TarrowKeyTrack* scale = x->tracks.GetTrack(1);
    EXPECT_EQ(scale->kind, TARROW_KEY_TCB);
    ASSERT_EQ(scale->keys.count, 1);
    // The right time here also shows that the refused position keys were read over to the byte.
    EXPECT_EQ(scale->GetKey(0)->time, 300u);
    EXPECT_EQ(0, memcmp(scale->GetKey(0)->extras, tcb, sizeof(tcb)));
    EXPECT_EQ(x->tracks.GetTrack(2)->kind, -1);
    EXPECT_EQ(x->tracks.GetTrack(2)->keys.count, 0);
    EXPECT_EQ(x->length, 900.0f);   // the refused keys' times count as well
    ITarrow3DObject* after = loaded.scene.FindObject(CTarrowString("after"));
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(Name(after->parent), "a");
}

// A vertex-buffer chunk whose name and index-name fields are 512 bytes
// without a 0: 511-character names, and the chunk's fields after them.
TEST(SceneFile, VertexBufferNamesOf512Bytes)
{
    const std::string id(512, 'v'), names(512, 'i');
    SceneBytes b;
    // Format 7 with 64 bytes for 2 vertices, 32 bytes each, filled by the 16 floats at the end.
    b.Tag("TSC1").Tag("VRBX").Raw(id.data(), 512).U32(7).U32(64).U32(2).Raw(names.data(), 512).Floats(16, 0.25f);
    b.Object("after", "").Tag("TSCX");
    LoadedScene loaded;
    ASSERT_EQ(loaded.Load(b.b), TARROW_OK);
    ASSERT_EQ(loaded.scene.vertexBuffers.count, 1);
    const CTarrow3DVertexBuffer* vb = (CTarrow3DVertexBuffer*)loaded.scene.vertexBuffers.items[0];
    EXPECT_EQ(Name(vb), std::string(511, 'v'));
    EXPECT_EQ(vb->count, 2u);
    float last;
    // Offset 60 is the last of the 16 floats. It would be wrong if either name field were read a
    // byte too short or too long.
    memcpy(&last, vb->data + 60, 4);
    EXPECT_EQ(last, 0.25f);
    EXPECT_NE(loaded.scene.FindObject(CTarrowString("after")), nullptr);
}

TEST(SceneFile, LongNamesAndDuplicatesAndKeptElements)
{
    std::string longName(512, 'n');
    SceneBytes b;
    b.Tag("TSC1").Tag("OBJ0").Raw(longName.data(), 512).U32(0).Identity().Name("").U32(0);
    b.Tag("LIG1").Name("l").U32(112).Floats(4).Floats(8, 0.5f).F(1).F(2).F(3).F(9);
    b.Tag("LIG0").Name("l").U32(112).Floats(4).Floats(8).Floats(3);   // same name: dropped
    // The parent of a is missing, so the load stops there and the object behind it is not read.
    b.Object("after", "").Object("a", "nobody").Object("never", "");
    LoadedScene loaded;
    EXPECT_EQ(loaded.Load(b.b), TARROW_ERR_FORMAT);
    ASSERT_EQ(loaded.scene.root->children.count, 2);   // what came before the failure stays
    // The name keeps 511 of the 512 bytes, since the last place is needed for the ending 0.
    EXPECT_EQ(loaded.scene.root->GetChild(0)->GetID().GetLength(), 511);
    EXPECT_EQ(Name(loaded.scene.root->GetChild(1)), "after");
    ASSERT_EQ(loaded.scene.lights.count, 1);
    const CTarrow3DLight* l = (CTarrow3DLight*)loaded.scene.lights.items[0];
    // The first light of a name wins: the later chunk of the same name is a directional one and
    // would have changed the kind.
    EXPECT_EQ(l->kind, TARROW_LIGHT_POINT);
    EXPECT_EQ(l->range, 9.0f);
    // The vector in the chunk is 1, 2, 3. A direction taken from it would have z 3, so this 1 is
    // the light's own starting value: a point light's vector does not go into its direction.
    EXPECT_EQ(l->direction.z, 1.0f);
    EXPECT_EQ(l->spotValue1, 0.0f);
}

TEST(SceneFile, SaveRefusesFixedPointAndReportsWriteFailures)
{
    CTarrow3DDevice device;
    CTarrow3DScene scene;
    ASSERT_EQ(TE_BuildSampleScene(scene, &device), TARROW_OK);
    // A block too small for the scene: the short write is reported.
    std::vector<uint8_t> small(200);
    CTarrowFile out;
    out.OpenMemory(small.data(), (int)small.size(), TARROW_FILE_WRITE);
    EXPECT_EQ(scene.Save(&out), TARROW_ERR_EMPTY);
    EXPECT_EQ(scene.Save(CTarrowString("/nonexistent-folder/x.tsc")), TARROW_ERR_ARGUMENT);
    device.flags = TARROW_3D_FIXED_POINT;
    for (int i = 0; i < scene.vertexBuffers.count; i++) ((CTarrow3DVertexBuffer*)scene.vertexBuffers.items[i])->lockFlags = 0;
    EXPECT_EQ(scene.ConvertToFixedPoint(), TARROW_OK);
    // The bytes returned are of no interest; the helper is used for its check of the code.
    SaveToMemory(scene, TARROW_ERR_FORMAT);
    // The failure must come from the fixed-point vertices and not from opening the file, which
    // gives TARROW_ERR_ARGUMENT as above.
    EXPECT_EQ(scene.Save(CTarrowString("/tmp/never-written.tsc")), TARROW_ERR_FORMAT);
    scene.Clear();
}

namespace {

// A host whose resource folder is "res/" and which "loads" the listed paths.
struct TextureHost final : ITarrow3DDeviceHost {
    std::vector<std::string> present;
    // In the order of the calls, so the test can check both which paths were tried and which came
    // first.
    std::vector<std::string> tried;
    CTarrowGraphicsExt_GLES2* GetGraphicsExt3D() override { return nullptr; }
    int LoadTexture(CTarrowSurface*, const CTarrowString& path) override
    {
        std::vector<char> s(path.GetLength() + 1);
        path.ToChars(s.data());
        // Noted before the lookup, so that failed attempts are recorded too.
        tried.push_back(s.data());
        for (const std::string& p : present)
            if (p == s.data()) return TARROW_OK;
        return TARROW_ERR_OPEN;
    }
    void GetResourcePath(CTarrowString& out, const CTarrowString& name) override
    {
        out = CTarrowString("res/");
        out.Append(name);
    }
};

}  // namespace

// One allowed name and three refused ones go through a host that records each path it is asked
// for, so a refusal shows as a path that was not tried.
TEST(SceneFile, TexturesLoadOnlyFromUnderTheResourceFolder)
{
    TextureHost host;
    host.present = { "res/maps/wood.png" };
    CTarrow3DDevice device;
    device.application = &host;
    CTarrow3DScene scene;
    scene.SetDevice(&device);
    SceneBytes b;
    // The last three names leave the resource folder in different ways: by climbing up, by an
    // absolute path and by a drive letter.
    b.Tag("TSC1").Tag("TEX0").Name("textures\\wood.png").Tag("TEX0").Name("../secret.png").Tag("TEX0")
        .Name("/etc/passwd").Tag("TEX0").Name("c:\\x.png");
    // Three texture slots follow the 17 floats: one loaded, one named but not loaded, one empty.
    b.Tag("MAT0").Name("m").U32(0).Floats(17).Name("textures\\wood.png").Name("missing.png").Name("");
    b.Tag("TSCX");
    char maps[] = "maps/";
    CTarrowPtrList folders;
    folders.Add(maps);
    ASSERT_EQ(scene.LoadFromMemory(b.b.data(), (int)b.b.size(), &folders), TARROW_OK);
    // The name is tried as it stands, then without its folder, then below each folder of the list,
    // and the search ends at the first that loads. The backslash counts as a folder separator. The
    // material's own names add no attempts: it looks them up among the textures already loaded.
    const std::vector<std::string> expect = { "res/textures\\wood.png", "res/wood.png", "res/maps/wood.png" };
    EXPECT_EQ(host.tried, expect);   // nothing was tried for the other three names
    ASSERT_EQ(scene.textures.count, 1);
    // The texture is listed under the name in the file, not under the path that loaded, so the
    // material can find it.
    CTarrowSurface* wood = scene.FindTexture(CTarrowString("textures\\wood.png"));
    ASSERT_NE(wood, nullptr);
    CTarrow3DMaterial* m = scene.FindMaterial(CTarrowString("m"));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->textures[0], wood);
    EXPECT_EQ(m->textures[1], nullptr);
    EXPECT_EQ(m->stageOp[1], 1);        // a named slot without its texture still gets the stage values
    EXPECT_EQ(m->stageCoordSet[1], 0);
    // Stage 2 has an empty name and its coordinate set stays at its own number, 2, while the named
    // slot above was set to 0.
    EXPECT_EQ(m->stageCoordSet[2], 2);
    scene.Clear();
}

// Width digit 0 means 2-byte indices and 1 means 4-byte ones. The count is the size divided by the
// width, rounded down: 13 / 2 gives 6 with one byte over, 14 / 4 gives 3 with two over. The spare
// bytes still belong to the chunk.
TEST(SceneFile, IndexChunks)
{
    const struct { char width; uint32_t size; int type, count; } table[] = {
        { '0', 12, 0, 6 }, { '1', 12, 1, 3 }, { '0', 13, 0, 6 }, { '1', 14, 1, 3 },
    };
    for (const auto& row : table) {
        char tag[5] = { 'I', 'N', 'D', row.width, 0 };
        SceneBytes b;
        b.Tag("TSC1").Tag(tag).Name("i").U32(row.size);
        // Each byte holds its own position, so data[1] must be 1 if the copy starts at the right
        // place.
        for (uint32_t k = 0; k < row.size; k++) b.b.push_back((uint8_t)k);
        b.Object("after", "").Tag("TSCX");   // read from just past the byte size
        LoadedScene loaded;
        ASSERT_EQ(loaded.Load(b.b), TARROW_OK) << row.size;
        CTarrow3DIndexBuffer* ib = loaded.scene.FindIndexBuffer(CTarrowString("i"));
        ASSERT_NE(ib, nullptr);
        EXPECT_EQ(ib->indexType, row.type);
        EXPECT_EQ(ib->indexCount, row.count);
        EXPECT_EQ(ib->data[1], 1);
        EXPECT_NE(loaded.scene.FindObject(CTarrowString("after")), nullptr);
    }
    CTarrow3DIndexBuffer ib;
    ASSERT_EQ(ib.Create(nullptr, nullptr, 3, 0), TARROW_OK);
    EXPECT_EQ(ib.byteSize, 6);
    EXPECT_EQ(ib.Create(nullptr, nullptr, 3, 2), TARROW_ERR_ARGUMENT);
    // A refused Create does not keep the earlier contents: the 6 bytes from the call before are
    // gone and the type is back to -1.
    EXPECT_EQ(ib.data, nullptr);
    EXPECT_EQ(ib.indexType, -1);
    EXPECT_EQ(ib.Create(nullptr, nullptr, 0, 0), TARROW_ERR_ARGUMENT);
}
