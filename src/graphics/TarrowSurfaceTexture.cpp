// Texture upload of surfaces, with software mipmaps.
#include "graphics/TarrowSurface.h"

#include <stdlib.h>
#include <string.h>

#include <GLES2/gl2.h>

#include "graphics/TarrowGraphicsExt_GLES2.h"
#include "graphics/TarrowPixelCodec.h"

#ifndef GL_TEXTURE_MAX_LEVEL_APPLE
#define GL_TEXTURE_MAX_LEVEL_APPLE 0x813D
#endif

namespace {

// Bytes per uploaded pixel of a format and type, 0 when the pair is refused.
int UploadBytes(uint32_t glFormat, uint32_t glType)
{
    // The 0 for a refused pair is what MakeTexture tests, so a new pair needs an entry here and a
    // packing branch in TE_ConvertForTexture.
    if (glFormat == GL_RGB) {
        if (glType == GL_UNSIGNED_BYTE) return 3;
        if (glType == GL_UNSIGNED_SHORT_5_6_5) return 2;
    } else if (glFormat == GL_RGBA) {
        if (glType == GL_UNSIGNED_BYTE) return 4;
        if (glType == GL_UNSIGNED_SHORT_4_4_4_4 || glType == GL_UNSIGNED_SHORT_5_5_5_1) return 2;
    }
    return 0;
}

// 1 when the surface's rows already have the upload layout.
bool IsDirect(const CTarrowSurface* s, uint32_t glFormat, uint32_t glType)
{
    return (glFormat == GL_RGBA && glType == GL_UNSIGNED_BYTE && s->desc.format == TARROW_FORMAT_RGBA8888) ||
           (glFormat == GL_RGB && glType == GL_UNSIGNED_SHORT_5_6_5 && s->desc.format == TARROW_FORMAT_RGB565);
}

bool IsPow2(int v)
{
    // v - 1 clears the lowest set bit and sets the zeros below it: 64 & 63 is 0, while 96 & 95
    // leaves 64.
    return v > 0 && (v & (v - 1)) == 0;
}

bool HasMaxLevel()
{
    const char* ext = (const char*)glGetString(GL_EXTENSIONS);
    return ext && strstr(ext, "GL_APPLE_texture_max_level") != nullptr;
}

}

// Tightly packed upload data of a surface; the caller frees it. Null when out of memory.
static uint8_t* TE_ConvertForTexture(CTarrowSurface* s, uint32_t glFormat, uint32_t glType, bool direct)
{
    const int w = s->desc.width, h = s->desc.height;
    const int bpp = UploadBytes(glFormat, glType);
    uint8_t* out = (uint8_t*)malloc((size_t)w * h * bpp);
    if (!out) {
        return nullptr;
    }
    if (direct) {
        // Row by row, to drop the padding of the pitch: 3 pixels of 5:6:5 at a pitch of 8 are 6
        // bytes, taken from offsets 0, 8, 16 and put at 0, 6, 12.
        for (int y = 0; y < h; y++) {
            memcpy(out + (size_t)y * w * bpp, s->pixels + (size_t)y * s->desc.pitch, (size_t)w * bpp);
        }
        return out;
    }
    // Put back after the GetPixel loop, so that the conversion leaves the surface's lock mode as
    // it found it.
    const int32_t mode = s->lockMode;
    uint8_t* p = out;
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            const uint32_t c = s->GetPixel(x, y);
            const uint32_t a = c >> 24, r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
            uint32_t v;
            switch (bpp) {
            case 3:
                *p++ = (uint8_t)r;
                *p++ = (uint8_t)g;
                *p++ = (uint8_t)b;
                break;
            case 4:
                *p++ = (uint8_t)r;
                *p++ = (uint8_t)g;
                *p++ = (uint8_t)b;
                *p++ = (uint8_t)a;
                break;
            default:
                // Two-byte pixels go out low byte first, the order of a short on a little-endian
                // machine. For c = 0x80FF4020, 4:4:4:4 gives 0xF428 and 5:5:5:1 gives 0xFA09,
                // where an alpha above 0 sets the last bit.
                if (glType == GL_UNSIGNED_SHORT_5_6_5) {
                    v = TE_ARGBToPixelValue(TARROW_FORMAT_RGB565, c, nullptr);
                } else if (glType == GL_UNSIGNED_SHORT_4_4_4_4) {
                    v = ((r >> 4) << 12) | ((g >> 4) << 8) | (b & 0xF0) | (a >> 4);
                } else {
                    v = ((r >> 3) << 11) | ((g >> 3) << 6) | ((b >> 3) << 1) | (a ? 1u : 0u);
                }
                *p++ = (uint8_t)v;
                *p++ = (uint8_t)(v >> 8);
                break;
            }
        }
    }
    s->lockMode = mode;
    return out;
}

// Uploads one level; false when out of memory.
static bool UploadLevel(CTarrowSurface* s, int level, uint32_t glFormat, uint32_t glType, bool direct)
{
    const int w = s->desc.width, h = s->desc.height;
    const bool tight = s->desc.pitch == w * UploadBytes(glFormat, glType);
    // Core GLES2 has no row length setting, so rows with padding are repacked even when the format
    // matches.
    if (direct && tight) {
        glTexImage2D(GL_TEXTURE_2D, level, (GLint)glFormat, w, h, 0, glFormat, glType, s->pixels);
        return true;
    }
    uint8_t* data = TE_ConvertForTexture(s, glFormat, glType, direct);
    if (!data) {
        return false;
    }
    glTexImage2D(GL_TEXTURE_2D, level, (GLint)glFormat, w, h, 0, glFormat, glType, data);
    // glTexImage2D has copied the data by the time it returns, so the buffer can go at once.
    free(data);
    return true;
}

int CTarrowSurface::MakeTexture(uint32_t glFormat, uint32_t glType, int mipmaps)
{
    if (!pixels) {
        return TARROW_ERR_FORMAT;
    }
    if (!UploadBytes(glFormat, glType)) {
        return TARROW_ERR_BAD_FORMAT;
    }
    // A GL user from here on: what the renderer queued is drawn first.
    CTarrowGraphicsExt_GLES2::InvalidateCurrentState();
    // Comes after the argument checks, so a refused call keeps the old texture; a later failure
    // leaves the surface with none.
    DeleteTexture();
    const bool direct = IsDirect(this, glFormat, glType);

    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    // Packed rows need not end on a multiple of 4: 3 RGB pixels are 9 bytes, where an alignment of
    // 4 would make GL step 12. The old value is put back below for other GL code.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    bool ok = UploadLevel(this, 0, glFormat, glType, direct);

    int lastLevel = 0;
    // Core GLES2 cannot sample a mipmapped texture whose sides are not powers of two; such a
    // surface gets level 0 alone and the call still succeeds.
    const bool mip = ok && mipmaps && IsPow2(desc.width) && IsPow2(desc.height);
    if (mip) {
        CTarrowSurface* prev = this;
        int w = desc.width, h = desc.height;
        // Each level is filtered down from the one before, and a side stops at 1: 8x2 gives 4x1,
        // 2x1 and 1x1, with lastLevel 3.
        while (ok && (w > 1 || h > 1)) {
            w = w / 2 > 1 ? w / 2 : 1;
            h = h / 2 > 1 ? h / 2 : 1;
            CTarrowSurface* next = CTarrowSurface::New();
            CTarrowSurfaceDesc d = desc;
            d.width = w;
            d.height = h;
            d.flags &= ~TARROW_SURFACE_POW2;
            ok = next->Create(owner, &d) == TARROW_OK && (!alphaPlane || next->CreateAlphaPlane() == TARROW_OK);
            if (ok) {
                next->StretchBlit(nullptr, prev, nullptr, TARROW_BLIT_FILTER);
                ok = UploadLevel(next, ++lastLevel, glFormat, glType, direct);
            }
            // The previous level is freed once the next is made from it, but not the surface
            // itself. After a failed step next still becomes prev, so the release behind the loop
            // frees it.
            if (prev != this) {
                prev->Release();
                delete prev;
            }
            prev = next;
        }
        if (prev != this) {
            prev->Release();
            delete prev;
        }
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    if (!ok) {
        glDeleteTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, 0);
        return TARROW_ERR_MEMORY;
    }
    // GL's default minification filter needs mipmaps; a texture with a single level would be
    // incomplete under it.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mip ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (HasMaxLevel()) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL_APPLE, lastLevel);
    }
    mipmapped = mip ? 1 : 0;
    texture = name;
    return TARROW_OK;
}

// The upload that Unlock and RestoreTexture ask for: formats 6 and 7 and surfaces
// with an alpha plane as RGBA bytes, others as 5:6:5.
static void TextureRequest(const CTarrowSurface* s, uint32_t* glFormat, uint32_t* glType)
{
    if (TE_PixelFormatHasAlpha(s->desc.format) || s->alphaPlane) {
        *glFormat = GL_RGBA;
        *glType = GL_UNSIGNED_BYTE;
    } else {
        *glFormat = GL_RGB;
        *glType = GL_UNSIGNED_SHORT_5_6_5;
    }
}

int CTarrowSurface::MakeDefaultTexture(int mipmaps)
{
    uint32_t f, t;
    TextureRequest(this, &f, &t);
    return MakeTexture(f, t, mipmaps);
}

int CTarrowSurface::RefreshTexture()
{
    // Replaces the whole texture and asks for level 0 only, also when the old one had mipmaps. A
    // surface without a texture stays without one and reports success.
    return texture ? MakeDefaultTexture(0) : TARROW_OK;
}

int CTarrowSurface::RestoreTexture()
{
    if (!pixels) {
        return TARROW_ERR_FORMAT;
    }
    if (!texture) {
        return TARROW_OK;
    }
    // With the field at 0, the DeleteTexture inside MakeTexture makes no GL call for a name that
    // the new context may have given to something else.
    texture = 0;   // belonged to the lost context
    // Passed by value, so it survives DeleteTexture setting the field to 0 before the new levels
    // are built.
    return MakeDefaultTexture(mipmapped);
}

void CTarrowSurface::DeleteTexture()
{
    // Without a texture there is nothing of it in GL: no call at all, so that
    // a surface without one is made and released on any thread.
    if (texture) {
        // Blits of the old texture may be queued; binding changes under the renderer.
        CTarrowGraphicsExt_GLES2::InvalidateCurrentState();
        GLuint name = texture;
        glDeleteTextures(1, &name);
    }
    texture = 0;
    mipmapped = 0;
}
