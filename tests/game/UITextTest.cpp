// Texts of the game in the built-in bitmap font: measuring, placement,
// visibility, drawing into a software target and the font's reference.
#include <gtest/gtest.h>

#include "app/TarrowApplication.h"
#include "client/VorlResourceManager.h"
#include "game/GameView.h"
#include "game/UIText.h"
#include "graphics/TarrowBitmapFont.h"
#include "support/RecordingGraphicsContext.h"
#include "support/TestSoftwareApplication.h"

namespace {

// Counts the pixels with a non-zero value in their low 24 bits. The top byte is masked off, so
// black counts as no ink whatever that byte holds. x1 and y1 are exclusive.
int InkIn(RecordingGraphicsContext& t, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            if (t.Pixel(x, y) & 0xFFFFFF) n++;
    return n;
}

class UITextTest : public testing::Test {
protected:
    void SetUp() override
    {
        ITarrowApplication* app = TestSoftwareApplication();
        ASSERT_NE(nullptr, app);
        resources.Init(app, nullptr);
        ASSERT_TRUE(target.Init(800, 480));
        view.resources = &resources;
        view.target = &target;
        // The area has the target's size, which puts the horizontal middle at 400 for the
        // placement checks.
        view.area.Update(800, 480);
    }

    CVorlResourceManager resources;
    RecordingGraphicsContext target;
    CGameView view;
};

TEST_F(UITextTest, MissingFontFailsLoad)
{
    CUIText t;
    EXPECT_EQ(0, t.Load(&view, CTarrowString("nothing.fnt"), CTarrowString("x"), 0xFFFFFFFFu));
    // After a failed Load the text must still accept Draw and Unload.
    t.Draw();
    t.Unload();
}

TEST_F(UITextTest, SizeFollowsTextAndItIsCentred)
{
    CUIText t;
    ASSERT_EQ(1, t.Load(&view, CTarrowString("default"), CTarrowString("Round 1"), 0xFFFFFFFFu));
    CTarrowBitmapFont* font = resources.GetFont(CTarrowString("default"));
    ASSERT_NE(nullptr, font);
    const float w1 = (float)font->GetTextWidth(CTarrowString("Round 1"));
    EXPECT_EQ(w1, t.GetSize().x);
    EXPECT_EQ((float)font->GetLineHeight(), t.GetSize().y);
    t.SetPosition(0.0f, 0.0f);
    EXPECT_EQ(400.0f - w1 * 0.5f, t.GetScreenPosition().x);
    // No second SetPosition follows: the text has to work out its corner again from the position
    // it was given when its width changes.
    t.SetText(CTarrowString("Opponent Left, You Win"));
    const float w2 = (float)font->GetTextWidth(CTarrowString("Opponent Left, You Win"));
    EXPECT_GT(w2, w1);
    EXPECT_EQ(w2, t.GetSize().x);
    EXPECT_EQ(400.0f - w2 * 0.5f, t.GetScreenPosition().x);   // placed again
    EXPECT_EQ(0xFFFFFFFFu, t.GetColour());
    // Pairs with the GetFont call above, separately from the text's own Unload.
    resources.ReleaseFont(font);
    t.Unload();
}

TEST_F(UITextTest, DrawsOnlyVisibleNonEmptyText)
{
    CUIText t;
    ASSERT_EQ(1, t.Load(&view, CTarrowString("default"), CTarrowString("DISCONNECT"), 0xFFFFFFFFu));
    t.SetPosition(0.0f, 0.0f);
    // The rectangle is measured while the text is DISCONNECT. The same string is set again before
    // the final Draw, so these corners still apply there.
    const int x0 = (int)t.GetScreenPosition().x, y0 = (int)t.GetScreenPosition().y;
    const int x1 = x0 + (int)t.GetSize().x, y1 = y0 + (int)t.GetSize().y;
    t.SetVisible(0);
    t.Draw();
    EXPECT_EQ(0, InkIn(target, 0, 0, 800, 480));
    t.SetVisible(1);
    t.SetText(CTarrowString(""));
    t.Draw();
    EXPECT_EQ(0, InkIn(target, 0, 0, 800, 480));
    t.SetText(CTarrowString("DISCONNECT"));
    t.Draw();
    // The target is not cleared between the draws, so this count relies on the hidden and the
    // empty text having left no ink.
    const int inside = InkIn(target, x0, y0, x1, y1);
    EXPECT_GT(inside, 20);
    EXPECT_EQ(inside, InkIn(target, 0, 0, 800, 480));   // nothing outside its rectangle
    t.Unload();
}

}
