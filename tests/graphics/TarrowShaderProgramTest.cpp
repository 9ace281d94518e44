// CTarrowShaderProgram on the renderer's context: building, location caches,
// info logs of failures, Release and ResetHandles with a rebuild.

#include "TarrowGraphicsExtGLES2Fixture.h"

#include <string>

#include "graphics/TarrowShaderProgram.h"

namespace {

// Both attributes and both uniforms feed the output, so they stay active in the linked program and
// have locations of 0 or more.
const char* kVertex =
    "attribute vec2 position;\n"
    "attribute vec2 uv;\n"
    "varying mediump vec2 texCoord;\n"
    "void main() { gl_Position = vec4(position, 0.0, 1.0); texCoord = uv; }\n";
const char* kFragment =
    "uniform sampler2D texture01;\n"
    "uniform mediump vec4 tint;\n"
    "varying mediump vec2 texCoord;\n"
    "void main() { gl_FragColor = texture2D(texture01, texCoord) * tint; }\n";

// Copies by length and narrows each character, which suits the ASCII headings and identifiers
// searched for below.
std::string Text(const CTarrowString& s)
{
    std::string out;
    for (int i = 0; i < s.GetLength(); i++) out += (char)s[i];
    return out;
}

// Gives each test a fresh program object on the fixture's live context. Tests set the sources,
// then call Build, and read handles and cache counts directly from the object.
class ShaderProgram : public GLES2Fixture {
protected:
    CTarrowShaderProgram shader;

    void SetUp() override
    {
        GLES2Fixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // checked here before the shader touches the context.
        if (HasFatalFailure()) return;
        EXPECT_EQ(shader.Init(nullptr), 1);
    }

    void TearDown() override
    {
        // Release makes GL calls, so it must come before the base class takes the context down.
        shader.Release();
        GLES2Fixture::TearDown();
    }

    void Sources(const char* vs, const char* fs)
    {
        shader.SetVertexSource(CTarrowString(vs));
        shader.SetFragmentSource(CTarrowString(fs));
    }
};

TEST_F(ShaderProgram, BuildsAndCachesLocations)
{
    EXPECT_FALSE(shader.IsCompiled());
    Sources(kVertex, kFragment);
    ASSERT_TRUE(shader.Build());
    EXPECT_TRUE(shader.IsCompiled());
    EXPECT_TRUE(glIsProgram(shader.GetProgram()));

    const int tint = shader.GetUniformLocation(CTarrowString("tint"));
    // The driver's own answer is the reference, since location numbers are its choice and cannot
    // be written down here.
    EXPECT_EQ(tint, glGetUniformLocation(shader.GetProgram(), "tint"));
    EXPECT_GE(shader.GetUniformLocation(CTarrowString("texture01")), 0);
    const int uv = shader.GetAttribLocation(CTarrowString("uv"));
    EXPECT_EQ(uv, glGetAttribLocation(shader.GetProgram(), "uv"));
    // Entries appear on lookup, not on Build: tint and texture01 were asked for, and of the
    // attributes only uv, so position is not counted.
    EXPECT_EQ(shader.uniformLocations.count, 2);
    EXPECT_EQ(shader.attributeLocations.count, 1);
    // A second lookup answers from the cache.
    EXPECT_EQ(shader.GetUniformLocation(CTarrowString("tint")), tint);
    EXPECT_EQ(shader.uniformLocations.count, 2);

    // Unknown names: -1 every time, never cached.
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(shader.GetUniformLocation(CTarrowString("nothing")), -1);
        EXPECT_EQ(shader.GetAttribLocation(CTarrowString("nothing")), -1);
    }
    EXPECT_EQ(shader.uniformLocations.count, 2);
    EXPECT_EQ(shader.attributeLocations.count, 1);

    CTarrowString log;
    EXPECT_EQ(shader.GetInfoLog(log), 1);
    // Only the heading is checked, as the text a driver logs for a successful build varies.
    EXPECT_EQ(Text(log).find("VERTEX SHADER:\n"), 0u);
}

TEST_F(ShaderProgram, VertexCompileFailureKeepsItsLogUnderTheFirstHeading)
{
    Sources("void main() { gl_Position = undeclaredThing; }", kFragment);
    EXPECT_FALSE(shader.Build());
    EXPECT_FALSE(shader.IsCompiled());
    // A failed build leaves no handle behind, including that of the fragment shader, whose source
    // is valid.
    EXPECT_EQ(shader.vertexShader, 0u);
    EXPECT_EQ(shader.fragmentShader, 0u);
    EXPECT_EQ(shader.program, 0u);
    CTarrowString log;
    EXPECT_EQ(shader.GetInfoLog(log), 1);
    const std::string text = Text(log);
    const size_t fragment = text.find("\nFRAGMENT SHADER:\n");
    const size_t program = text.find("\nPROGRAM:\n");
    ASSERT_EQ(text.find("VERTEX SHADER:\n"), 0u);
    ASSERT_NE(fragment, std::string::npos);
    ASSERT_NE(program, std::string::npos);
    // The first heading is 15 characters long with its line break, so this cuts out just the
    // vertex log. The assertions above must come first, because the offsets mean nothing if a
    // heading is absent.
    const std::string vertexPart = text.substr(15, fragment - 15);
    EXPECT_NE(vertexPart.find("undeclaredThing"), std::string::npos) << text;
    // The fragment heading takes 18 characters with both line breaks and the program heading 10,
    // so exact distances prove that both sections are empty.
    EXPECT_EQ(program, fragment + 18) << "nothing under the fragment heading";
    EXPECT_EQ(text.size(), program + 10) << "nothing under the program heading";
}

TEST_F(ShaderProgram, FragmentAndLinkFailuresReportTheirStage)
{
    Sources(kVertex, "void main() { gl_FragColor = wrongName; }");
    EXPECT_FALSE(shader.Build());
    CTarrowString log;
    shader.GetInfoLog(log);
    std::string text = Text(log);
    // The search starts at the fragment heading, so the name turning up under the vertex heading
    // would not count.
    EXPECT_NE(text.find("wrongName", text.find("FRAGMENT SHADER:")), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.find("\nPROGRAM:\n")), "\nPROGRAM:\n");

    // Links fail when the fragment shader reads a varying the vertex shader lacks.
    Sources(kVertex, "varying mediump vec4 absent; void main() { gl_FragColor = absent; }");
    // Each stage compiles alone here and only the link fails, yet the two shader handles must be
    // zero as well as the program.
    EXPECT_FALSE(shader.Build());
    EXPECT_EQ(shader.vertexShader, 0u);
    EXPECT_EQ(shader.fragmentShader, 0u);
    EXPECT_EQ(shader.program, 0u);
    shader.GetInfoLog(log);
    text = Text(log);
    // Text beyond the 10 characters of the last heading is the link log.
    EXPECT_GT(text.size(), text.find("\nPROGRAM:\n") + 10) << text;
}

TEST_F(ShaderProgram, ReleaseDeletesAndResetHandlesForgets)
{
    Sources(kVertex, kFragment);
    ASSERT_TRUE(shader.Build());
    const uint32_t program = shader.GetProgram();
    // The result is not needed; the lookup fills the cache so that the zero count after Release
    // means something.
    shader.GetUniformLocation(CTarrowString("tint"));
    shader.Release();
    EXPECT_FALSE(glIsProgram(program));
    EXPECT_EQ(shader.GetProgram(), program);   // the names keep their values
    EXPECT_EQ(shader.uniformLocations.count, 0);
    // Release keeps the old number, so it takes this call to make IsCompiled false.
    shader.ResetHandles();
    EXPECT_FALSE(shader.IsCompiled());
}

// After a context loss the names are forgotten; the next Build starts with empty
// caches and a new program, whose locations are queried again.
TEST_F(ShaderProgram, RebuildAfterResetHandles)
{
    Sources(kVertex, kFragment);
    ASSERT_TRUE(shader.Build());
    const uint32_t first = shader.GetProgram();
    shader.GetUniformLocation(CTarrowString("tint"));
    shader.GetAttribLocation(CTarrowString("uv"));
    shader.ResetHandles();
    EXPECT_FALSE(shader.IsCompiled());
    EXPECT_TRUE(glIsProgram(first));   // nothing deleted
    // ResetHandles leaves the cache entry in place; it is the next Build that empties both caches,
    // as the zero counts below show.
    EXPECT_EQ(shader.uniformLocations.count, 1);
    ASSERT_TRUE(shader.Build());
    // The names must differ because the first program still exists. Had it been deleted, the
    // driver could hand out the same number again.
    EXPECT_NE(shader.GetProgram(), first);
    EXPECT_EQ(shader.uniformLocations.count, 0);
    EXPECT_EQ(shader.attributeLocations.count, 0);
    // A location left from the first program could be wrong for the new one, so the answer is
    // compared with the new program's own.
    EXPECT_EQ(shader.GetUniformLocation(CTarrowString("tint")),
              glGetUniformLocation(shader.GetProgram(), "tint"));
    // The first program died with its context in real use; here it is still ours.
    glDeleteProgram(first);
}

}
