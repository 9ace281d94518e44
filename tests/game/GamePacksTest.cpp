// The game's packs as the build makes them: each screen size's pack set adds,
// the game screen activates from them with every image and text it names, the
// sounds are there, both fonts draw every character from 32 to 255, and the
// controls of the options menu and the give-up dialog lie on their pictures.
#include <gtest/gtest.h>

#include <string>

#include "client/VorlResourceManager.h"
#include "client/VorlSettings.h"
#include "game/GameState.h"
#include "graphics/TarrowBitmapFont.h"
#include "support/RecordingGraphicsContext.h"
#include "support/TestSoftwareApplication.h"

namespace {

CTarrowString S(const char* text) { return CTarrowString(text); }

class GamePacksTest : public testing::Test {
protected:
    void SetUp() override
    {
        // If this assert fails, googletest skips the test body but still runs TearDown, so
        // ReleaseAll can be called on a manager whose Init never ran.
        app = TestSoftwareApplication();
        ASSERT_NE(nullptr, app);
        resources.Init(app, nullptr);
        // The slash is joined to the macro at compile time, so TARROW_RESOURCE_DIR has to expand
        // to a string literal.
        resources.SetResourceFolder(S(TARROW_RESOURCE_DIR "/"));
    }
    void TearDown() override { resources.ReleaseAll(); }

    ITarrowApplication* app = nullptr;
    CVorlResourceManager resources;
};

// The packs of one set are added on top of each other, as a running game would have them, and then
// removed by the same names so that the next size starts without them.
TEST_F(GamePacksTest, EveryScreenSizesPacksAdd)
{
    struct { int w, h; } sizes[] = { { 800, 480 }, { 480, 800 }, { 320, 480 }, { 240, 400 } };
    for (const auto& s : sizes) {
        // GetPacksForScreen ends the names with a null pointer, which is what stops both loops
        // below. Four slots are enough for three names and that null.
        const char* packs[4];
        int required = 0;
        CGameState::GetPacksForScreen(s.w, s.h, packs, &required);
        for (int i = 0; packs[i]; i++) EXPECT_EQ(1, resources.AddMediaPack(S(packs[i]))) << packs[i];
        for (int i = 0; packs[i]; i++) resources.RemoveMediaPack(S(packs[i]));
    }
    // This pack is added by itself because none of the sets that GameStateTest expects for these
    // sizes names it.
    EXPECT_EQ(1, resources.AddMediaPack(S("data2.tpk")));
}

TEST_F(GamePacksTest, SoundsAreInTheSoundPack)
{
    ASSERT_EQ(1, resources.AddMediaPack(S("data2.tpk")));
    for (const char* name : { "button.wav", "menu-select-option.wav", "rock.wav", "paper.wav", "scissors.wav",
                              "disabled-item.wav", "shuffle.wav", "lost.wav", "tie.wav", "won.wav" }) {
        uint8_t* data = nullptr;
        // The array comes back through the pointer and belongs to the caller. The pointer starts
        // as null, so the delete below does nothing when no array was handed over.
        const int size = resources.ReadFile(S(name), &data);
        // The comparison is strict: a size of 44 bytes fails, and so does a zero or negative size.
        EXPECT_GT(size, 44) << name;
        delete[] data;
    }
}

TEST_F(GamePacksTest, GameScreenActivatesFromThePacksOnBothOrientations)
{
    for (const char* pack : { "data1.tpk", "data2.tpk", "data3.tpk", "data4.tpk" })
        ASSERT_EQ(1, resources.AddMediaPack(S(pack))) << pack;
    // The locals are destroyed in reverse order. The game holds the addresses of target and
    // settings, so it has to be declared after both.
    RecordingGraphicsContext target;
    ASSERT_TRUE(target.Init(800, 480));
    CVorlSettings settings;
    CGameState game;
    game.sleepWhenIdle = 0;
    // The device is null here, so the screen has to run without one, even on the choose page,
    // where GameStateTest counts vibrations.
    ASSERT_EQ(1, game.InitWith(&settings, nullptr, &resources, &target));
    ASSERT_EQ(1, game.Activate());
    game.Draw();
    EXPECT_FALSE(target.Of("blit").empty());
    game.OnResize(480, 800);
    EXPECT_EQ(0, game.landscape);
    game.OnGameStarted(0);
    // 40 steps of 0.05 s make 2 s. GameStateTest finds the choose page in front after 1.6 s, so
    // the Draw that follows shows a page of the match, now in portrait.
    for (int i = 0; i < 40; i++) game.Update(0.05f);
    game.Draw();
    game.Deactivate();
    settings.DeleteEntries();
}

// A control's rectangle on the screen, in pixels.
struct SBox {
    float left, top, right, bottom;
    const char* name;
};
// A template, so that images and texts can both be measured through the two getters they share.
// The position is taken as the top left corner: one at (100, 50) with size (60, 40) gives the box
// (100, 50) - (160, 90). The name is kept as a pointer, so callers pass literals.
template <class T> SBox BoxOf(const T* e, const char* name)
{
    const CTarrowVector2 p = e->GetScreenPosition(), s = e->GetSize();
    return { p.x, p.y, p.x + s.x, p.y + s.y, name };
}
// Shared edges count as inside, so a box that fills its panel exactly passes.
bool Inside(const SBox& inner, const SBox& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}
// The comparisons are strict, so boxes that merely share an edge do not overlap: one ending at x =
// 60 and one starting at x = 60 give 60 < 60, which is false.
bool Overlap(const SBox& a, const SBox& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
// The casts cut off fractions. A control that sticks out by less than a pixel can fail Inside and
// still be printed with the same whole numbers as its panel.
std::string Describe(const SBox& b)
{
    return std::string(b.name) + " (" + std::to_string((int)b.left) + ", " + std::to_string((int)b.top) + ") - (" +
           std::to_string((int)b.right) + ", " + std::to_string((int)b.bottom) + ")";
}

// The drawn art and the layout agree: in both orientations every control of
// the options menu and the dialog is on its panel, no control's taps can
// reach another, each tick sits in its box and each label beside its box.
TEST_F(GamePacksTest, OptionsAndDialogControlsLieOnTheirPanels)
{
    for (const char* pack : { "data1.tpk", "data2.tpk", "data3.tpk", "data4.tpk" })
        ASSERT_EQ(1, resources.AddMediaPack(S(pack))) << pack;
    // Target, settings and game are new in each pass, so the portrait layout is the one made at
    // activation and not the result of a resize.
    for (int landscape = 1; landscape >= 0; landscape--) {
        RecordingGraphicsContext target;
        ASSERT_TRUE(target.Init(landscape ? 800 : 480, landscape ? 480 : 800));
        CVorlSettings settings;
        CGameState game;
        game.sleepWhenIdle = 0;
        ASSERT_EQ(1, game.InitWith(&settings, nullptr, &resources, &target));
        ASSERT_EQ(1, game.Activate());
        ASSERT_EQ(landscape, game.landscape);
        const std::string where = landscape ? " landscape" : " portrait";
        const SBox screen = { 0, 0, (float)target.GetWidth(), (float)target.GetHeight(), "screen" };

        const SBox panel = BoxOf(game.optionsMenu, "options menu");
        // The order is relied on below: entry 1 + i of controls and of labels belongs to tick box
        // i, and entry 3 of both belongs to logout.
        const SBox controls[] = { BoxOf(game.optionsClose, "options close"), BoxOf(game.tickBoxes[0], "Sounds box"),
                                  BoxOf(game.tickBoxes[1], "Vibrations box"),
                                  BoxOf(game.logoutButton, "logout button") };
        const SBox labels[] = { BoxOf(game.optionsTitle, "Options"), BoxOf(game.tickTexts[0], "Sounds"),
                                BoxOf(game.tickTexts[1], "Vibrations"), BoxOf(game.logoutText, "Logout") };
        EXPECT_TRUE(Inside(panel, screen)) << Describe(panel) << where;
        for (const SBox& c : controls) EXPECT_TRUE(Inside(c, panel)) << Describe(c) << where;
        for (const SBox& l : labels) EXPECT_TRUE(Inside(l, panel)) << Describe(l) << where;
        // Starting j at i + 1 compares each of the six pairs once and no control with itself.
        for (int i = 0; i < 4; i++)
            for (int j = i + 1; j < 4; j++)
                EXPECT_FALSE(Overlap(controls[i], controls[j]))
                    << Describe(controls[i]) << " / " << Describe(controls[j]) << where;
        for (int i = 0; i < 2; i++) {
            const SBox box = controls[1 + i];
            EXPECT_TRUE(Inside(BoxOf(game.ticks[i], "tick"), box)) << Describe(box) << where;
            EXPECT_FALSE(Overlap(labels[1 + i], box)) << Describe(labels[1 + i]) << where;
            // The overlap check alone would also accept a label to the left of its box, so the
            // label's left edge has to be further right than the box's.
            EXPECT_GT(labels[1 + i].left, box.left) << Describe(labels[1 + i]) << where;
        }
        // Unlike the tick labels, this one is drawn on its button, so it must be inside rather
        // than clear of it.
        EXPECT_TRUE(Inside(labels[3], controls[3])) << Describe(labels[3]) << where;

        const SBox dialog = BoxOf(game.dialog, "dialog");
        const SBox parts[] = { BoxOf(game.dialogText, "Give up and exit?"), BoxOf(game.confirmButton, "confirm"),
                               BoxOf(game.dialogClose, "dialog close") };
        EXPECT_TRUE(Inside(dialog, screen)) << Describe(dialog) << where;
        for (const SBox& d : parts) EXPECT_TRUE(Inside(d, dialog)) << Describe(d) << where;
        EXPECT_FALSE(Overlap(parts[1], parts[2])) << where;
        EXPECT_FALSE(Overlap(parts[0], parts[1])) << where;

        game.Deactivate();
        settings.DeleteEntries();
    }
}

TEST_F(GamePacksTest, FontsCoverCodes32To255)
{
    // One pack at a time: the same two font names are asked of all three, so with two packs added
    // a name would not tell which pack its font came from.
    for (const char* pack : { "data3.tpk", "data5_android320x480_2.tpk", "data5.tpk" }) {
        ASSERT_EQ(1, resources.AddMediaPack(S(pack))) << pack;
        for (const char* name : { "main.fnt", "points.fnt" }) {
            CTarrowBitmapFont* font = resources.GetFont(S(name));
            ASSERT_NE(nullptr, font) << pack << " " << name;
            for (int code = 32; code <= 255; code++) {
                // DEL and the five codes Windows-1252 leaves without a character.
                if (code == 127 || code == 129 || code == 141 || code == 143 || code == 144 || code == 157) continue;
                // Of the 224 codes from 32 to 255 six are skipped, which leaves 218 glyphs to be
                // found in each font.
                EXPECT_NE(nullptr, font->FindGlyph(code)) << pack << " " << name << " code " << code;
            }
            // The font is given back before the pack it was read from is removed.
            resources.ReleaseFont(font);
        }
        resources.RemoveMediaPack(S(pack));
    }
}

}
