/*
 * Fills a light's fields through one setter per kind and stores them as a tagged chunk. The tag's
 * last character selects which fields follow the colours, so Write and Read have to keep the same
 * field order for each kind. Read first resets the light through SetDirectional and then
 * overwrites what the chunk supplies.
 */
#include "scene3d/Tarrow3DLight.h"

#include <new>

#include "core/TarrowFile.h"
#include "scene3d/Tarrow3DChunkIO.h"

CTarrow3DLight::CTarrow3DLight()
    : kind(TARROW_LIGHT_DIRECTIONAL), firstColour(1, 1, 1, 1), secondColour(1, 1, 1, 1), thirdColour(0, 0, 0, 1),
      position(0, 0, 0), direction(0, 0, 1), range(5000.0f), spotValue1(0.1f), spotValue2(1.0f)
{
}

CTarrow3DLight* CTarrow3DLight::New()
{
    return new (std::nothrow) CTarrow3DLight();
}

// Direction and spot values go back to fixed defaults, so nothing of an earlier spot light
// remains.
void CTarrow3DLight::SetPoint(const CTarrowVector3& at, const CTarrowColor& first, const CTarrowColor& second,
                              float reach)
{
    kind = TARROW_LIGHT_POINT;
    firstColour = first;
    secondColour = second;
    position = at;
    range = reach;
    spotValue1 = 0.0f;
    spotValue2 = 1.0f;
    direction.Set(0, 0, 1);
}

void CTarrow3DLight::SetSpot(const CTarrowVector3& at, const CTarrowVector3& towards, const CTarrowColor& first,
                             const CTarrowColor& second, float value1, float value2, float reach)
{
    kind = TARROW_LIGHT_SPOT;
    position = at;
    direction = towards;
    firstColour = first;
    secondColour = second;
    spotValue1 = value1;
    spotValue2 = value2;
    range = reach;
}

void CTarrow3DLight::SetDirectional(const CTarrowVector3& towards, const CTarrowColor& first,
                                    const CTarrowColor& second)
{
    kind = TARROW_LIGHT_DIRECTIONAL;
    firstColour = first;
    secondColour = second;
    direction = towards;
    spotValue1 = 0.0f;
    spotValue2 = 1.0f;
    position.Set(0, 0, 0);
}

void CTarrow3DLight::CopyFrom(const CTarrow3DLight* other)
{
    if (!other) return;
    SetID(other->GetID());
    kind = other->kind;
    firstColour = other->firstColour;
    secondColour = other->secondColour;
    position = other->position;
    direction = other->direction;
    range = other->range;
    spotValue1 = other->spotValue1;
    spotValue2 = other->spotValue2;
}

TarrowResult CTarrow3DLight::Write(CTarrowFile* file)
{
    if (!file) return TARROW_ERR_ARGUMENT;
    CTarrow3DChunkWriter out(file);
    // The tag digit is not the kind value for every light: directional is kind 3 but is written as
    // 0, while point and spot keep 1 and 2.
    out.Raw(kind == TARROW_LIGHT_POINT ? "LIG1" : kind == TARROW_LIGHT_SPOT ? "LIG2" : "LIG0", 4);
    if (out.failed) return TARROW_ERR_EMPTY;
    out.Name(this);
    out.U32(112);
    // Holds the place of a colour that Read takes into a local and drops; thirdColour is not what
    // is written here.
    out.Color(CTarrowColor(0, 0, 0, 1));
    out.Color(firstColour);
    out.Color(secondColour);
    if (kind == TARROW_LIGHT_POINT) {
        out.Vec3(position);
        out.Float(range);
    } else if (kind == TARROW_LIGHT_SPOT) {
        out.Vec3(direction);
        out.Vec3(position);
        out.Float(range);
        out.Float(spotValue1);
        out.Float(spotValue2);
    } else {
        // The range is not stored for this kind. A directional light with range 800 that is read
        // into a new object comes back with the constructor's 5000.
        out.Vec3(direction);
    }
    return out.Result();
}

TarrowResult CTarrow3DLight::Read(CTarrowFile* file)
{
    if (!file) return TARROW_ERR_ARGUMENT;
    CTarrow3DChunkReader in(file);
    char version;
    if (!in.Tag("LIG", &version)) return TARROW_ERR_FORMAT;
    CTarrowString name;
    uint32_t size;
    CTarrowColor reserved;
    if (in.Name(name)) SetID(name);
    // Taken only to reach the colours; the tag character alone decides how much is read after
    // them.
    in.U32(size);
    const CTarrowColor white(1, 1, 1, 1);
    // Gives defined values to fields the chunk may lack, and makes the light directional for tag 0
    // and unknown characters. It must come before the reads below, or it would wipe the colours
    // just loaded.
    SetDirectional(CTarrowVector3(0, 0, 1), white, white);
    in.Color(reserved);
    in.Color(firstColour);
    in.Color(secondColour);
    if (version == '1') {
        in.Vec3(position);
        in.Float(range);
        kind = TARROW_LIGHT_POINT;
    } else if (version == '2') {
        in.Vec3(direction);
        in.Vec3(position);
        in.Float(range);
        in.Float(spotValue1);
        in.Float(spotValue2);
        kind = TARROW_LIGHT_SPOT;
    } else if (version == '0') {
        in.Vec3(direction);
    }
    return in.Result();
}
