// The resource manager's textures and fonts in a real OpenGL ES 2.0 context
// (Mesa on the test's Xvfb): mip-map flags, fonts with their scale and
// colour flag, the built-in font, and reloading after a context loss.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <string>

#include "ResourceFixtures.h"
#include "client/VorlResourceManager.h"
#include "graphics/TarrowBitmapFont.h"
#include "graphics/TarrowShaderProgram.h"
#include "graphics/TarrowSurface.h"
#include "support/TestGLContext.h"

using namespace ResourceFixtures;

namespace {

CTarrowString S(const char* text) { return CTarrowString(text); }
CTarrowString S(const std::string& text) { return CTarrowString(text.c_str()); }

// Gives each test its own GL context, a freshly written pack and a manager that has indexed it.
// The context is declared before the manager, so it is destroyed after it.
class ResourcesGL : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The context has to exist before a test asks for a texture or font, since those create GL
        // objects in it.
        ASSERT_TRUE(gl.Create());
        app = SharedApp();
        ASSERT_NE(app, nullptr);
        // The shorter side, 480, equals the font section's original_size, so fonts start out at
        // scale 1.
        app->SetScreen(800, 480);
        folder = TestDirs::Path(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Only the font section carries an original_size. The flags are set for flat.png and
        // colour.fnt alone, which leaves mip.png and main.fnt as the unflagged counterparts.
        const std::string meta =
            "<meta><image><files><file path=\"flat.png\" no_mipmaps=\"1\"/></files></image>"
            "<font><original_size value=\"480\"/><files><file path=\"colour.fnt\" keep_color=\"1\"/></files></font>"
            "</meta>";
        // Both good fonts share one page image. broken.fnt names a page that is not in the pack,
        // so it is indexed like the others but cannot load.
        ASSERT_TRUE(WritePack(folder, "gl.tpk",
                              { { "/tpk.meta", Text(meta) },
                                { "/mip.png", Png(8, 8, 0xFFFF0000) },
                                { "/flat.png", Png(8, 8, 0xFF00FF00) },
                                { "/fontpage.png", Png(32, 16, 0xFFFFFFFF) },
                                { "/main.fnt", Text(Font("fontpage.png")) },
                                { "/colour.fnt", Text(Font("fontpage.png")) },
                                { "/broken.fnt", Text(Font("missing.png")) } }));
        manager.Init(app, nullptr);
        manager.SetResourceFolder(S(folder + "/"));
        ASSERT_EQ(manager.AddMediaPack(S("gl.tpk")), 1);
    }
    // Runs before the fixture's members are destroyed, so textures and programs are freed while
    // their context still exists.
    void TearDown() override { manager.ReleaseAll(); }

    TestGLContext gl;
    App* app = nullptr;
    std::string folder;
    CVorlResourceManager manager;
};

TEST_F(ResourcesGL, TexturesFollowTheMipmapFlag)
{
    CTarrowSurface* mip = manager.GetSurface(S("mip.png"));
    CTarrowSurface* flat = manager.GetSurface(S("flat.png"));
    ASSERT_NE(mip, nullptr);
    ASSERT_NE(flat, nullptr);
    EXPECT_NE(mip->texture, 0u);
    // glIsTexture is true only for a name that has been bound in the current context, so this
    // proves more than a non-zero number would.
    EXPECT_EQ(glIsTexture(mip->texture), GL_TRUE);
    EXPECT_EQ(mip->mipmapped, 1);
    EXPECT_NE(flat->texture, 0u);
    EXPECT_EQ(flat->mipmapped, 0);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(ResourcesGL, FontsShareScaleAndKeepColour)
{
    CTarrowBitmapFont* font = manager.GetFont(S("main.fnt"));
    ASSERT_NE(font, nullptr);
    // A second request returns the same object and counts a second reference. The AddRefFont below
    // makes it three, which the release loop further down has to match.
    EXPECT_EQ(manager.GetFont(S("main.fnt")), font);
    EXPECT_EQ(manager.AddRefFont(font), 1);
    EXPECT_EQ(font->GetScale(), 1.0f);   // made for 480, shown on 480
    EXPECT_EQ(font->keepColour, 0);
    CTarrowBitmapFont* colour = manager.GetFont(S("colour.fnt"));
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->keepColour, 1);
    EXPECT_EQ(manager.GetFont(S("broken.fnt")), nullptr);
    EXPECT_EQ(manager.GetFont(CTarrowString()), nullptr);
    // Three references were taken, so three releases succeed. The fourth finds no record holding
    // the font and returns 0.
    for (int i = 0; i < 3; i++) EXPECT_EQ(manager.ReleaseFont(font), 1);
    EXPECT_EQ(manager.ReleaseFont(font), 0);
    EXPECT_EQ(manager.FindFont(S("main.fnt")), nullptr);
    CTarrowBitmapFont stranger;
    EXPECT_EQ(manager.ReleaseFont(&stranger), 0);
    EXPECT_EQ(manager.AddRefFont(&stranger), 0);
    // Null counts as a successful release, unlike a font the manager does not know.
    EXPECT_EQ(manager.ReleaseFont(nullptr), 1);
    EXPECT_EQ(manager.ReleaseFont(colour), 1);

    // on a 320-pixel screen the font is drawn at two thirds
    app->SetScreen(480, 320);
    // The earlier font was fully released, so this request loads it anew and picks up the new
    // screen size. A font still held would have been shared with its old scale.
    CTarrowBitmapFont* small = manager.GetFont(S("main.fnt"));
    ASSERT_NE(small, nullptr);
    EXPECT_FLOAT_EQ(small->GetScale(), 320.0f / 480.0f);
    EXPECT_EQ(manager.ReleaseFont(small), 1);
}

TEST_F(ResourcesGL, DefaultFontLoadsAgainAfterItsLastRelease)
{
    IWidgetResources* widgets = &manager;
    // Each round takes two references and drops both, so the next round must load the font from
    // nothing again.
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE(round);
        CTarrowBitmapFont* font = widgets->GetFont(S("default"));
        ASSERT_NE(font, nullptr);
        EXPECT_GT(font->glyphCount, 0);
        EXPECT_EQ(widgets->GetFont(S("default")), font);
        EXPECT_EQ(widgets->ReleaseFont(font), 1);
        EXPECT_EQ(widgets->ReleaseFont(font), 1);
        EXPECT_EQ(manager.FindFont(S("default")), nullptr);
    }
    // broken.fnt counts too, since indexing does not load it. "default" keeps its record after the
    // last release, and three rounds add it only once.
    EXPECT_EQ(manager.GetIndex(VORL_INDEX_FONTS).count, 4);   // three of the pack and "default"
}

TEST_F(ResourcesGL, ReloadAfterContextLoss)
{
    CTarrowSurface* mip = manager.GetSurface(S("mip.png"));
    CTarrowBitmapFont* font = manager.GetFont(S("main.fnt"));
    // Allocated on the heap because the manager takes it over in AddShader; the test does not
    // delete it.
    CTarrowShaderProgram* program = new CTarrowShaderProgram();
    program->Init(app);
    program->SetVertexSource(S("attribute vec4 position; void main() { gl_Position = position; }"));
    program->SetFragmentSource(S("precision mediump float; void main() { gl_FragColor = vec4(1.0); }"));
    ASSERT_TRUE(program->Build());
    manager.AddShader(S("framewidget_shader"), program);
    ASSERT_NE(mip, nullptr);
    ASSERT_NE(font, nullptr);

    // the old context and everything in it are gone
    gl.Destroy();
    ASSERT_TRUE(gl.Create());
    // Needs the new context to be current already. The surface and font objects stay the same, so
    // pointers held by callers remain good and only the GL names inside them are replaced.
    ASSERT_EQ(manager.ReloadResources(), 1);
    EXPECT_NE(mip->texture, 0u);
    // A new context may hand out the same numbers again, so the test asks whether the name is
    // live, not whether it changed.
    EXPECT_EQ(glIsTexture(mip->texture), GL_TRUE);
    EXPECT_NE(font->program, 0u);
    EXPECT_EQ(glIsProgram(font->program), GL_TRUE);
    EXPECT_EQ(program->GetProgram(), 0u);   // built again by its next user
    EXPECT_TRUE(program->Build());
    EXPECT_EQ(manager.ReleaseSurface(mip), 1);
    EXPECT_EQ(manager.ReleaseFont(font), 1);
}

}
