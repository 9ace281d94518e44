// Pictures from outside decoded on another thread while the renderer draws on
// the main one: the decode (and the release of a picture that failed) makes
// no call to the renderer, whose context is the main thread's. Run under
// ThreadSanitizer as well.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "TarrowGraphicsExtGLES2Fixture.h"
#include "support/TestPictures.h"
#include "support/TestWait.h"

namespace {

TEST_F(GLES2Fixture, PicturesDecodeOnAnotherThreadWhileTheRendererDraws)
{
    CTarrowSurface* src = MakeSurface(16, 16, [](int x, int y) { return (x + y) % 2 ? 0xFFFF0000u : 0xFF0000FFu; });
    const std::string png = TestPictureNoise("png", 256, 256), jpeg = TestPictureNoise("jpeg", 256, 256);
    ASSERT_FALSE(png.empty() || jpeg.empty());
    const std::string pictures[] = { png, jpeg, png.substr(0, png.size() / 2), TestPictureCutJpeg(jpeg), "junk" };
    std::atomic<int> decoded(0), done(0);
    std::thread worker([&] {
        for (int round = 0; round < 8; round++) {
            for (const std::string& p : pictures) {
                CTarrowSurface s;
                if (s.LoadUntrusted(nullptr, p.data(), (int)p.size(), TARROW_PICTURE_MAX_PIXELS, 64, 64) == 1)
                    decoded++;
                s.Release();
            }
        }
        done = 1;
    });
    // Frames go on meanwhile: blits queued and drawn, presented.
    EXPECT_TRUE(TestWait::Until([&] { return done.load() == 1; }, [&] {
        gl->Clear(0xFF000000u, nullptr);
        for (int i = 0; i < 20; i++) gl->Blit(i * 20, i * 10, src, nullptr, 0);
        gl->Present();
    }));
    worker.join();
    EXPECT_EQ(decoded.load(), 16);
}

}  // namespace
