// The game's sprites, background sparkles and particle bursts on a software
// target, with surfaces held by the real resource manager: the play area,
// placement, frames, hit tests, drawing, reference counts and particle life.
#include <gtest/gtest.h>

#include <stdlib.h>

#include "client/VorlResourceManager.h"
#include "game/BGVorl.h"
#include "game/GameView.h"
#include "game/ParticleEmitter.h"
#include "game/UIElement.h"
#include "graphics/TarrowSurface.h"
#include "support/RecordingGraphicsContext.h"

namespace {

// Checks the game's drawable elements by exact numbers: screen positions, source tiles, reference
// counts and particle motion. The fixture links a view to a resource manager and to a target that
// records drawing calls; a test registers surfaces by name, loads elements through the view and
// reads the recorded blits. The view's play area must be updated before positions mean anything,
// and recorded calls pile up until a test clears them.
CTarrowString S(const char* text) { return CTarrowString(text); }

// A view on a recording 800 x 480 target with surfaces registered by name.
class GameElementsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(target.Init(800, 480));
        view.resources = &resources;
        view.target = &target;
        view.area.Update(800, 480);
        // Fixes the rand sequence, so that values drawn from it repeat from run to run.
        srand(7);
    }

    // Registers a w x h surface of one colour; the manager holds one reference.
    CTarrowSurface* Add(const char* name, int w, int h, uint32_t rgba = 0xFF0000FFu)
    {
        CTarrowSurface* s = new CTarrowSurface();
        CTarrowSurfaceDesc d = { w, h, 0, TARROW_FORMAT_RGBA8888, 0 };
        EXPECT_EQ(1, s->Create(nullptr, &d));
        // Fills the surface as one run of w * h pixels, which relies on rows without padding
        // between them.
        for (int i = 0; i < w * h; i++) ((uint32_t*)s->pixels)[i] = rgba;
        EXPECT_EQ(1, resources.AddSurface(S(name), s));
        return s;
    }
    // Counts the manager's own reference too, so a surface no element uses gives 1; a name that is
    // not registered gives -1.
    int Refs(const char* name)
    {
        CVorlResourceManager::SRecord* const* r =
            resources.GetIndex(VORL_INDEX_SURFACES).FindValue(CTarrowHashString(S(name)));
        return r ? (*r)->refs : -1;
    }

    CVorlResourceManager resources;
    RecordingGraphicsContext target;
    // Points at the two members above; declared last, it is destroyed before them.
    CGameView view;
};

TEST(PlayArea, FillsTheShorterSideAndCentres)
{
    // The area is 4:3 along the longer side, and its offset is half of what remains. For 320 x 480
    // the height is 320 * 4 / 3 = 426 and the offset (480 - 426) / 2 = 27. A square counts as
    // portrait: 400 gives 533, which overhangs, and -133 / 2 is cut to -66.
    struct { int w, h, base, aw, ah, ox, oy; } cases[] = {
        { 800, 480, 480, 640, 480, 80, 0 },
        { 480, 800, 480, 480, 640, 0, 80 },
        { 320, 480, 320, 320, 426, 0, 27 },
        { 400, 400, 400, 400, 533, 0, -66 },
        { 640, 480, 480, 640, 480, 0, 0 },
    };
    for (const auto& c : cases) {
        CPlayArea a;
        a.Update(c.w, c.h);
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        EXPECT_EQ(c.base, a.base);
        EXPECT_EQ(c.aw, a.width);
        EXPECT_EQ(c.ah, a.height);
        EXPECT_EQ(c.ox, a.offsetX);
        EXPECT_EQ(c.oy, a.offsetY);
    }
}

TEST_F(GameElementsTest, ElementIsCentredOnItsRelativePosition)
{
    Add("box.png", 100, 50);
    CUIElement e;
    ASSERT_EQ(1, e.Load(&view, S("box.png"), 1, 1));
    e.SetPosition(0.0f, 0.0f);
    // The centre of the area is (80 + 320, 240) = (400, 240); half of the 100 x 50 image is taken
    // off to get the top left corner.
    EXPECT_EQ(350.0f, e.GetScreenPosition().x);
    EXPECT_EQ(215.0f, e.GetScreenPosition().y);
    e.SetPosition(CTarrowVector2(1.0f, 0.0f));
    // One unit is 240 pixels on both axes, half the base of 480 and not half the width of 640: 400
    // + 240 - 50 = 590.
    EXPECT_EQ(590.0f, e.GetScreenPosition().x);
    EXPECT_EQ(215.0f, e.GetScreenPosition().y);
    e.SetPosition(-1.0f, 1.0f);
    EXPECT_EQ(110.0f, e.GetScreenPosition().x);
    EXPECT_EQ(455.0f, e.GetScreenPosition().y);
    // Portrait: the area moves, the same numbers place it.
    view.area.Update(480, 800);
    e.SetPosition(0.0f, 0.0f);
    // The centre is now (240, 400), so the corner is (240 - 50, 400 - 25). The position is turned
    // into pixels with the view's current area, not the one at load time.
    EXPECT_EQ(190.0f, e.GetScreenPosition().x);
    EXPECT_EQ(375.0f, e.GetScreenPosition().y);
    e.Unload();
}

TEST_F(GameElementsTest, SetImageKeepsOldImageWhenMissingAndMovesReferences)
{
    Add("a.png", 40, 20);
    Add("b.png", 60, 30);
    CUIElement e;
    // Even a failed Load must leave the element tied to the view, since SetImage succeeds below
    // without another Load.
    EXPECT_EQ(0, e.Load(&view, S("none.png"), 1, 1));
    EXPECT_EQ(nullptr, e.GetSurface());
    ASSERT_EQ(1, e.SetImage(S("a.png"), 1, 1));
    // One reference is the manager's and one the element's.
    EXPECT_EQ(2, Refs("a.png"));
    // A missing name must be noticed before the old image is let go; otherwise the size and the
    // count checked next would change.
    EXPECT_EQ(0, e.SetImage(S("missing.png"), 1, 1));
    EXPECT_EQ(40.0f, e.GetSize().x);
    EXPECT_EQ(2, Refs("a.png"));
    ASSERT_EQ(1, e.SetImage(S("b.png"), 1, 1));
    EXPECT_EQ(1, Refs("a.png"));
    EXPECT_EQ(2, Refs("b.png"));
    EXPECT_EQ(60.0f, e.GetSize().x);
    e.Unload();
    EXPECT_EQ(1, Refs("b.png"));
    EXPECT_EQ(nullptr, e.GetSurface());
}

TEST_F(GameElementsTest, FramesOfAGrid)
{
    Add("sheet.png", 64, 32);
    CUIElement e;
    ASSERT_EQ(1, e.Load(&view, S("sheet.png"), 4, 2));
    EXPECT_EQ(16.0f, e.GetSize().x);
    EXPECT_EQ(16.0f, e.GetSize().y);
    e.SetPosition(0.0f, 0.0f);
    // Eight frames are numbered 0 to 7. Both 8 and -1 are ignored rather than clamped or wrapped,
    // so frame 5 stays.
    struct { int set, frame; } steps[] = { { 5, 5 }, { 8, 5 }, { -1, 5 }, { 7, 7 }, { 0, 0 } };
    for (const auto& s : steps) {
        e.SetFrame(s.set);
        EXPECT_EQ(s.frame, e.GetFrame()) << "SetFrame " << s.set;
    }
    e.SetFrame(6);
    target.ops.clear();
    e.Draw();
    auto blits = target.Of("blit");
    ASSERT_EQ(1u, blits.size());
    EXPECT_EQ(32, blits[0].src.left);   // frame 6: column 2 of row 1
    EXPECT_EQ(16, blits[0].src.top);
    EXPECT_EQ(48, blits[0].src.right);
    EXPECT_EQ(32, blits[0].src.bottom);
    // The 16 x 16 tile is centred, not the whole sheet: 400 - 8 = 392 and 240 - 8 = 232.
    EXPECT_EQ(392, blits[0].dst.left);
    EXPECT_EQ(232, blits[0].dst.top);
    e.Unload();
}

TEST_F(GameElementsTest, HitTestsIncludeTheRectEdgeButNotTheRadius)
{
    Add("box.png", 100, 50);
    CUIElement e;
    ASSERT_EQ(1, e.Load(&view, S("box.png"), 1, 1));
    e.SetPosition(0.0f, 0.0f);   // 350 .. 450 x 215 .. 265, centre (400, 240)
    // The point (430, 240) lies exactly 30 from the centre and misses the circle, while 429.9
    // hits. The last point is below the rect's bottom of 265 but within the radius, so the circle
    // test takes no account of the rect.
    struct { float x, y; int rect, circle30; } points[] = {
        { 350, 215, 1, 0 }, { 450, 265, 1, 0 }, { 450.01f, 240, 0, 0 }, { 349.99f, 240, 0, 0 },
        { 400, 240, 1, 1 }, { 430, 240, 1, 0 }, { 429.9f, 240, 1, 1 }, { 400, 269.9f, 0, 1 },
    };
    for (const auto& p : points) {
        EXPECT_EQ(p.rect, e.HitTestRect(p.x, p.y)) << p.x << ", " << p.y;
        EXPECT_EQ(p.rect, e.HitTestRect(CTarrowVector2(p.x, p.y)));
        EXPECT_EQ(p.circle30, e.HitTestCircle(p.x, p.y, 30.0f)) << p.x << ", " << p.y;
    }
    // A hidden element keeps its image but can be neither hit nor drawn.
    e.SetVisible(0);
    EXPECT_EQ(0, e.HitTestRect(400, 240));
    EXPECT_EQ(0, e.HitTestCircle(400, 240, 30.0f));
    target.ops.clear();
    e.Draw();
    EXPECT_TRUE(target.Of("blit").empty());
    e.SetVisible(1);
    // Visible again but without an image, the element must still refuse hits and skip drawing
    // instead of using a null surface.
    e.ReleaseImage();
    EXPECT_EQ(0, e.HitTestRect(400, 240));
    e.Draw();
    EXPECT_TRUE(target.Of("blit").empty());
}

TEST_F(GameElementsTest, OpaqueElementsBlendNothing)
{
    Add("bg.png", 8, 8);
    CUIElement e;
    ASSERT_EQ(1, e.Load(&view, S("bg.png"), 1, 1));
    e.Draw();
    e.SetOpaque(1);
    e.Draw();
    auto blits = target.Of("blit");
    // Both draws are in one record in call order, so the first blit is the one made before
    // SetOpaque.
    ASSERT_EQ(2u, blits.size());
    EXPECT_EQ(0x80, blits[0].flags);
    EXPECT_EQ(0, blits[1].flags);
    e.Unload();
}

TEST_F(GameElementsTest, ParticleBurstLivesUnderOneSecond)
{
    Add("sprite-vorl.png", 32 * 8, 8);
    CParticleEmitter emitter;
    ASSERT_EQ(1, emitter.Load(&view, S("sprite-vorl.png"), 32, 1));
    // The rate equals the 32 columns of the sheet, so a particle moves through one tile each 1/32
    // s.
    EXPECT_EQ(32.0f, emitter.GetFrameRate());
    emitter.SetPosition(CTarrowVector2(400.0f, 240.0f));
    emitter.Emit(10);
    ASSERT_EQ(10, emitter.GetParticleCount());
    for (int i = 0; i < 10; i++) {
        CParticle* p = emitter.GetParticle(i);
        EXPECT_EQ(400.0f, p->position.x);
        EXPECT_GE(p->velocity.x, -200.0f);
        EXPECT_LT(p->velocity.x, 200.0f);
        // Screen y grows downwards, so each particle starts out moving up or nearly level.
        EXPECT_GE(p->velocity.y, -400.0f);
        EXPECT_LT(p->velocity.y, 0.0f);
    }
    // dt 0 changes nothing.
    const CParticle before = *emitter.GetParticle(3);
    emitter.Update(0.0f);
    EXPECT_EQ(before.position.x, emitter.GetParticle(3)->position.x);
    EXPECT_EQ(before.frame, emitter.GetParticle(3)->frame);
    // Position moves with the velocity before the update's change.
    emitter.Update(0.125f);
    const CParticle* p = emitter.GetParticle(3);
    EXPECT_FLOAT_EQ(before.position.y + 0.125f * before.velocity.y, p->position.y);
    // The pull downwards is 1000 per second squared, so 0.125 s adds 125. In the same time the
    // frame advances by 0.125 * 32 = 4.
    EXPECT_FLOAT_EQ(before.velocity.y + 125.0f, p->velocity.y);
    EXPECT_FLOAT_EQ(4.0f, p->frame);
    // 31/32 s in all keeps them at frame 31; a little more removes them.
    for (int i = 0; i < 27; i++) emitter.Update(1.0f / 32.0f);
    // Frame 4 plus 27 steps of one frame each; 1/32 is exact in binary, so the steps gather no
    // rounding error.
    EXPECT_FLOAT_EQ(31.0f, emitter.GetParticle(0)->frame);
    EXPECT_EQ(10, emitter.GetParticleCount());
    // Adds 0.032 of a frame, which takes all ten past 31. A particle is removed as soon as it
    // passes the start of the last tile, not at its end.
    emitter.Update(0.001f);
    EXPECT_EQ(0, emitter.GetParticleCount());
    emitter.Unload();
    EXPECT_EQ(1, Refs("sprite-vorl.png"));
}

TEST_F(GameElementsTest, ParticleDrawsItsTileCentred)
{
    Add("sprite-vorl.png", 32 * 8, 6);
    CParticleEmitter emitter;
    emitter.Load(&view, S("sprite-vorl.png"), 32, 1);
    emitter.SetPosition(CTarrowVector2(100.0f, 50.0f));
    emitter.Emit(1);
    // The fraction is dropped when the tile is chosen: 30.9 draws tile 30, whose left edge is 240.
    emitter.GetParticle(0)->frame = 30.9f;
    emitter.Draw();
    auto blits = target.Of("blit");
    ASSERT_EQ(1u, blits.size());
    EXPECT_EQ(30 * 8, blits[0].src.left);
    // Emitter positions are plain pixels, unlike an element's relative ones. The 8 x 6 tile is
    // centred on (100, 50), giving 100 - 4 and 50 - 3.
    EXPECT_EQ(96, blits[0].dst.left);
    EXPECT_EQ(47, blits[0].dst.top);
    EXPECT_EQ(0x80, blits[0].flags);
    emitter.Unload();
}

TEST_F(GameElementsTest, EmitterWithoutSheetEmitsAndDrawsNothing)
{
    CParticleEmitter emitter;
    // Unlike an element's Load, this one reports 1 although the sheet is not registered.
    EXPECT_EQ(1, emitter.Load(&view, S("sprite-vorl.png"), 32, 1));
    emitter.Emit(20);
    emitter.Update(0.5f);
    // Particles live on without a sheet; after 0.5 s they are at frame 16, well short of removal.
    EXPECT_EQ(20, emitter.GetParticleCount());
    emitter.Draw();
    EXPECT_TRUE(target.Of("blit").empty());
    emitter.Unload();
    EXPECT_EQ(0, emitter.GetParticleCount());
}

TEST_F(GameElementsTest, SparkleRisesSwaysAndStartsAgain)
{
    Add("sparkle.png", 30, 30);
    CBGVorl b;
    EXPECT_EQ(0, b.Init(&view, S("none.png"), 500.0f, 0.0f));
    ASSERT_EQ(1, b.Init(&view, S("sparkle.png"), 500.0f, 0.0f));
    // The phase is an angle within one full turn, with 2 pi itself left out.
    EXPECT_GE(b.GetPhase(), 0.0f);
    EXPECT_LT(b.GetPhase(), 6.2831855f);
    b.SetPosition(100.0f, 100.0f);
    b.Update(1.0f);
    EXPECT_FLOAT_EQ(90.0f, b.GetPosition().y);   // a third of its height per second
    // The sway is bounded by a quarter of the image's 30 pixels, to either side.
    EXPECT_LE(b.GetSway(), 7.5f);
    EXPECT_GE(b.GetSway(), -7.5f);
    // Init was given the start height 500 and the limit 0, so the sparkle is out of sight once
    // above 0 - 30 = -30.
    b.SetPosition(100.0f, -31.0f);   // above limit - height
    b.Update(0.1f);
    // The restart sets exactly 500, with no part of this update's rise taken off.
    EXPECT_EQ(500.0f, b.GetPosition().y);
    b.Draw();
    auto blits = target.Of("blit");
    ASSERT_EQ(1u, blits.size());
    // A sparkle's y is its top edge in pixels; it is not centred as an element is.
    EXPECT_EQ(500, blits[0].dst.top);
    EXPECT_EQ(0x80, blits[0].flags);
    b.Unload();
    EXPECT_EQ(1, Refs("sparkle.png"));
}

}
