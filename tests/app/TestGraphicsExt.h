/*
 * Replaces the renderer with one that draws nothing, so the application shell can be tested alone.
 * Calls to Init, Present, Shutdown and SetViewport are noted in a TestGraphicsRecord owned by the
 * test, while drawing calls just report success. The size set by SetViewport drives the
 * conversions between pixels and relative coordinates, so it must be set before they are used.
 */
#ifndef TARROW_TESTS_APP_TESTGRAPHICSEXT_H
#define TARROW_TESTS_APP_TESTGRAPHICSEXT_H

#include <functional>

#include "graphics/TarrowGraphicsExt.h"

// What a TestGraphicsExt saw; lives in the test, so it outlasts the extension
// that the application deletes.
struct TestGraphicsRecord {
    // Set it to another value before Init runs to play a renderer that fails to start.
    int initResult = 1;        // what Init returns
    unsigned long window = 0;  // passed to Init
    int inits = 0;
    int shutdowns = 0;
    int presents = 0;
    std::function<void()> onPresent;  // called on each Present, when set
    // Counted in the destructor, so a test can tell that the extension was deleted, and how often.
    int deleted = 0;
    // The last size passed to SetViewport. It stays readable after Shutdown, which clears the
    // extension's own size but not this one.
    int viewportWidth = 0;
    int viewportHeight = 0;
};

// A drawing target without drawing: the shell's view of a renderer (size,
// relative coordinates, Init, Present, Shutdown), recorded for the tests.
class TestGraphicsExt : public ITarrowGraphicsExt {
public:
    // Keeps the pointer without owning it; even the destructor uses it, so the record has to live
    // longer.
    explicit TestGraphicsExt(TestGraphicsRecord* r) : record(r) {}
    ~TestGraphicsExt() override { record->deleted++; }

    int Init(unsigned long w) override {
        // The window and the count are noted even when the result reports a failure.
        record->window = w;
        record->inits++;
        return record->initResult;
    }
    int Shutdown() override {
        record->shutdowns++;
        width = height = 0;
        return 1;
    }
    int Present() override {
        // Counted before the hook runs, so the hook sees a number that includes the current frame.
        record->presents++;
        if (record->onPresent) record->onPresent();
        return 1;
    }
    int SetViewport(int w, int h) override {
        width = w;
        height = h;
        record->viewportWidth = w;
        record->viewportHeight = h;
        return 1;
    }

    int GetRendererType() override { return 1; }
    int GetWidth() override { return width; }
    int GetHeight() override { return height; }
    TarrowPixelFormat GetPixelFormat() override { return format; }

    // From here on the drawing calls ignore their arguments and leave no trace in the record; a
    // test cannot tell from it whether they were called.
    int Clear(uint32_t, CTarrowRect*) override { return 1; }
    int ClearRelative(uint32_t, const CTarrowFloatRect*) override { return 1; }
    int Blit(int, int, CTarrowSurface*, const CTarrowRect*, int) override { return 1; }
    int BlitRelative(const float*, CTarrowSurface*, const CTarrowFloatRect*, int) override { return 1; }
    int StretchBlit(const CTarrowRect*, CTarrowSurface*, const CTarrowRect*, int) override { return 1; }
    int StretchBlitRelative(const CTarrowFloatRect*, CTarrowSurface*, const CTarrowFloatRect*, int) override {
        return 1;
    }
    int BlitRotated(int, int, CTarrowSurface*, float, int, int) override { return 1; }
    int BlitRotatedRelative(const float*, CTarrowSurface*, float, float, int) override { return 1; }
    int BlitRasterOp(int, int, CTarrowSurface*, const CTarrowRect*, int, int) override { return 1; }
    int BlitRasterOpRelative(const float*, CTarrowSurface*, const CTarrowFloatRect*, int, int) override {
        return 1;
    }
    int FillGradient(uint32_t, uint32_t, uint32_t, uint32_t, const CTarrowRect*) override { return 1; }
    int FillGradientRelative(uint32_t, uint32_t, uint32_t, uint32_t, const CTarrowFloatRect*) override {
        return 1;
    }
    int FillGrey(const CTarrowRect*, int) override { return 1; }
    int FillGreyRelative(const CTarrowFloatRect*, float) override { return 1; }
    int FillRGB(const CTarrowRect*, int, int, int) override { return 1; }
    int FillRGBRelative(const CTarrowFloatRect*, float, float, float) override { return 1; }
    int BlitTintedGrey(int, int, CTarrowSurface*, const CTarrowRect*, int, int) override { return 1; }
    int BlitTintedGreyRelative(const float*, CTarrowSurface*, const CTarrowFloatRect*, float, int) override {
        return 1;
    }
    int BlitTinted(int, int, CTarrowSurface*, const CTarrowRect*, int, int, int, int) override { return 1; }
    int BlitTintedRelative(const float*, CTarrowSurface*, const CTarrowFloatRect*, float, float, float,
                           int) override {
        return 1;
    }
    int DrawLine(int, int, int, int, uint32_t, uint32_t) override { return 1; }
    int DrawLineRelative(const float*, const float*, uint32_t, uint32_t) override { return 1; }
    int StretchBlitTransformed(const CTarrowFloatRect*, const CTarrowMatrix4*, CTarrowSurface*,
                               const CTarrowFloatRect*, int) override {
        return 1;
    }
    // The cast drops the fraction: at width 800, 0.125 gives 100, and 0.9999 gives 799 rather than
    // 800.
    int ToPixelX(float u) override { return (int)(width * u); }
    int ToPixelY(float v) override { return (int)(height * v); }
    // Both sides are converted to float because an integer division would give 0 for points inside
    // the window. In an 800 by 480 window, the point 100, 200 becomes 0.125 and about 0.4167.
    float ToRelativeX(int x) override { return (float)x / (float)width; }
    float ToRelativeY(int y) override { return (float)y / (float)height; }

    TestGraphicsRecord* record;
    // Zero until SetViewport is called, and zero again after Shutdown.
    int width = 0;
    int height = 0;
    TarrowPixelFormat format = 7;
};

#endif
