/*
 * Gives the widget tests short ways to build rectangles, pixel surfaces and image packs, to turn
 * toolkit values into strings that compare and print well, and to count callbacks. Pixels come
 * from a function of x and y that returns 0xAARRGGBB; surfaces and PNG files both take them as R,
 * G, B, A bytes.
 */
#ifndef TARROW_TESTS_UI_WIDGETFIXTURES_H
#define TARROW_TESTS_UI_WIDGETFIXTURES_H

#include <stdint.h>
#include <functional>
#include <string>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "TarrowPackWriter.h"
#include "graphics/TarrowSurface.h"
#include "support/TestDirs.h"
#include "ui/Widget.h"

// Shared pieces of the toolkit tests.

inline std::string Chars(const CTarrowString& s)
{
    // Each character is cut to one byte, so ASCII and Latin-1 text survives, but anything above
    // 0xFF loses its upper bits.
    std::string out;
    for (int i = 0; i < s.GetLength(); i++) out.push_back((char)s[i]);
    return out;
}

inline CTarrowRect R(int l, int t, int r, int b) { return { l, t, r, b }; }
inline bool Same(const CTarrowRect& a, const CTarrowRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline std::string Str(const CTarrowRect& r)
{
    return "{" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + "}";
}

// A format-7 surface whose pixel (x, y) is f(x, y) as 0xAARRGGBB (not premultiplied).
inline CTarrowSurface* MakeSurface(int w, int h, const std::function<uint32_t(int, int)>& f)
{
    CTarrowSurface* s = new CTarrowSurface();
    CTarrowSurfaceDesc d = { w, h, 0, TARROW_FORMAT_RGBA8888, 0 };
    // When creation fails the surface is returned with no pixels written, so the caller still has
    // an object to delete.
    if (s->Create(nullptr, &d) != 1) return s;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const uint32_t c = f(x, y);
            uint8_t* p = s->pixels + (size_t)y * s->desc.pitch + 4 * x;
            // For example, 0xFF000080 is stored as the bytes 00 00 80 FF.
            p[0] = (uint8_t)(c >> 16);
            p[1] = (uint8_t)(c >> 8);
            p[2] = (uint8_t)c;
            p[3] = (uint8_t)(c >> 24);
        }
    return s;
}
inline CTarrowSurface* Solid(int w, int h, uint32_t c)
{
    return MakeSurface(w, h, [c](int, int) { return c; });
}

// Writes a PNG of w x h pixels f(x, y) (0xAARRGGBB); true on success.
inline bool WritePng(const std::string& path, int w, int h, const std::function<uint32_t(int, int)>& f)
{
    std::vector<uint8_t> rgba((size_t)w * h * 4);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const uint32_t c = f(x, y);
            uint8_t* p = &rgba[((size_t)y * w + x) * 4];
            p[0] = (uint8_t)(c >> 16);
            p[1] = (uint8_t)(c >> 8);
            p[2] = (uint8_t)c;
            p[3] = (uint8_t)(c >> 24);
        }
    // The pixbuf uses the vector's memory without copying it, and no destroy function is given, so
    // rgba has to outlive pb.
    GdkPixbuf* pb = gdk_pixbuf_new_from_data(rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, w, h, w * 4, nullptr, nullptr);
    if (!pb) return false;
    GError* error = nullptr;
    const gboolean ok = gdk_pixbuf_save(pb, path.c_str(), "png", &error, nullptr);
    if (error) g_error_free(error);
    g_object_unref(pb);
    return ok;
}

// Builds a pack of PNG images in the scratch folder; returns its path or "".
struct PackImage {
    std::string name;   // entry name without the leading "/"
    int w, h;
    std::function<uint32_t(int, int)> pixel;
};
inline std::string MakeImagePack(const std::string& packName, const std::vector<PackImage>& images)
{
    CTarrowPackWriter writer;
    for (const PackImage& i : images) {
        const std::string file = TestDirs::Path(packName + "_" + i.name);
        // The first image that fails ends the build; PNG files written before it are not removed
        // here.
        if (!WritePng(file, i.w, i.h, i.pixel)) return "";
        if (writer.AddFile("/" + i.name, file) != 1) return "";
    }
    const std::string path = TestDirs::Path(packName);
    return writer.Write(path) == 1 ? path : "";
}

// A callback that counts its calls in an int.
inline int CountCall(CWidget*, void* context)
{
    // The context is the address of the caller's counter, which has to live as long as the
    // callback can fire.
    ++*(int*)context;
    return 1;
}
inline CActionCallback Counter(int* n) { return CActionCallback(&CountCall, n); }

#endif
