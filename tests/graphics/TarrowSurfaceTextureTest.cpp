// Surface textures on a real OpenGL ES 2.0 context (Mesa under Xvfb).
#include <gtest/gtest.h>

#include <string.h>
#include <string>
#include <vector>

#include <GLES2/gl2.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "core/TarrowString.h"

#include "graphics/TarrowPixelCodec.h"
#include "graphics/TarrowSurface.h"
#include "support/TestDirs.h"
#include "support/TestGLContext.h"

#ifndef GL_TEXTURE_MAX_LEVEL_APPLE
#define GL_TEXTURE_MAX_LEVEL_APPLE 0x813D
#endif

namespace {

struct Surface : CTarrowSurface {
    ~Surface() { Release(); }
};

// Draws a texture over the whole viewport, texture row 0 at the bottom, so that
// glReadPixels rows come back in the surface's row order.
class TextureDrawer {
public:
    bool Build()
    {
        // uv maps -1..1 to 0..1. With the viewport as large as the texture, a fragment centre
        // lands on a texel centre (pixel 0 of 8 gets 0.5 / 8), so even linear filtering mixes in
        // no neighbour and exact comparison works.
        const char* vs = "attribute vec2 pos;\nvarying vec2 uv;\n"
                         "void main() { uv = pos * 0.5 + 0.5; gl_Position = vec4(pos, 0.0, 1.0); }\n";
        const char* fs = "precision mediump float;\nvarying vec2 uv;\nuniform sampler2D tex;\n"
                         "void main() { gl_FragColor = texture2D(tex, uv); }\n";
        program = glCreateProgram();
        glAttachShader(program, Compile(GL_VERTEX_SHADER, vs));
        glAttachShader(program, Compile(GL_FRAGMENT_SHADER, fs));
        // Takes effect at the next link, so it must precede glLinkProgram; Draw feeds its vertices
        // to index 0.
        glBindAttribLocation(program, 0, "pos");
        glLinkProgram(program);
        GLint ok = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        // Compile checks no status itself: a shader that did not compile makes the link fail, so
        // this result covers both.
        return ok != 0;
    }
    void Draw(GLuint texture, int w, int h)
    {
        static const float quad[] = { -1, -1, 1, -1, -1, 1, 1, 1 };
        glViewport(0, 0, w, h);
        glDisable(GL_BLEND);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glUseProgram(program);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture);
        glUniform1i(glGetUniformLocation(program, "tex"), 0);
        // With no buffer bound, glVertexAttribPointer takes quad as a client address; with one
        // bound it would be read as an offset.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, quad);
        glEnableVertexAttribArray(0);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glFinish();
    }

private:
    static GLuint Compile(GLenum type, const char* text)
    {
        GLuint s = glCreateShader(type);
        glShaderSource(s, 1, &text, nullptr);
        glCompileShader(s);
        return s;
    }
    GLuint program = 0;
};

// The RGBA bytes of one level of a texture, rows in upload order.
std::vector<uint8_t> ReadLevel(GLuint texture, int level, int w, int h)
{
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, level);
    // A failed glReadPixels leaves the buffer alone, so 0xAB stays visible where zeros could pass
    // for cleared padding. An incomplete framebuffer gives an empty vector instead, so callers
    // check the size before indexing.
    std::vector<uint8_t> out((size_t)w * h * 4, 0xAB);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    } else {
        out.clear();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    return out;
}

void Fill(CTarrowSurface& s, int w, int h, int format, int flags = 0)
{
    CTarrowSurfaceDesc d = { w, h, 0, format, flags };
    ASSERT_EQ(s.Create(nullptr, &d), 1);
    const int bpp = TE_PixelFormatBytes(format);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            // Red follows the column and green the row, so swapped axes or channels show up. At x
            // = 3, y = 2: alpha 255 - 6 = 0xF9, red 21, green 22, blue (3 ^ 2) * 5 = 5, giving
            // 0xF9151605. Alpha would go below zero from y = 86 on.
            const uint32_t c = (uint32_t)(255 - 3 * y) << 24 | (uint32_t)(x * 7 & 0xFF) << 16 |
                               (uint32_t)(y * 11 & 0xFF) << 8 | (uint32_t)((x ^ y) * 5 & 0xFF);
            TE_WritePixelValue(format, s.pixels + y * s.desc.pitch + x * bpp, TE_ARGBToPixelValue(format, c, nullptr));
        }
    }
}

class SurfaceTexture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gl.Create(64, 64));
        // Shaders belong to the current context, so this follows gl.Create and must be repeated
        // when the context is replaced.
        ASSERT_TRUE(drawer.Build());
    }
    // Draws the surface's texture and compares the frame with its pixels.
    void ExpectDrawnPixels(CTarrowSurface& s, int tolerance, bool alpha)
    {
        const int w = s.desc.width, h = s.desc.height;
        drawer.Draw(s.texture, w, h);
        std::vector<uint8_t> frame = gl.ReadPixels(0, 0, w, h);
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                // The expected colour comes from the surface as it is now, not from Fill's
                // pattern, so the check also holds after Lock or SetAlpha. It is ARGB and gets
                // reordered to the frame's RGBA: 0xF9151605 becomes 15 16 05 F9.
                const uint32_t c = s.GetPixel(x, y);
                const uint8_t* p = &frame[((size_t)y * w + x) * 4];
                const int want[4] = { (int)(c >> 16 & 0xFF), (int)(c >> 8 & 0xFF), (int)(c & 0xFF), (int)(c >> 24) };
                // A GL_RGB texture samples alpha as 1.0, so its drawn alpha says nothing about the
                // surface and is left out.
                for (int i = 0; i < (alpha ? 4 : 3); i++) {
                    ASSERT_NEAR(p[i], want[i], tolerance) << "channel " << i << " at " << x << "," << y;
                }
            }
        }
    }
    TestGLContext gl;
    TextureDrawer drawer;
};

TEST_F(SurfaceTexture, RgbaTextureDrawsItsPixels)
{
    Surface s;
    Fill(s, 16, 8, 7);
    ASSERT_EQ(s.MakeTexture(GL_RGBA, GL_UNSIGNED_BYTE, 0), 1);
    ASSERT_NE(s.texture, 0u);
    EXPECT_EQ(s.mipmapped, 0);
    ExpectDrawnPixels(s, 0, true);

    // a non-power-of-two, odd-width surface, converted from format 6
    Surface odd;
    // Core ES 2.0 samples a non-power-of-two texture as black unless it clamps to the edge and
    // uses no mipmap filter, so the colours depend on those parameters too.
    Fill(odd, 7, 3, 6);
    ASSERT_EQ(odd.MakeTexture(GL_RGBA, GL_UNSIGNED_BYTE, 0), 1);
    ExpectDrawnPixels(odd, 0, true);
}

TEST_F(SurfaceTexture, EveryFormatUploadsItsColours)
{
    // 16-bit and 24-bit formats must not come out white
    for (int f = 2; f <= 6; f++) {
        Surface s;
        // Width 5 makes rows that do not fill GL's default 4-byte unpack alignment: 15 bytes as
        // RGB, 10 as 5:6:5. If row padding and alignment disagreed, the rows after the first would
        // be skewed.
        Fill(s, 5, 4, f);
        ASSERT_EQ(s.MakeTexture(GL_RGB, GL_UNSIGNED_BYTE, 0), 1) << "format " << f;
        ExpectDrawnPixels(s, 0, false);
        ASSERT_EQ(s.MakeTexture(GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 0), 1) << "format " << f;
        // Five bits step by 255 / 31, about 8.2: a 7 cut to its top five bits draws as 0, which is
        // 7 off and within 8. Four bits step by 17, hence the wider tolerance for 4:4:4:4 below.
        ExpectDrawnPixels(s, 8, false);
    }
    Surface s;
    Fill(s, 4, 4, 7);
    ASSERT_EQ(s.MakeTexture(GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 0), 1);
    ExpectDrawnPixels(s, 17, true);
    ASSERT_EQ(s.MakeTexture(GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 0), 1);
    // One alpha bit cannot follow the pattern: row 3 holds 246 but draws as 255, 9 away, so alpha
    // is not compared.
    ExpectDrawnPixels(s, 8, false);
}

TEST_F(SurfaceTexture, RefusedRequestKeepsTheTexture)
{
    Surface s;
    Fill(s, 4, 4, 7);
    EXPECT_EQ(s.MakeTexture(GL_RGBA, GL_UNSIGNED_SHORT_5_6_5, 0), 11);
    EXPECT_EQ(s.texture, 0u);
    ASSERT_EQ(s.MakeTexture(GL_RGBA, GL_UNSIGNED_BYTE, 0), 1);
    const uint32_t name = s.texture;
    EXPECT_EQ(s.MakeTexture(GL_RGBA, GL_UNSIGNED_SHORT_5_6_5, 0), 11);
    EXPECT_EQ(s.MakeTexture(GL_LUMINANCE, GL_UNSIGNED_BYTE, 0), 11);
    // GL may hand out a deleted name again, so an equal name alone proves little; the draw below
    // shows that the contents survived as well.
    EXPECT_EQ(s.texture, name);
    EXPECT_TRUE(glIsTexture(name));
    ExpectDrawnPixels(s, 0, true);
    Surface empty;
    // A surface never created answers 4, unlike a created one without a texture, for which
    // RestoreTexture returns 1 (see RestoreAfterANewContext).
    EXPECT_EQ(empty.MakeTexture(GL_RGBA, GL_UNSIGNED_BYTE, 0), 4);
    EXPECT_EQ(empty.RestoreTexture(), 4);
}

TEST_F(SurfaceTexture, UnlockAndSetAlphaRefreshTheTexture)
{
    Surface s;
    Fill(s, 8, 8, 7);
    ASSERT_EQ(s.MakeTexture(GL_RGBA, GL_UNSIGNED_BYTE, 0), 1);
    uint8_t* p = (uint8_t*)s.Lock(nullptr, 0);
    memset(p, 0x55, (size_t)s.byteSize);
    s.Unlock();
    ExpectDrawnPixels(s, 0, true);
    // a read-only lock does not upload
    p = (uint8_t*)s.Lock(nullptr, 1);
    // Surface and texture now differ on purpose, so ExpectDrawnPixels would fail here; the texture
    // is drawn directly and its first red byte must still be the old 0x55.
    p[0] = 0x99;
    s.Unlock();
    drawer.Draw(s.texture, 8, 8);
    EXPECT_EQ(gl.ReadPixels(0, 0, 1, 1)[0], 0x55);

    // a 5:6:5 surface that gains an alpha plane uploads as RGBA
    Surface s4;
    Fill(s4, 4, 4, 4);
    ASSERT_EQ(s4.MakeTexture(GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 0), 1);
    std::vector<uint8_t> plane(16, 100);
    CTarrowSurfaceDesc pd = { 4, 4, 4, 1, 0 };
    ASSERT_EQ(s4.SetAlpha(&pd, plane.data()), 1);
    ASSERT_NE(s4.texture, 0u);
    // Alpha is compared this time: a texture left as GL_RGB would draw 255 where the plane holds
    // 100.
    ExpectDrawnPixels(s4, 0, true);
}

TEST_F(SurfaceTexture, MipmapChainOf64x16)
{
    Surface s;
    Fill(s, 64, 16, 7);
    ASSERT_EQ(s.MakeTexture(GL_RGBA, GL_UNSIGNED_BYTE, 1), 1);
    EXPECT_EQ(s.mipmapped, 1);
    glBindTexture(GL_TEXTURE_2D, s.texture);
    GLint minFilter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_NEAREST);
    if (gl.HasExtension("GL_APPLE_texture_max_level")) {
        GLint maxLevel = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL_APPLE, &maxLevel);
        // The longer side decides: 64 halves to 1 in 6 steps, so the levels run from 0 to 6.
        EXPECT_EQ(maxLevel, 6);
    }
    if (!gl.HasExtension("GL_OES_fbo_render_mipmap")) {
        // Core ES 2.0 can attach just level 0 to a framebuffer, and ReadLevel needs the others.
        // The skip returns from the test, so nothing below it runs.
        GTEST_SKIP() << "levels above 0 cannot be read back";
    }
    // Each level is the exact 2 x 2 (or 2 x 1) box average of the one before.
    const int sizes[7][2] = { { 64, 16 }, { 32, 8 }, { 16, 4 }, { 8, 2 }, { 4, 1 }, { 2, 1 }, { 1, 1 } };
    std::vector<uint8_t> prev = ReadLevel(s.texture, 0, 64, 16);
    ASSERT_EQ(prev.size(), (size_t)64 * 16 * 4);
    for (int y = 0; y < 16; y++) {
        for (int x = 0; x < 64; x++) {
            // Format 7 is held in memory as R, G, B, A, so the bytes compare directly.
            ASSERT_EQ(memcmp(&prev[(y * 64 + x) * 4], s.pixels + y * s.desc.pitch + x * 4, 4), 0);
        }
    }
    for (int level = 1; level < 7; level++) {
        const int w = sizes[level][0], h = sizes[level][1], pw = sizes[level - 1][0], ph = sizes[level - 1][1];
        std::vector<uint8_t> got = ReadLevel(s.texture, level, w, h);
        ASSERT_EQ(got.size(), (size_t)w * h * 4) << "level " << level;
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                for (int c = 0; c < 4; c++) {
                    int sum = 0, n = 0;
                    // The bounds shrink the box once a side has reached 1: going from 4 x 1 to 2 x
                    // 1, j = 1 is outside, so two texels are averaged and n is 2.
                    for (int j = 2 * y; j < 2 * y + 2 && j < ph; j++) {
                        for (int i = 2 * x; i < 2 * x + 2 && i < pw; i++) {
                            sum += prev[(j * pw + i) * 4 + c];
                            n++;
                        }
                    }
                    // The average rounds down. Red of the first texel in level 1 comes from 0, 7,
                    // 0, 7: 14 / 4 = 3.
                    ASSERT_EQ(got[(y * w + x) * 4 + c], sum / n) << "level " << level << " at " << x << "," << y;
                }
            }
        }
        // The next level is judged against the texels read back here, so rounding from earlier
        // levels is already in the expected values.
        prev = got;
    }
    // a non-power-of-two surface gets no mipmaps
    Surface npot;
    Fill(npot, 6, 4, 7);
    ASSERT_EQ(npot.MakeTexture(GL_RGBA, GL_UNSIGNED_BYTE, 1), 1);
    EXPECT_EQ(npot.mipmapped, 0);
}

TEST_F(SurfaceTexture, RestoreAfterANewContext)
{
    Surface plain, mip;
    Fill(plain, 8, 4, 7);
    Fill(mip, 8, 8, 7);
    ASSERT_EQ(plain.MakeTexture(GL_RGBA, GL_UNSIGNED_BYTE, 0), 1);
    ASSERT_EQ(mip.MakeTexture(GL_RGBA, GL_UNSIGNED_BYTE, 1), 1);

    // the context is lost: a new one knows none of the old names
    gl.Destroy();
    ASSERT_TRUE(gl.Create(64, 64));
    ASSERT_TRUE(drawer.Build());
    EXPECT_EQ(plain.RestoreTexture(), 1);
    EXPECT_EQ(mip.RestoreTexture(), 1);
    // The new context may reuse the old numbers, so names are not compared; the texture must exist
    // and draw the surface's pixels.
    EXPECT_TRUE(glIsTexture(plain.texture));
    EXPECT_EQ(plain.mipmapped, 0);
    EXPECT_EQ(mip.mipmapped, 1);
    ExpectDrawnPixels(plain, 0, true);
    ExpectDrawnPixels(mip, 0, true);

    Surface none;
    Fill(none, 2, 2, 7);
    EXPECT_EQ(none.RestoreTexture(), 1);
    EXPECT_EQ(none.texture, 0u);
}

TEST_F(SurfaceTexture, PowerOfTwoLoadMakesATextureWithClearedPadding)
{
    // a 3 x 3 opaque PNG loaded with 0x2 becomes a 4 x 4 texture whose padding is 0
    GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 3, 3);
    // The colour is RGBA, but a pixbuf without an alpha channel ignores the last byte, so 00 does
    // not make it transparent and 0xFF is expected below.
    gdk_pixbuf_fill(p, 0xC0804000u);
    const std::string path = TestDirs::Path("pad.png");
    ASSERT_TRUE(gdk_pixbuf_save(p, path.c_str(), "png", nullptr, nullptr));
    g_object_unref(p);
    Surface s;
    const CTarrowSurfaceDesc d = { 0, 0, 0, 0, TARROW_SURFACE_POW2 };
    ASSERT_EQ(s.LoadFromFile(nullptr, CTarrowString(path.c_str()), &d), 1);
    ASSERT_EQ(s.GetWidth(), 4);
    ASSERT_EQ(s.GetHeight(), 4);
    ASSERT_NE(s.texture, 0u);
    const std::vector<uint8_t> level = ReadLevel(s.texture, 0, 4, 4);
    ASSERT_EQ(level.size(), 64u);
    for (int y = 0; y < 4; y++) {
        for (int x = 0; x < 4; x++) {
            const uint8_t* t = &level[(y * 4 + x) * 4];
            if (x < 3 && y < 3) {
                EXPECT_EQ(t[0], 0xC0);
                EXPECT_EQ(t[3], 0xFF);
            } else {
                EXPECT_EQ(t[0] | t[1] | t[2] | t[3], 0) << x << "," << y;
            }
        }
    }
    // with 0x10 no texture is made
    Surface n;
    // The power-of-two flag stays on, so the added flag alone accounts for the absent texture.
    const CTarrowSurfaceDesc none = { 0, 0, 0, 0, TARROW_SURFACE_POW2 | TARROW_SURFACE_NO_ALPHA };
    ASSERT_EQ(n.LoadFromFile(nullptr, CTarrowString(path.c_str()), &none), 1);
    EXPECT_EQ(n.texture, 0u);
}

}
