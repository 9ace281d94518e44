// The game's packs as the build makes them: each screen size's pack set adds,
// the game screen activates from them with every image and text it names, the
// sounds are there, and both fonts draw every character from 32 to 255.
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
        app = TestSoftwareApplication();
        ASSERT_NE(nullptr, app);
        resources.Init(app, nullptr);
        resources.SetResourceFolder(S(TARROW_RESOURCE_DIR "/"));
    }
    void TearDown() override { resources.ReleaseAll(); }

    ITarrowApplication* app = nullptr;
    CVorlResourceManager resources;
};

TEST_F(GamePacksTest, EveryScreenSizesPacksAdd)
{
    struct { int w, h; } sizes[] = { { 800, 480 }, { 480, 800 }, { 320, 480 }, { 240, 400 } };
    for (const auto& s : sizes) {
        const char* packs[4];
        int required = 0;
        CGameState::GetPacksForScreen(s.w, s.h, packs, &required);
        for (int i = 0; packs[i]; i++) EXPECT_EQ(1, resources.AddMediaPack(S(packs[i]))) << packs[i];
        for (int i = 0; packs[i]; i++) resources.RemoveMediaPack(S(packs[i]));
    }
    EXPECT_EQ(1, resources.AddMediaPack(S("data2.tpk")));
}

TEST_F(GamePacksTest, SoundsAreInTheSoundPack)
{
    ASSERT_EQ(1, resources.AddMediaPack(S("data2.tpk")));
    for (const char* name : { "button.wav", "menu-select-option.wav", "rock.wav", "paper.wav", "scissors.wav",
                              "disabled-item.wav", "shuffle.wav", "lost.wav", "tie.wav", "won.wav" }) {
        uint8_t* data = nullptr;
        const int size = resources.ReadFile(S(name), &data);
        EXPECT_GT(size, 44) << name;
        delete[] data;
    }
}

TEST_F(GamePacksTest, GameScreenActivatesFromThePacksOnBothOrientations)
{
    for (const char* pack : { "data1.tpk", "data2.tpk", "data3.tpk", "data4.tpk" })
        ASSERT_EQ(1, resources.AddMediaPack(S(pack))) << pack;
    RecordingGraphicsContext target;
    ASSERT_TRUE(target.Init(800, 480));
    CVorlSettings settings;
    CGameState game;
    game.sleepWhenIdle = 0;
    ASSERT_EQ(1, game.InitWith(&settings, nullptr, &resources, &target));
    ASSERT_EQ(1, game.Activate());
    game.Draw();
    EXPECT_FALSE(target.Of("blit").empty());
    game.OnResize(480, 800);
    EXPECT_EQ(0, game.landscape);
    game.OnGameStarted(0);
    for (int i = 0; i < 40; i++) game.Update(0.05f);
    game.Draw();
    game.Deactivate();
    settings.DeleteEntries();
}

TEST_F(GamePacksTest, FontsCoverCodes32To255)
{
    for (const char* pack : { "data3.tpk", "data5_android320x480_2.tpk", "data5.tpk" }) {
        ASSERT_EQ(1, resources.AddMediaPack(S(pack))) << pack;
        for (const char* name : { "main.fnt", "points.fnt" }) {
            CTarrowBitmapFont* font = resources.GetFont(S(name));
            ASSERT_NE(nullptr, font) << pack << " " << name;
            for (int code = 32; code <= 255; code++) {
                // DEL and the five codes Windows-1252 leaves without a character.
                if (code == 127 || code == 129 || code == 141 || code == 143 || code == 144 || code == 157) continue;
                EXPECT_NE(nullptr, font->FindGlyph(code)) << pack << " " << name << " code " << code;
            }
            resources.ReleaseFont(font);
        }
        resources.RemoveMediaPack(S(pack));
    }
}

}
