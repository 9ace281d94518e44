/*
 * Keeps colours, shininess and four texture stages, and hands them to a device in Apply. The chunk
 * stores only the first three stages and refers to textures by name. Read therefore returns names
 * and leaves the texture pointers alone; SetTexture has to supply the surfaces afterwards.
 */
#include "scene3d/Tarrow3DMaterial.h"

#include <new>

#include "core/TarrowFile.h"
#include "graphics/TarrowSurface.h"
#include "scene3d/Tarrow3DChunkIO.h"
#include "scene3d/Tarrow3DDevice.h"

CTarrow3DMaterial::CTarrow3DMaterial()
    : diffuse(1, 1, 1, 1), ambient(0.2f, 0.2f, 0.2f, 0.2f), specular(1, 1, 1, 0), emissive(0, 0, 0, 0),
      shininess(1500.0f)
{
    for (int i = 0; i < 4; i++) {
        textures[i] = nullptr;
        stageOp[i] = 0;
        stageCoordSet[i] = i;
    }
}

CTarrow3DMaterial* CTarrow3DMaterial::New()
{
    return new (std::nothrow) CTarrow3DMaterial();
}

void CTarrow3DMaterial::SetTexture(int stage, CTarrowSurface* surface)
{
    if (stage >= 0 && stage < 4) textures[stage] = surface;
}

TarrowResult CTarrow3DMaterial::Apply(CTarrow3DDevice* device)
{
    if (!device) return TARROW_ERR_ARGUMENT;
    device->SetMaterial(this);
    // Set on each Apply, so blending turned on for a diffuse alpha of 0.5 does not carry over to
    // the next material with alpha 1.
    device->SetBlending(diffuse.a < 1.0f ? 1 : 0);
    // Null textures are passed on too, which stops a stage from keeping the surface of the
    // material applied before.
    for (int i = 0; i < 4; i++) {
        device->SetTextureStageOp(i, stageOp[i]);
        device->SetTextureStageCoordSet(i, stageCoordSet[i]);
        device->SetTexture(i, textures[i]);
    }
    return TARROW_OK;
}

void CTarrow3DMaterial::CopyFrom(const CTarrow3DMaterial* other)
{
    if (!other) return;
    SetID(other->GetID());
    diffuse = other->diffuse;
    ambient = other->ambient;
    specular = other->specular;
    emissive = other->emissive;
    shininess = other->shininess;
    for (int i = 0; i < 4; i++) textures[i] = other->textures[i];
}

TarrowResult CTarrow3DMaterial::Write(CTarrowFile* file)
{
    if (!file) return TARROW_ERR_ARGUMENT;
    // Four colours of 16 bytes, the shininess of 4 and three stage pairs of 8 make 92. Each
    // texture name adds its length plus one, so names of 5, 0 and 0 characters give 92 + 6 + 1 + 1
    // = 100. The material's own name precedes the size and is not counted.
    uint32_t size = 92;
    for (int i = 0; i < 3; i++) {
        int length = textures[i] ? textures[i]->GetID().GetLength() : 0;
        size += (uint32_t)(length > TARROW_3D_MAX_NAME ? TARROW_3D_MAX_NAME : length) + 1;
    }
    CTarrow3DChunkWriter out(file);
    out.Raw("MAT1", 4);
    if (out.failed) return TARROW_ERR_EMPTY;
    out.Name(this);
    out.U32(size);
    out.Color(ambient);
    out.Color(diffuse);
    out.Color(specular);
    out.Color(emissive);
    out.Float(shininess);
    for (int i = 0; i < 3; i++) {
        out.U32((uint32_t)stageOp[i]);
        out.U32((uint32_t)stageCoordSet[i]);
    }
    for (int i = 0; i < 3; i++) out.Name(textures[i]);
    return out.Result();
}

TarrowResult CTarrow3DMaterial::Read(CTarrowFile* file, CTarrowString& name0, CTarrowString& name1,
                                     CTarrowString& name2)
{
    if (!file) return TARROW_ERR_ARGUMENT;
    CTarrow3DChunkReader in(file);
    char version;
    if (!in.Tag("MAT", &version)) return TARROW_ERR_FORMAT;
    CTarrowString name;
    uint32_t size;
    if (in.Name(name)) SetID(name);
    in.U32(size);
    // Ambient comes before diffuse, as in Write; swapping the two would exchange the colours
    // without any read failing.
    in.Color(ambient);
    in.Color(diffuse);
    in.Color(specular);
    in.Color(emissive);
    in.Float(shininess);
    if (version == '1') {
        for (int i = 0; i < 3; i++) {
            uint32_t op = 0, set = 0;
            // Both values must arrive before either is stored, so a cut-off pair leaves the stage
            // as it was.
            if (in.U32(op) && in.U32(set)) {
                stageOp[i] = (int32_t)op;
                stageCoordSet[i] = (int32_t)set;
            }
        }
    }
    CTarrowString* out[3] = { &name0, &name1, &name2 };
    for (int i = 0; i < 3; i++) {
        CTarrowString texture;
        // An empty name leaves the caller's string untouched, so strings passed in empty show
        // which stages have a texture.
        if (!in.Name(texture) || texture.IsEmpty()) continue;
        *out[i] = texture;
        // Version 0 chunks carry no stage pairs, so each stage with a name gets operation 1 and
        // coordinate set 0.
        if (version == '0') {
            stageOp[i] = 1;
            stageCoordSet[i] = 0;
        }
    }
    return in.Result();
}
