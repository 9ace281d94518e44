// Software presentation: an application without a graphics extension draws into its
// shared-memory back buffer and shows it in its window (private Xvfb).
#include <gtest/gtest.h>

#include <errno.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include "app/TarrowApplication.h"
#include "graphics/TarrowPixelCodec.h"
#include "support/TestDisplay.h"

namespace {

// The default base constructor attaches no graphics extension, which is what sends drawing through
// the back buffer.
class SoftwareApp : public ITarrowApplication {
public:
    SoftwareApp() : ITarrowApplication() {}
    void OnFrame() override {}
    // The shared-memory image keeps its segment information in obdata. Without an image the id is
    // -1, which no valid segment has.
    int SegmentId() const { return shmImage ? ((XShmSegmentInfo*)((XImage*)shmImage)->obdata)->shmid : -1; }
};

class BackBuffer : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(TestDisplay::Start().empty()); }

    // Starts from the default mode, so fields not passed in keep their default values.
    static int Open(SoftwareApp& app, int format, int windowed, int width, int height, int flags)
    {
        TarrowDisplayMode mode;
        app.GetDefaultDisplayMode(&mode);
        mode.pixelFormat = format;
        mode.windowed = windowed;
        mode.width = width;
        mode.height = height;
        mode.flags = flags;
        return app.CreateWindow(nullptr, &mode);
    }
};

TEST_F(BackBuffer, PresentShowsTheSurfaceInEveryFormat)
{
    for (int format : { 6, 7, 4, 1, 5 }) {
        SCOPED_TRACE(format);
        SoftwareApp app;
        ASSERT_NE(app.GetDisplay(), nullptr);
        ASSERT_EQ(Open(app, format, 0, 800, 480, 0), 1);
        CTarrowSurface& s = app.backBuffer;
        ASSERT_EQ(s.desc.width, 800);
        ASSERT_EQ(s.desc.height, 480);
        ASSERT_EQ(s.desc.format, format);
        ASSERT_EQ(app.GetDrawingTarget(), &s);
        ASSERT_TRUE(app.presentCallback == &ITarrowApplication::PresentBackBuffer);
        // Cleared to 0 on creation.
        EXPECT_EQ(TE_ReadPixelValue(format, s.pixels + 123 * s.desc.pitch), 0u);

        // A pattern in the surface's own values.
        const int bpp = TE_PixelFormatBytes(format);
        for (int y = 0; y < 480; y++)
            for (int x = 0; x < 800; x++) {
                // The unsigned products wrap around and spread varied bits over the pixels, so
                // swapped rows, columns or channels show up as mismatches.
                uint32_t v = (uint32_t)(x * 2654435761u ^ y * 40503u);
                // Formats 6 and 7 get a full top byte. The comparison below masks it out, since
                // only the 24 colour bits are checked.
                if (format == 6 || format == 7) v |= 0xFF000000u;
                TE_WritePixelValue(format, s.pixels + (size_t)y * s.desc.pitch + (size_t)x * bpp, v);
            }
        (app.*app.presentCallback)();

        Display* d = app.GetDisplay();
        // Presenting and reading back use the same connection, and the server handles its requests
        // in order, so no sync is needed in between.
        XImage* shot = XGetImage(d, (Window)app.GetWindow(), 0, 0, 800, 480, AllPlanes, ZPixmap);
        ASSERT_NE(shot, nullptr);
        // Builds the default palette if there is none yet, so that GetPalette has colours for
        // format 1.
        app.GetInversePalette();
        const uint32_t* palette = app.GetPalette();
        int wrong = 0;
        for (int y = 0; y < 480; y++)
            for (int x = 0; x < 800; x++) {
                // The value is read back from the surface instead of computed again, because
                // narrower formats store only part of it.
                const uint32_t raw = TE_ReadPixelValue(format, s.pixels + (size_t)y * s.desc.pitch + (size_t)x * bpp);
                const uint32_t want = TE_PixelValueToARGB(format, raw, format == 1 ? palette : nullptr) & 0xFFFFFF;
                const uint32_t got = (uint32_t)XGetPixel(shot, x, y) & 0xFFFFFF;
                // Each mismatch is counted, but only the first three are printed.
                if (got != want && wrong++ < 3)
                    ADD_FAILURE() << x << "," << y << std::hex << " got " << got << " want " << want;
            }
        EXPECT_EQ(wrong, 0);
        XDestroyImage(shot);
    }
}

TEST_F(BackBuffer, SizesSegmentAndResize)
{
    {
        SoftwareApp app;
        // An odd width loses one pixel: 801 becomes 800 here, and 501 becomes 500 after the
        // resize.
        ASSERT_EQ(Open(app, 0, 1, 801, 300, 0), 1);
        EXPECT_EQ(app.backBuffer.desc.width, 800);
        EXPECT_EQ(app.backBuffer.desc.height, 300);
        EXPECT_EQ(app.backBuffer.desc.format, 7);
        // A resize of a window made with the default format keeps format 7.
        XResizeWindow(app.GetDisplay(), (Window)app.GetWindow(), 501, 200);
        XSync(app.GetDisplay(), False);
        app.OnResize(501, 200);
        EXPECT_EQ(app.backBuffer.desc.width, 500);
        EXPECT_EQ(app.backBuffer.desc.format, 7);
    }
    SoftwareApp app;
    ASSERT_EQ(Open(app, 7, 0, 800, 480, TARROW_MODE_HALF_BACKBUFFER), 1);
    EXPECT_EQ(app.backBuffer.desc.width, 400);
    EXPECT_EQ(app.backBuffer.desc.height, 240);
    // Half of 800 is 400 pixels, at four bytes each.
    EXPECT_EQ(app.backBuffer.desc.pitch, 1600);

    // A private segment only this user may read or write.
    const int id = app.SegmentId();
    ASSERT_GE(id, 0);
    struct shmid_ds ds;
    ASSERT_EQ(shmctl(id, IPC_STAT, &ds), 0);
    // The mask keeps only the permission bits, as the mode field can also carry status flags.
    EXPECT_EQ(ds.shm_perm.mode & 0777, 0600u);

    // The same size again keeps the buffer.
    uint8_t* pixels = app.backBuffer.pixels;
    EXPECT_EQ(app.CreateBackBuffer(7), 1);
    EXPECT_EQ(app.backBuffer.pixels, pixels);
    EXPECT_EQ(app.SegmentId(), id);

    // A resize makes a new buffer and frees the old segment.
    XResizeWindow(app.GetDisplay(), (Window)app.GetWindow(), 640, 400);
    XSync(app.GetDisplay(), False);
    app.OnResize(640, 400);
    // The half-size flag still applies after a resize: 640 by 400 gives 320 by 200.
    EXPECT_EQ(app.backBuffer.desc.width, 320);
    EXPECT_EQ(app.backBuffer.desc.height, 200);
    EXPECT_NE(app.SegmentId(), id);
    errno = 0;
    // The query fails only once the segment is gone, which requires it to be marked for removal
    // and detached by both the application and the X server.
    EXPECT_EQ(shmctl(id, IPC_STAT, &ds), -1);

    app.backBuffer.Clear(0xFF00FF00u, nullptr);
    (app.*app.presentCallback)();
    // The window is 640 by 400, so this reads just the upper left part, which the buffer covers at
    // its own size.
    XImage* shot = XGetImage(app.GetDisplay(), (Window)app.GetWindow(), 0, 0, 320, 200, AllPlanes, ZPixmap);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(XGetPixel(shot, 0, 0) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(XGetPixel(shot, 319, 199) & 0xFFFFFF, 0x00FF00u);
    XDestroyImage(shot);

    // Release forgets the image and the present callback.
    const int last = app.SegmentId();
    app.ReleaseBackBuffer();
    EXPECT_EQ(app.shmImage, nullptr);
    EXPECT_TRUE(app.presentCallback == nullptr);
    EXPECT_EQ(shmctl(last, IPC_STAT, &ds), -1);
}

}
