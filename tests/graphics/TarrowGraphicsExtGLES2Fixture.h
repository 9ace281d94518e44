#ifndef TARROW_TESTS_TARROWGRAPHICSEXTGLES2FIXTURE_H
#define TARROW_TESTS_TARROWGRAPHICSEXTGLES2FIXTURE_H

// A renderer on an 800 x 480 X window of the test's private Xvfb, with helpers
// to make textured surfaces and to read the back buffer before Present.

#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>
#include <vector>

#include <GLES2/gl2.h>
#include <X11/Xlib.h>

#include "graphics/TarrowGraphicsExt_GLES2.h"
#include "graphics/TarrowSurface.h"
#include "support/TestDisplay.h"
#include "support/TestGLContext.h"

// Colours as 0xAARRGGBB; framebuffer reads come back with alpha 255 here
// (the chosen EGL config has no alpha), so comparisons look at r, g, b only.
inline int ChR(uint32_t c) { return (int)((c >> 16) & 0xFF); }
inline int ChG(uint32_t c) { return (int)((c >> 8) & 0xFF); }
inline int ChB(uint32_t c) { return (int)(c & 0xFF); }
inline int ChA(uint32_t c) { return (int)(c >> 24); }
inline uint32_t Argb(int a, int r, int g, int b)
{
    return (uint32_t)a << 24 | (uint32_t)r << 16 | (uint32_t)g << 8 | (uint32_t)b;
}

// Largest channel difference of r, g, b.
inline int RgbDistance(uint32_t x, uint32_t y)
{
    int d = 0;
    const int shifts[3] = { 16, 8, 0 };
    for (int s : shifts) {
        int e = (int)((x >> s) & 0xFF) - (int)((y >> s) & 0xFF);
        if (e < 0) e = -e;
        if (e > d) d = e;
    }
    return d;
}

class GLES2Fixture : public ::testing::Test {
protected:
    static const int kWidth = 800;
    static const int kHeight = 480;

    Display* xDisplay = nullptr;
    Window window = 0;
    CTarrowGraphicsExt_GLES2* gl = nullptr;
    std::vector<CTarrowSurface*> surfaces;

    void SetUp() override
    {
        ASSERT_FALSE(TestDisplay::Start().empty());
        xDisplay = XOpenDisplay(nullptr);
        ASSERT_NE(xDisplay, nullptr);
        window = XCreateSimpleWindow(xDisplay, DefaultRootWindow(xDisplay), 0, 0, kWidth, kHeight, 0, 0, 0);
        XMapWindow(xDisplay, window);
        XSync(xDisplay, False);
        gl = new CTarrowGraphicsExt_GLES2();
        ASSERT_EQ(gl->Init(window), 1);
        TestGLContext::PinDriver();
        ASSERT_EQ(gl->SetViewport(kWidth, kHeight), 1);
    }

    void TearDown() override
    {
        for (CTarrowSurface* s : surfaces) {
            s->Release();
            delete s;
        }
        surfaces.clear();
        if (gl) {
            gl->Shutdown();
            delete gl;
            gl = nullptr;
        }
        if (xDisplay) {
            XDestroyWindow(xDisplay, window);
            XCloseDisplay(xDisplay);
            xDisplay = nullptr;
        }
    }

    // A format-7 surface whose pixel (x, y) is pixel(x, y) (0xAARRGGBB), with a texture.
    template <typename F> CTarrowSurface* MakeSurface(int w, int h, F pixel, bool texture = true)
    {
        CTarrowSurface* s = new CTarrowSurface();
        surfaces.push_back(s);
        CTarrowSurfaceDesc d = { w, h, 0, TARROW_FORMAT_RGBA8888, 0 };
        EXPECT_EQ(s->Create(nullptr, &d), 1);
        for (int y = 0; y < h; y++) {
            uint8_t* row = s->pixels + (size_t)y * s->desc.pitch;
            for (int x = 0; x < w; x++) {
                uint32_t c = pixel(x, y);
                row[x * 4 + 0] = (uint8_t)ChR(c);
                row[x * 4 + 1] = (uint8_t)ChG(c);
                row[x * 4 + 2] = (uint8_t)ChB(c);
                row[x * 4 + 3] = (uint8_t)ChA(c);
            }
        }
        if (texture) {
            EXPECT_EQ(s->MakeTexture(GL_RGBA, GL_UNSIGNED_BYTE, 0), 1);
        }
        return s;
    }

    static uint32_t SourcePixel(CTarrowSurface* s, int x, int y)
    {
        const uint8_t* p = s->pixels + (size_t)y * s->desc.pitch + (size_t)x * 4;
        return Argb(p[3], p[0], p[1], p[2]);
    }

    // The back buffer as 0xAARRGGBB rows from the top.
    std::vector<uint32_t> ReadFrame()
    {
        gl->InvalidateState();   // draws the queue
        std::vector<uint8_t> raw((size_t)kWidth * kHeight * 4);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
        std::vector<uint32_t> out((size_t)kWidth * kHeight);
        for (int y = 0; y < kHeight; y++) {
            const uint8_t* row = raw.data() + (size_t)(kHeight - 1 - y) * kWidth * 4;
            for (int x = 0; x < kWidth; x++)
                out[(size_t)y * kWidth + x] = Argb(row[x * 4 + 3], row[x * 4], row[x * 4 + 1], row[x * 4 + 2]);
        }
        return out;
    }

    uint32_t ReadPixel(int x, int y)
    {
        gl->InvalidateState();
        uint8_t p[4] = { 0, 0, 0, 0 };
        glReadPixels(x, kHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return Argb(p[3], p[0], p[1], p[2]);
    }
};

#endif
