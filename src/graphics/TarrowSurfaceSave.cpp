// Saving a surface as an image file (JPEG, PNG or BMP by the path's extension).
#include "graphics/TarrowSurface.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "core/TarrowString.h"

namespace {
// Copies the surface pixel by pixel into an opaque RGBA pixbuf and lets gdk-pixbuf encode it. An
// empty surface or unusable path returns an error code before anything is allocated; a failed
// allocation or write returns 0.
const int kMaxPath = 1024;   // bytes, with the terminating 0
}

int CTarrowSurface::SaveToFile(const CTarrowString& path)
{
    if (!owner || !pixels || desc.width <= 0 || desc.height <= 0) {
        return TARROW_ERR_EMPTY;
    }
    if (path.IsEmpty() || path.GetLength() >= kMaxPath) {
        return TARROW_ERR_ARGUMENT;
    }
    // The lowered copy serves only the type test; the file is written under the path's own
    // spelling.
    CTarrowString lower(path);
    lower.MakeLower();
    const char* type = "bmp";
    const bool jpeg = lower.Find(CTarrowString(".jpg")) >= 0;
    if (jpeg) {
        type = "jpeg";
    } else if (lower.Find(CTarrowString(".png")) >= 0) {
        type = "png";
    }
    char name[kMaxPath];
    path.ToChars(name);

    GdkPixbuf* image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, desc.width, desc.height);
    if (!image) {
        return 0;
    }
    // colours as they are, alpha 255
    const int32_t mode = lockMode;
    Lock(nullptr, 1);
    uint8_t* out = gdk_pixbuf_get_pixels(image);
    // Pixbuf rows can be padded, so each row starts at a multiple of the stride.
    const int stride = gdk_pixbuf_get_rowstride(image);
    for (int y = 0; y < desc.height; y++) {
        uint8_t* p = out + (size_t)y * stride;
        for (int x = 0; x < desc.width; x++, p += 4) {
            const uint32_t c = GetPixel(x, y);
            // 0x00FF8040 is stored as the bytes 255, 128, 64.
            p[0] = (uint8_t)(c >> 16);
            p[1] = (uint8_t)(c >> 8);
            p[2] = (uint8_t)c;
            p[3] = 255;
        }
    }
    Unlock();
    // Leaves the lock mode as it was before the save.
    lockMode = mode;

    GError* error = nullptr;
    // gdk_pixbuf_savev needs null-terminated lists; the quality option goes only to the JPEG
    // writer.
    char* keys[] = { (char*)"quality", nullptr };
    char* values[] = { (char*)"85", nullptr };
    const gboolean saved =
        jpeg ? gdk_pixbuf_savev(image, name, type, keys, values, &error) : gdk_pixbuf_savev(image, name, type, nullptr, nullptr, &error);
    if (error) {
        g_error_free(error);
    }
    g_object_unref(image);
    return saved ? TARROW_OK : 0;
}
