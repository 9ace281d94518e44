// Image decoding and import; fixtures are encoded by the tests with gdk-pixbuf.
// Pictures from outside: only PNG and JPEG within a pixel limit read from the header.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "core/TarrowFile.h"
#include "core/TarrowString.h"
#include "graphics/TarrowImage.h"
#include "graphics/TarrowPixelCodec.h"
#include "graphics/TarrowSurface.h"
#include "support/TestDirs.h"
#include "support/TestPictures.h"

namespace {

struct Surface : CTarrowSurface {
    ~Surface() { Release(); }
};

// Encodes w x h pixels of 4 bytes r, g, b, a (alpha dropped when !alpha).
std::vector<uint8_t> Encode(const char* type, int w, int h, const std::vector<uint8_t>& rgba, bool alpha)
{
    GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, w, h);
    const int n = alpha ? 4 : 3, stride = gdk_pixbuf_get_rowstride(p);
    uint8_t* px = gdk_pixbuf_get_pixels(p);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            memcpy(px + y * stride + x * n, &rgba[(size_t)(y * w + x) * 4], (size_t)n);
        }
    }
    gchar* buffer = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(p, &buffer, &size, type, nullptr, nullptr);
    std::vector<uint8_t> out(buffer, buffer + size);
    g_free(buffer);
    g_object_unref(p);
    return out;
}

std::vector<uint8_t> Uniform(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    std::vector<uint8_t> v((size_t)w * h * 4);
    for (size_t i = 0; i < v.size(); i += 4) {
        v[i] = r;
        v[i + 1] = g;
        v[i + 2] = b;
        v[i + 3] = a;
    }
    return v;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

const uint8_t* At(CTarrowSurface& s, int x, int y)
{
    return s.pixels + (size_t)y * s.desc.pitch + (size_t)x * TE_PixelFormatBytes(s.desc.format);
}

TEST(TarrowImage, ImportPremultipliesPerFormat)
{
    // one pixel (255, 128, 0, 128) becomes (127, 64, 0) with alpha 128
    const uint8_t rgba[4] = { 255, 128, 0, 128 };
    const uint8_t bgra[4] = { 0, 128, 255, 128 };
    struct Case {
        int format;
        uint32_t raw;
        int plane;   // expected alpha-plane byte, -1 for none
    };
    const Case cases[] = {
        { 7, 0x8000407Fu, -1 },
        { 6, 0x807F4000u, -1 },
        { 4, (127u >> 3) << 11 | (64u >> 2) << 5, 128 },
        { 2, (127u >> 4) << 8 | (64u >> 4) << 4, -1 },
        { 3, (127u >> 3) << 10 | (64u >> 3) << 5, -1 },
        { 5, 0x7F4000u, -1 },
    };
    for (const Case& c : cases) {
        for (int source : { 7, 6 }) {
            Surface s;
            const CTarrowSurfaceDesc rows = { 1, 1, 4, source, 0 };
            const CTarrowSurfaceDesc d = { 0, 0, 0, c.format, 0 };
            ASSERT_EQ(TE_ImportPixels(nullptr, source == 7 ? rgba : bgra, &rows, 1, 1, &s, &d), 1);
            EXPECT_EQ(s.desc.format, c.format);
            EXPECT_EQ(TE_ReadPixelValue(c.format, s.pixels), c.raw) << "format " << c.format << " from " << source;
            if (c.plane < 0) {
                EXPECT_EQ(s.alphaPlane, nullptr);
            } else {
                ASSERT_NE(s.alphaPlane, nullptr);
                EXPECT_EQ(s.alphaPlane[0], c.plane);
            }
        }
    }
    // without premultiplying, and without alpha
    Surface plain;
    const CTarrowSurfaceDesc rows = { 1, 1, 4, 7, 0 };
    ASSERT_EQ(TE_ImportPixels(nullptr, rgba, &rows, 1, 0, &plain, nullptr), 1);
    EXPECT_EQ(memcmp(plain.pixels, rgba, 4), 0);
    const CTarrowSurfaceDesc rgbRows = { 1, 1, 3, 7, 0 };
    ASSERT_EQ(TE_ImportPixels(nullptr, rgba, &rgbRows, 0, 1, &plain, nullptr), 1);
    EXPECT_EQ(TE_ReadPixelValue(7, plain.pixels), 0xFF0080FFu);
    const CTarrowSurfaceDesc bad = { 1, 1, 4, 9, 0 };
    EXPECT_EQ(TE_ImportPixels(nullptr, rgba, &rows, 1, 1, &plain, &bad), 11);
}

TEST(TarrowImage, ImportClearsPowerOfTwoPadding)
{
    std::vector<uint8_t> rows = Uniform(3, 3, 200, 100, 50, 255);
    const CTarrowSurfaceDesc rowDesc = { 3, 3, 12, 7, 0 };
    for (int format : { 7, 4 }) {
        Surface s;
        const CTarrowSurfaceDesc d = { 0, 0, 0, format, TARROW_SURFACE_POW2 };
        ASSERT_EQ(TE_ImportPixels(nullptr, rows.data(), &rowDesc, 1, 1, &s, &d), 1);
        ASSERT_EQ(s.desc.width, 4);
        ASSERT_EQ(s.desc.height, 4);
        for (int y = 0; y < 4; y++) {
            for (int x = 0; x < 4; x++) {
                const uint32_t c = s.GetPixel(x, y);
                if (x < 3 && y < 3) {
                    EXPECT_EQ(c, TE_PixelValueToARGB(format, TE_ARGBToPixelValue(format, 0xFFC86432u, nullptr), nullptr));
                } else {
                    EXPECT_EQ(c & 0x00FFFFFFu, 0u) << x << "," << y;
                    EXPECT_EQ(c >> 24, 0u) << x << "," << y;
                }
            }
        }
    }
}

TEST(TarrowImage, DecodePngAndJpeg)
{
    std::vector<uint8_t> pixels = Uniform(2, 2, 255, 128, 0, 128);
    pixels[4 * 3 + 3] = 255;   // the last pixel opaque
    const std::vector<uint8_t> png = Encode("png", 2, 2, pixels, true);
    Surface s;
    ASSERT_EQ(s.LoadFromMemory(nullptr, png.data(), (int)png.size(), nullptr), 1);
    EXPECT_EQ(s.desc.format, 7);
    EXPECT_EQ(s.desc.width, 2);
    const uint8_t want[4] = { 127, 64, 0, 128 };
    EXPECT_EQ(memcmp(At(s, 0, 0), want, 4), 0);
    const uint8_t opaque[4] = { 255, 128, 0, 255 };
    EXPECT_EQ(memcmp(At(s, 1, 1), opaque, 4), 0);

    const std::vector<uint8_t> jpeg = Encode("jpeg", 8, 8, Uniform(8, 8, 40, 120, 200, 255), false);
    ASSERT_EQ(s.LoadFromMemory(nullptr, jpeg.data(), (int)jpeg.size(), nullptr), 1);
    for (int y = 0; y < 8; y++) {
        for (int x = 0; x < 8; x++) {
            const uint8_t* p = At(s, x, y);
            EXPECT_EQ(p[3], 255);
            EXPECT_NEAR(p[0], 40, 3);
            EXPECT_NEAR(p[1], 120, 3);
            EXPECT_NEAR(p[2], 200, 3);
        }
    }
}

TEST(TarrowImage, ScaledDecodeIgnoresTheAspectRatio)
{
    const std::vector<uint8_t> png = Encode("png", 100, 20, Uniform(100, 20, 10, 20, 30, 255), false);
    Surface s;
    const CTarrowSurfaceDesc d = { 64, 32, 0, 0, 0 };
    ASSERT_EQ(s.LoadFromMemory(nullptr, png.data(), (int)png.size(), &d), 1);
    EXPECT_EQ(s.desc.width, 64);
    EXPECT_EQ(s.desc.height, 32);
    EXPECT_EQ(s.GetPixel(63, 31), 0xFF0A141Eu);
}

TEST(TarrowImage, FailureCodes)
{
    const std::vector<uint8_t> png = Encode("png", 16, 16, Uniform(16, 16, 1, 2, 3, 4), true);
    const std::vector<uint8_t> truncated(png.begin(), png.begin() + (long)png.size() / 2);
    const char junk[] = "this is not an image of any kind at all";
    const CTarrowSurfaceDesc badFormat = { 0, 0, 0, 9, 0 };
    struct Case {
        const char* what;
        const void* bytes;
        int size;
        const CTarrowSurfaceDesc* desc;
        int result;
    };
    const Case cases[] = {
        { "no bytes", nullptr, 10, nullptr, 2 },
        { "size 0", png.data(), 0, nullptr, 2 },
        { "truncated png", truncated.data(), (int)truncated.size(), nullptr, 4 },
        { "header only", png.data(), 8, nullptr, 4 },
        { "unknown format", junk, (int)sizeof junk, nullptr, 4 },
        { "refused pixel format", png.data(), (int)png.size(), &badFormat, 11 },
    };
    for (const Case& c : cases) {
        Surface s;
        EXPECT_EQ(s.LoadFromMemory(nullptr, c.bytes, c.size, c.desc), c.result) << c.what;
        if (c.result != 1) {
            EXPECT_EQ(s.pixels, nullptr) << c.what;
        }
    }
    Surface s;
    EXPECT_EQ(s.LoadFromFile(nullptr, CTarrowString(TestDirs::Path("missing.png").c_str()), nullptr), 10);
    CTarrowFile stream;
    ASSERT_EQ(stream.OpenMemory(png.data(), (int)png.size()), 1);
    EXPECT_EQ(s.Decode(&stream, 0, nullptr), 11);
    // a stream that ends early gives a format error, not garbage
    EXPECT_EQ(s.Decode(&stream, (int)png.size() * 2, nullptr), 1);
    stream.Seek((int)png.size() - 20, 0);
    EXPECT_EQ(s.Decode(&stream, (int)png.size(), nullptr), 4);
}

TEST(TarrowImage, AlphaCompanionFromFiles)
{
    // icon.png opaque orange; icon_alpha.png a grey ramp, read from its blue channel
    const std::string icon = TestDirs::Path("icon.png");
    WriteFile(icon, Encode("png", 4, 1, Uniform(4, 1, 200, 100, 50, 255), false));
    std::vector<uint8_t> ramp = Uniform(4, 1, 0, 0, 0, 255);
    const uint8_t levels[4] = { 0, 128, 255, 64 };
    for (int i = 0; i < 4; i++) {
        ramp[i * 4] = ramp[i * 4 + 1] = ramp[i * 4 + 2] = levels[i];
    }
    WriteFile(TestDirs::Path("icon_alpha.png"), Encode("png", 4, 1, ramp, false));
    WriteFile(TestDirs::Path("lonely.png"), Encode("png", 4, 1, Uniform(4, 1, 200, 100, 50, 255), false));
    WriteFile(TestDirs::Path("wide.png"), Encode("png", 4, 1, Uniform(4, 1, 200, 100, 50, 255), false));
    WriteFile(TestDirs::Path("wide_alpha.png"), Encode("png", 5, 1, Uniform(5, 1, 9, 9, 9, 255), false));

    Surface s;
    const CTarrowSurfaceDesc withAlpha = { 0, 0, 0, 0, TARROW_SURFACE_LOAD_ALPHA };
    ASSERT_EQ(s.LoadFromFile(nullptr, CTarrowString(icon.c_str()), &withAlpha), 1);
    const uint8_t want[4][4] = { { 0, 0, 0, 0 }, { 100, 50, 25, 128 }, { 200, 100, 50, 255 }, { 50, 25, 12, 64 } };
    for (int x = 0; x < 4; x++) {
        EXPECT_EQ(memcmp(At(s, x, 0), want[x], 4), 0) << x;
    }
    // 0x10 wins over 0x20: no companion
    const CTarrowSurfaceDesc both = { 0, 0, 0, 0, TARROW_SURFACE_LOAD_ALPHA | TARROW_SURFACE_NO_ALPHA };
    ASSERT_EQ(s.LoadFromFile(nullptr, CTarrowString(icon.c_str()), &both), 1);
    EXPECT_EQ(At(s, 0, 0)[3], 255);
    // a missing or mismatched companion leaves the image opaque and the load succeeds
    ASSERT_EQ(s.LoadFromFile(nullptr, CTarrowString(TestDirs::Path("lonely.png").c_str()), &withAlpha), 1);
    EXPECT_EQ(At(s, 0, 0)[3], 255);
    ASSERT_EQ(s.LoadFromFile(nullptr, CTarrowString(TestDirs::Path("wide.png").c_str()), &withAlpha), 1);
    EXPECT_EQ(At(s, 0, 0)[3], 255);
    EXPECT_EQ(s.LoadAlphaCompanion(CTarrowString(TestDirs::Path("wide.png").c_str()), nullptr), 4);
    EXPECT_EQ(s.LoadAlphaCompanion(CTarrowString(TestDirs::Path("lonely.png").c_str()), nullptr), 10);
    EXPECT_EQ(s.LoadAlphaCompanion(CTarrowString("noextension"), nullptr), 8);
}

TEST(TarrowImage, SaveNeedsAnOwnerAndAShortPath)
{
    Surface s;
    CTarrowSurfaceDesc d = { 2, 2, 0, 7, 0 };
    ASSERT_EQ(s.Create(nullptr, &d), 1);
    EXPECT_EQ(s.SaveToFile(CTarrowString(TestDirs::Path("x.png").c_str())), 3);
}

TEST(TarrowImage, PicturesFromOutsideArePngOrJpegWithinThePixelLimit)
{
    const std::string png = TestPictureEncoded("png", 8, 4), jpeg = TestPictureEncoded("jpeg", 8, 4);
    const std::string png85 = TestPictureEncoded("png", 8, 5), bmp = TestPictureEncoded("bmp", 8, 4);
    ASSERT_FALSE(png.empty() || jpeg.empty() || png85.empty() || bmp.empty());
    const std::string hugePng = TestPictureResized(png, 12000, 12000);
    const std::string hugeJpeg = TestPictureResized(jpeg, 12000, 12000);
    ASSERT_FALSE(hugePng.empty() || hugeJpeg.empty());
    const std::string svgBehindPng = png.substr(0, 8) + TestPictureSvg(8, 4);
    const int64_t limit = TARROW_PICTURE_MAX_PIXELS;
    struct Case {
        const char* what;
        std::string bytes;
        int64_t maxPixels;
        int result;
    };
    const Case cases[] = {
        { "png", png, limit, 1 },
        { "jpeg", jpeg, limit, 1 },
        { "png of exactly the limit", png, 32, 1 },
        { "png one row over the limit", png85, 32, 11 },
        { "png claiming 12000 x 12000", hugePng, limit, 11 },
        { "jpeg claiming 12000 x 12000", hugeJpeg, limit, 11 },
        { "png claiming 2049 x 2048", TestPictureResized(png, 2049, 2048), limit, 11 },
        { "png claiming 4294967295 x 4294967295", TestPictureResized(png, -1, -1), limit, 11 },
        { "png claiming 0 x 4", TestPictureResized(png, 0, 4), limit, 11 },
        { "jpeg of 101 scans", TestPictureProgressive(101), limit, 11 },
        { "svg of 12000 x 12000", TestPictureSvg(12000, 12000), limit, 6 },
        { "small svg", TestPictureSvg(8, 4), limit, 6 },
        { "gif", TestPictureGif(), limit, 6 },
        { "bmp", bmp, limit, 6 },
        { "svg behind a png signature", svgBehindPng, limit, 4 },
        { "truncated png", png.substr(0, png.size() / 2), limit, 4 },
        { "truncated jpeg", jpeg.substr(0, jpeg.size() / 2), limit, 4 },
        { "png signature only", png.substr(0, 8), limit, 4 },
        { "jpeg start only", jpeg.substr(0, 3), limit, 4 },
        { "empty", std::string(), limit, 2 },
    };
    for (const Case& c : cases) {
        Surface s;
        EXPECT_EQ(s.LoadUntrusted(nullptr, c.bytes.empty() ? nullptr : c.bytes.data(), (int)c.bytes.size(),
                                  c.maxPixels), c.result) << c.what;
        if (c.result == 1) {
            EXPECT_EQ(s.desc.format, 7) << c.what;
            EXPECT_EQ(s.desc.width, 8) << c.what;
            EXPECT_EQ(s.desc.height, 4) << c.what;
            const uint32_t p = s.GetPixel(7, 3);
            EXPECT_NEAR((int)(p >> 16 & 0xFF), 0x30, 3) << c.what;
            EXPECT_NEAR((int)(p & 0xFF), 0xC0, 3) << c.what;
        } else {
            EXPECT_EQ(s.pixels, nullptr) << c.what;
        }
    }
    // The 8 scans a grey frame may have are still taken.
    const std::string scans8 = TestPictureProgressive(8);
    Surface progressive;
    EXPECT_EQ(progressive.LoadUntrusted(nullptr, scans8.data(), (int)scans8.size(), limit), 1);
    EXPECT_EQ(progressive.GetPixel(7, 7), 0xFF808080u);
    // The pictures of the program's own packs still decode as before, whatever their type.
    Surface local;
    EXPECT_EQ(local.LoadFromMemory(nullptr, bmp.data(), (int)bmp.size(), nullptr), 1);
}

}

namespace {

// w x h pixels that compress poorly, so the pixel data spans many bytes.
std::string NoisePicture(const char* type, int w, int h)
{
    return TestPictureNoise(type, w, h);
}

}  // namespace

// Of a PNG only what its pixels need reaches the decoder: texts (compressed or
// not), colour profiles and unknown ancillary chunks are passed over, however
// much they would inflate to, while tRNS still makes its colour transparent.
TEST(TarrowImage, PicturesFromOutsideSkipWhatThePixelsDoNotNeed)
{
    const std::string png = TestPictureEncoded("png", 8, 4);
    ASSERT_FALSE(png.empty());
    const std::string garbage = TestPictureDeflated(1 << 20);
    struct Case {
        const char* what;
        std::string chunks;
    };
    const Case cases[] = {
        { "text", TestPictureChunk("tEXt", std::string("Comment\0hello", 13)) },
        { "compressed texts of 7.9 MB each", TestPictureTextBomb(png, 3, 7900000).substr(33, 3 * 7711) },
        { "international text", TestPictureChunk("iTXt", std::string("Comment\0\1\0\0\0", 12) + garbage) },
        { "colour profile", TestPictureChunk("iCCP", std::string("icc\0\0", 5) + garbage) },
        { "unknown ancillary chunk", TestPictureChunk("zzZz", garbage) },
        { "a chunk of 3 MB", TestPictureChunk("tEXt", "Comment" + std::string(3 << 20, 'x')) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = TestPictureWithChunks(png, c.chunks);
        ASSERT_FALSE(bytes.empty());
        Surface s;
        ASSERT_EQ(s.LoadUntrusted(nullptr, bytes.data(), (int)bytes.size(), TARROW_PICTURE_MAX_PIXELS), 1);
        EXPECT_EQ(s.desc.width, 8);
        EXPECT_EQ(s.desc.height, 4);
        const uint32_t p = s.GetPixel(3, 2);
        EXPECT_NEAR((int)(p >> 16 & 0xFF), 0x30, 3);
        EXPECT_EQ(p >> 24, 0xFFu);
    }
    // The colour key of an RGB picture: its pixels become transparent.
    const std::string key("\x00\x30\x00\x80\x00\xC0", 6);
    const std::string keyed = TestPictureWithChunks(png, TestPictureChunk("tRNS", key));
    Surface s;
    ASSERT_EQ(s.LoadUntrusted(nullptr, keyed.data(), (int)keyed.size(), TARROW_PICTURE_MAX_PIXELS), 1);
    EXPECT_EQ(s.GetPixel(3, 2) >> 24, 0u);
}

// A picture whose data ends early is refused as corrupt, wherever it was cut,
// and so is a JPEG that the decoder finds corrupt or short (its warnings of
// premature end and corrupt data); bytes after the end are let be.
TEST(TarrowImage, PicturesFromOutsideCutShortAreRefused)
{
    const std::string png = NoisePicture("png", 64, 64), jpeg = NoisePicture("jpeg", 64, 64);
    ASSERT_GT(png.size(), 4000u);
    ASSERT_GT(jpeg.size(), 2000u);
    // the IDAT chunk cut, then an IEND put after it
    std::string idatCut = png.substr(0, png.size() / 2);
    idatCut += TestPictureChunk("IEND", std::string());
    // the scan cut in half, then the end marker put back
    const std::string scanCut = TestPictureCutJpeg(jpeg);
    // bytes that belong to no marker, before the frame header
    const size_t frame = jpeg.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    const std::string stray = jpeg.substr(0, frame) + std::string("\x01\x02\x03", 3) + jpeg.substr(frame);
    struct Case {
        const char* what;
        std::string bytes;
        int result;
    };
    const Case cases[] = {
        { "png without IEND", png.substr(0, png.size() - 12), 4 },
        { "png cut inside IEND", png.substr(0, png.size() - 1), 4 },
        { "png cut inside its pixel data", png.substr(0, png.size() / 2), 4 },
        { "png cut after its header", png.substr(0, 33), 4 },
        { "png with a short pixel chunk", idatCut, 4 },
        { "jpeg without its end marker", jpeg.substr(0, jpeg.size() - 2), 4 },
        { "jpeg cut inside its end marker", jpeg.substr(0, jpeg.size() - 1), 4 },
        { "jpeg cut inside its scan", jpeg.substr(0, jpeg.size() * 3 / 4), 4 },
        { "jpeg cut in its headers", jpeg.substr(0, 200), 4 },
        { "jpeg cut in half with its end marker put back", scanCut, 4 },
        { "jpeg with stray bytes between its markers", stray, 4 },
        { "png with bytes after IEND", png + "trailing", 1 },
        { "jpeg with bytes after its end", jpeg + "trailing", 1 },
    };
    for (const Case& c : cases) {
        Surface s;
        EXPECT_EQ(s.LoadUntrusted(nullptr, c.bytes.data(), (int)c.bytes.size(), TARROW_PICTURE_MAX_PIXELS), c.result)
            << c.what;
        if (c.result != 1) EXPECT_EQ(s.pixels, nullptr) << c.what;
    }
}

// A fit box scales larger pictures down into it as they are decoded, their aspect
// kept; smaller ones keep their size. Pictures beyond the message limit, and
// progressive JPEGs of more scans than their frame may have, are refused.
TEST(TarrowImage, PicturesFromOutsideFitTheirBoxAndTheirLimits)
{
    struct Fit {
        const char* type;
        int w, h, boxW, boxH, wantW, wantH;
    };
    const Fit fits[] = {
        { "png", 2048, 1024, 64, 64, 64, 32 },
        { "png", 2048, 2048, 64, 48, 48, 48 },
        { "jpeg", 2048, 2048, 48, 48, 48, 48 },
        { "png", 8, 4, 64, 64, 8, 4 },
        { "png", 300, 100, 0, 0, 300, 100 },
    };
    for (const Fit& f : fits) {
        const std::string bytes = TestPictureEncoded(f.type, f.w, f.h);
        Surface s;
        ASSERT_EQ(s.LoadUntrusted(nullptr, bytes.data(), (int)bytes.size(), TARROW_PICTURE_MAX_PIXELS, f.boxW, f.boxH), 1)
            << f.type << " " << f.w;
        EXPECT_EQ(s.desc.width, f.wantW) << f.type << " " << f.w;
        EXPECT_EQ(s.desc.height, f.wantH) << f.type << " " << f.w;
        EXPECT_NEAR((int)(s.GetPixel(s.desc.width / 2, s.desc.height / 2) & 0xFF), 0xC0, 3);
    }
    // A text chunk that makes the picture one byte more than the limit, or exactly the limit.
    const std::string png = TestPictureEncoded("png", 8, 4);
    auto padded = [&](size_t total) {
        const size_t text = total - png.size() - 12 - 8;
        return TestPictureWithChunks(png, TestPictureChunk("tEXt", "Comment" + std::string(1, '\0') + std::string(text, 'x')));
    };
    const std::string over = padded(TARROW_PICTURE_MAX_BYTES + 1), atLimit = padded(TARROW_PICTURE_MAX_BYTES);
    ASSERT_EQ(atLimit.size(), (size_t)TARROW_PICTURE_MAX_BYTES);
    Surface s;
    EXPECT_EQ(s.LoadUntrusted(nullptr, over.data(), (int)over.size(), TARROW_PICTURE_MAX_PIXELS), 11);
    EXPECT_EQ(s.pixels, nullptr);
    EXPECT_EQ(s.LoadUntrusted(nullptr, atLimit.data(), (int)atLimit.size(), TARROW_PICTURE_MAX_PIXELS), 1);
    s.Release();
    // A grey frame claiming 2048 x 2048 pixels: 17 scans are refused from the headers; 16 are not.
    const std::string scans17 = TestPictureResized(TestPictureProgressive(17), 2048, 2048);
    const std::string scans16 = TestPictureResized(TestPictureProgressive(16), 2048, 2048);
    EXPECT_EQ(s.LoadUntrusted(nullptr, scans17.data(), (int)scans17.size(), TARROW_PICTURE_MAX_PIXELS), 11);
    EXPECT_NE(s.LoadUntrusted(nullptr, scans16.data(), (int)scans16.size(), TARROW_PICTURE_MAX_PIXELS), 11);
}

// Progressive JPEGs as libjpeg writes them (jpeg_simple_progression) in every
// colour space it writes, at the largest size and a small one, pass the
// checks and decode from the network.
TEST(TarrowImage, ProgressiveJpegsOfEveryColourSpaceDecode)
{
    struct Case {
        const char* space;
        int scans;
        uint32_t colour;   // 0xRRGGBB
    };
    const Case cases[] = {
        { "grey", 6, 0x808080 }, { "ycbcr", 10, 0x3080C0 }, { "rgb", 14, 0x3080C0 },
        { "cmyk", 18, 0x3080C0 }, { "ycck", 18, 0x3080C0 },
    };
    for (const Case& c : cases) {
        for (int side : { 2048, 24 }) {
            SCOPED_TRACE(std::string(c.space) + " " + std::to_string(side));
            const std::string jpeg = TestPictureLibjpeg(c.space, side, side, 2);
            ASSERT_FALSE(jpeg.empty());
            EXPECT_EQ(TestJpegScans(jpeg), c.scans);
            EXPECT_EQ(TE_CheckUntrustedImage((const uint8_t*)jpeg.data(), (int)jpeg.size(), TARROW_PICTURE_MAX_PIXELS), 1);
            Surface s;
            ASSERT_EQ(s.LoadUntrusted(nullptr, jpeg.data(), (int)jpeg.size(), TARROW_PICTURE_MAX_PIXELS), 1);
            EXPECT_EQ(s.desc.width, side);
            EXPECT_EQ(s.desc.height, side);
            const uint32_t p = s.GetPixel(side / 2, side / 2);
            for (int shift : { 16, 8, 0 })
                EXPECT_NEAR((int)(p >> shift & 0xFF), (int)(c.colour >> shift & 0xFF), 6) << shift;
        }
    }
}

// The scans a progressive JPEG may have: 2 + 6 per component of its frame at
// any size, or more while scans times pixels stays within 16 passes over the
// largest picture (100 scans at most). At 2048 x 2048 a picture of the most
// scans passes the checks and decodes, its AC scans first scans or
// refinements; one scan more than both bounds is refused with 11 before any
// decoding.
TEST(TarrowImage, JpegScansAreBoundByTheFramesComponents)
{
    struct Case {
        int components;
        int most;
        bool decodes;   // the decoder shows 1, 3 and 4 components
    };
    const Case cases[] = { { 1, 16, true }, { 2, 16, false }, { 3, 20, true }, { 4, 26, true } };
    for (const Case& c : cases) {
        for (bool refine : { false, true }) {
            SCOPED_TRACE(std::to_string(c.components) + " components" + (refine ? ", refined" : ""));
            const std::string most = TestPictureScans(c.components, 2048, 2048, c.most, refine);
            const std::string over = TestPictureScans(c.components, 2048, 2048, c.most + 1, refine);
            ASSERT_EQ(TestJpegScans(most), c.most);
            EXPECT_EQ(TE_CheckUntrustedImage((const uint8_t*)most.data(), (int)most.size(), TARROW_PICTURE_MAX_PIXELS), 1);
            EXPECT_EQ(TE_CheckUntrustedImage((const uint8_t*)over.data(), (int)over.size(), TARROW_PICTURE_MAX_PIXELS), 11);
            Surface s;
            EXPECT_EQ(s.LoadUntrusted(nullptr, most.data(), (int)most.size(), TARROW_PICTURE_MAX_PIXELS),
                      c.decodes ? 1 : 4);
            s.Release();
            EXPECT_EQ(s.LoadUntrusted(nullptr, over.data(), (int)over.size(), TARROW_PICTURE_MAX_PIXELS), 11);
            EXPECT_EQ(s.pixels, nullptr);
        }
    }
}

// Legal pictures of hand-written progressive scripts (as libjpeg's -scans
// takes them) pass while within either bound and decode to their colour; past
// both they are refused with 11.
TEST(TarrowImage, JpegsOfHandWrittenScanScriptsPassWithinTheirCost)
{
    struct Case {
        const char* space;
        int w, h, scans;
        int result;
    };
    const Case cases[] = {
        { "grey", 64, 48, 9, 1 },        { "grey", 64, 48, 10, 1 },
        { "grey", 2048, 2048, 9, 1 },    { "grey", 2048, 2048, 10, 1 },
        { "ycbcr", 64, 48, 25, 1 },      { "grey", 64, 48, 100, 1 },
        { "grey", 64, 48, 101, 11 },     { "grey", 1024, 1024, 64, 1 },
        { "grey", 1024, 1024, 65, 11 },  { "grey", 2048, 2048, 17, 11 },
        { "ycbcr", 2048, 2048, 20, 1 },  { "ycbcr", 2048, 2048, 21, 11 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.space) + " " + std::to_string(c.w) + " x " + std::to_string(c.h) + ", " +
                     std::to_string(c.scans) + " scans");
        const std::string jpeg = TestPictureLibjpegScans(c.space, c.w, c.h, c.scans);
        ASSERT_FALSE(jpeg.empty());
        ASSERT_EQ(TestJpegScans(jpeg), c.scans);
        EXPECT_EQ(TE_CheckUntrustedImage((const uint8_t*)jpeg.data(), (int)jpeg.size(), TARROW_PICTURE_MAX_PIXELS),
                  c.result);
        Surface s;
        ASSERT_EQ(s.LoadUntrusted(nullptr, jpeg.data(), (int)jpeg.size(), TARROW_PICTURE_MAX_PIXELS), c.result);
        if (c.result != 1) {
            EXPECT_EQ(s.pixels, nullptr);
            continue;
        }
        EXPECT_EQ(s.desc.width, c.w);
        const uint32_t p = s.GetPixel(c.w / 2, c.h / 2);
        const uint32_t colour = std::string(c.space) == "grey" ? 0x808080 : 0x3080C0;
        for (int shift : { 16, 8, 0 })
            EXPECT_NEAR((int)(p >> shift & 0xFF), (int)(colour >> shift & 0xFF), 6) << shift;
    }
}
