// Sprites, the timer-bar clip and a particle burst drawn by the OpenGL ES 2.0
// renderer on the test's Xvfb, read back from the frame.
#include "graphics/TarrowGraphicsExtGLES2Fixture.h"

#include "client/VorlResourceManager.h"
#include "game/GameView.h"
#include "game/ParticleEmitter.h"
#include "game/UIElement.h"

namespace {

class GameElementsGL : public GLES2Fixture {
protected:
    void SetUp() override
    {
        GLES2Fixture::SetUp();
        view.resources = &resources;
        view.target = gl;
        view.area.Update(kWidth, kHeight);
    }
    void TearDown() override
    {
        resources.ReleaseAll();
        surfaces.clear();   // the manager destroyed them
        GLES2Fixture::TearDown();
    }
    void Register(const char* name, int w, int h, uint32_t argb)
    {
        CTarrowSurface* s = MakeSurface(w, h, [argb](int, int) { return argb; });
        ASSERT_EQ(1, resources.AddSurface(CTarrowString(name), s));
    }

    CVorlResourceManager resources;
    CGameView view;
};

TEST_F(GameElementsGL, SpriteClipAndParticlesReachTheFrame)
{
    Register("board.png", 100, 50, 0xFF00FF00u);
    Register("timerbar.png", 200, 10, 0xFFFF0000u);
    Register("sprite-vorl.png", 32 * 8, 8, 0xFF0000FFu);
    CUIElement board, bar;
    ASSERT_EQ(1, board.Load(&view, CTarrowString("board.png"), 1, 1));
    ASSERT_EQ(1, bar.Load(&view, CTarrowString("timerbar.png"), 1, 1));
    board.SetPosition(0.0f, 0.0f);      // 350 .. 450 x 215 .. 265
    bar.SetPosition(0.0f, -0.5f);       // 300 .. 500 x 115 .. 125
    CParticleEmitter emitter;
    emitter.Load(&view, CTarrowString("sprite-vorl.png"), 32, 1);
    emitter.SetPosition(CTarrowVector2(600.0f, 400.0f));
    emitter.Emit(10);

    ASSERT_EQ(1, gl->Clear(0xFF000000u, nullptr));
    board.Draw();
    // Half of the bar: the clip cuts it at its middle.
    const CTarrowVector2 p = bar.GetScreenPosition();
    CTarrowRect clip = { (int)p.x, (int)p.y, (int)p.x + 100, (int)p.y + 10 };
    gl->SetClip(&clip);
    bar.Draw();
    gl->SetClip(nullptr);
    emitter.Draw();

    EXPECT_LE(RgbDistance(0xFF00FF00u, ReadPixel(400, 240)), 2);
    EXPECT_LE(RgbDistance(0xFF000000u, ReadPixel(460, 240)), 2);
    EXPECT_LE(RgbDistance(0xFFFF0000u, ReadPixel(350, 120)), 2);
    EXPECT_LE(RgbDistance(0xFF000000u, ReadPixel(450, 120)), 2);   // clipped away
    EXPECT_LE(RgbDistance(0xFF0000FFu, ReadPixel(600, 400)), 2);   // the burst at its start

    emitter.Unload();
    board.Unload();
    bar.Unload();
}

}
