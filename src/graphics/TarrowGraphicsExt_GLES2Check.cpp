/*
 * Compares what GL reports with what the renderer believes it has set, and ends the process when
 * the two differ. Linking the code stores CheckState in testCheck as the program starts; a
 * renderer takes that pointer over at Init and calls it at the start of every Flush, before queued
 * quads are drawn. Cached values are compared where the cache knows them, then the state that is
 * set once is compared. SDifferences prints and counts the mismatches, so one run lists them
 * together before the abort.
 */
#include "graphics/TarrowGraphicsExt_GLES2.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <EGL/egl.h>
#include <GLES2/gl2.h>

namespace {

// For names with a single value: one that returns several, such as GL_VIEWPORT, would write past
// the integer. A query GL rejects leaves the result at 0.
GLint GetInteger(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

GLint GetAttribute(int location, GLenum name)
{
    GLint value = 0;
    glGetVertexAttribiv((GLuint)location, name, &value);
    return value;
}

// What GL reports against what the renderer expects; each difference is a
// line on standard error.
struct SDifferences {
    int count = 0;

    // Reports and carries on, so that a single stray call which upset several states shows its
    // whole effect.
    void Line(const char* what, const char* actual, const char* expected)
    {
        fprintf(stderr, "GL state check: %s is %s, the renderer expects %s\n", what, actual, expected);
        count++;
    }
    // Object names and sizes.
    void Number(const char* what, long actual, long expected)
    {
        if (actual == expected) return;
        // A 64-bit long takes at most 20 characters with its sign, so 24 bytes hold it and the
        // terminator.
        char a[24], e[24];
        snprintf(a, sizeof a, "%ld", actual);
        snprintf(e, sizeof e, "%ld", expected);
        Line(what, a, e);
    }
    void Enum(const char* what, GLint actual, GLint expected)
    {
        if (actual == expected) return;
        char a[16], e[16];
        snprintf(a, sizeof a, "0x%04X", (unsigned)actual);
        snprintf(e, sizeof e, "0x%04X", (unsigned)expected);
        Line(what, a, e);
    }
    void Switch(const char* what, int actual, int expected)
    {
        // Both sides are reduced to zero or non-zero first, because callers pass GLboolean values
        // as well as plain ints.
        if ((actual != 0) == (expected != 0)) return;
        Line(what, actual ? "on" : "off", expected ? "on" : "off");
    }
    void Box(const char* what, const GLint actual[4], const int expected[4])
    {
        if (actual[0] == expected[0] && actual[1] == expected[1] && actual[2] == expected[2] &&
            actual[3] == expected[3])
            return;
        char a[64], e[64];
        snprintf(a, sizeof a, "(%d, %d, %d, %d)", actual[0], actual[1], actual[2], actual[3]);
        snprintf(e, sizeof e, "(%d, %d, %d, %d)", expected[0], expected[1], expected[2], expected[3]);
        Line(what, a, e);
    }
};

// Shared by the whole process: the notice appears once, however many renderers are checked.
int g_announced = 0;

}

// Linking this file turns the check on for every renderer initialised afterwards.
const int CTarrowGraphicsExt_GLES2::checkLinked = (testCheck = &CTarrowGraphicsExt_GLES2::CheckState, 1);

// Makes nothing but queries, so GL and the cache are left as they were found.
void CTarrowGraphicsExt_GLES2::CheckState()
{
    // GL queries answer for the current context. With another one current, or before the queue's
    // buffers exist, the comparison would be meaningless.
    if (!batchBuffer || eglGetCurrentContext() != (EGLContext)eglContext) return;
    if (!g_announced) fprintf(stderr, "GL state check on\n");
    g_announced = 1;
    SDifferences d;

    // The cache, where it knows the state.
    if (state.program != ~0u) d.Number("the program (GL_CURRENT_PROGRAM)", GetInteger(GL_CURRENT_PROGRAM), state.program);
    if (state.unitZero) d.Enum("the active texture unit", GetInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    // GL reports the texture of the active unit, while the cache describes unit 0, so the two can
    // be compared just when unit 0 is known to be active.
    if (state.unitZero && state.texture != ~0u)
        d.Number("the texture of unit 0 (GL_TEXTURE_BINDING_2D)", GetInteger(GL_TEXTURE_BINDING_2D), state.texture);
    if (state.arrayBuffer != ~0u)
        d.Number("the array buffer (GL_ARRAY_BUFFER_BINDING)", GetInteger(GL_ARRAY_BUFFER_BINDING), state.arrayBuffer);
    if (state.elementBuffer != ~0u)
        d.Number("the element array buffer (GL_ELEMENT_ARRAY_BUFFER_BINDING)",
                 GetInteger(GL_ELEMENT_ARRAY_BUFFER_BINDING), state.elementBuffer);
    for (int i = 0; i < MAX_ATTRIBUTES; i++) {
        const uint32_t bit = 1u << i;
        char what[96];
        if (state.attributesKnown & bit) {
            snprintf(what, sizeof what, "vertex array %d (GL_VERTEX_ATTRIB_ARRAY_ENABLED)", i);
            d.Switch(what, GetAttribute(i, GL_VERTEX_ATTRIB_ARRAY_ENABLED), (state.attributes & bit) != 0);
        }
        // These arrays read the queue's vertices x, y, u, v: four floats make the stride of 16
        // bytes, the position starts at byte 0 and the texture coordinates at byte 8. The buffer
        // asked for is the one captured by glVertexAttribPointer, which may differ from the one
        // bound now.
        if (state.batchPointers & bit) {
            snprintf(what, sizeof what, "the buffer of vertex array %d", i);
            d.Number(what, GetAttribute(i, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING), batchBuffer);
            void* pointer = nullptr;
            glGetVertexAttribPointerv((GLuint)i, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
            snprintf(what, sizeof what, "the offset of vertex array %d", i);
            d.Number(what, (long)(uintptr_t)pointer, i == quadUV ? 8 : 0);
            snprintf(what, sizeof what, "the stride of vertex array %d", i);
            d.Number(what, GetAttribute(i, GL_VERTEX_ATTRIB_ARRAY_STRIDE), 16);
            snprintf(what, sizeof what, "the size of vertex array %d", i);
            d.Number(what, GetAttribute(i, GL_VERTEX_ATTRIB_ARRAY_SIZE), 2);
            snprintf(what, sizeof what, "the type of vertex array %d", i);
            d.Enum(what, GetAttribute(i, GL_VERTEX_ATTRIB_ARRAY_TYPE), GL_FLOAT);
        }
    }
    if (state.blend >= 0) d.Switch("blending (GL_BLEND)", glIsEnabled(GL_BLEND), state.blend != BLEND_OFF);
    // Tracked apart from the on/off switch, because turning blending off leaves its factors in
    // place and SetBlend relies on finding them there later.
    if (state.blendFunction >= 0) {
        uint32_t source, destination;
        BlendFactors(state.blendFunction, &source, &destination);
        d.Enum("the blend function's source (GL_BLEND_SRC_RGB)", GetInteger(GL_BLEND_SRC_RGB), (GLint)source);
        d.Enum("the blend function's destination (GL_BLEND_DST_RGB)", GetInteger(GL_BLEND_DST_RGB),
               (GLint)destination);
        // glBlendFunc gives colour and alpha the same factors, so a glBlendFuncSeparate made
        // elsewhere shows up here.
        d.Enum("the blend function's alpha source (GL_BLEND_SRC_ALPHA)", GetInteger(GL_BLEND_SRC_ALPHA),
               (GLint)source);
        d.Enum("the blend function's alpha destination (GL_BLEND_DST_ALPHA)", GetInteger(GL_BLEND_DST_ALPHA),
               (GLint)destination);
    }
    if (state.depthForDrawing >= 0) {
        // The flag means "set up for 2D drawing": 1 expects test and writes off, 0 expects both
        // on.
        d.Switch("the depth test (GL_DEPTH_TEST)", glIsEnabled(GL_DEPTH_TEST), !state.depthForDrawing);
        GLboolean writes = GL_FALSE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &writes);
        d.Switch("depth writes (GL_DEPTH_WRITEMASK)", writes, !state.depthForDrawing);
    }
    if (state.culling) d.Switch("culling (GL_CULL_FACE)", glIsEnabled(GL_CULL_FACE), 1);

    // The state set once.
    if (viewportWidth > 0 || viewportHeight > 0) {
        GLint viewport[4] = { 0, 0, 0, 0 };
        glGetIntegerv(GL_VIEWPORT, viewport);
        const int expected[4] = { 0, 0, viewportWidth, viewportHeight };
        d.Box("the viewport", viewport, expected);
    }
    // Clear borrows the scissor for its rectangle but puts it back before returning, so the clip's
    // setting is what must be found here.
    d.Switch("the scissor test (GL_SCISSOR_TEST)", glIsEnabled(GL_SCISSOR_TEST), scissorOn);
    if (scissorOn) {
        GLint box[4] = { 0, 0, 0, 0 };
        glGetIntegerv(GL_SCISSOR_BOX, box);
        d.Box("the scissor box", box, scissorBox);
    }
    // From here on there is no "unknown" value to skip: the comparison holds even straight after
    // ForgetState, so other code has to restore these itself.
    d.Enum("the front face (GL_FRONT_FACE)", GetInteger(GL_FRONT_FACE), GL_CCW);
    d.Enum("the culled face (GL_CULL_FACE_MODE)", GetInteger(GL_CULL_FACE_MODE), GL_BACK);
    d.Enum("the blend equation (GL_BLEND_EQUATION_RGB)", GetInteger(GL_BLEND_EQUATION_RGB), GL_FUNC_ADD);
    d.Enum("the alpha blend equation (GL_BLEND_EQUATION_ALPHA)", GetInteger(GL_BLEND_EQUATION_ALPHA), GL_FUNC_ADD);
    GLboolean mask[4] = { GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE };
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    d.Switch("colour writes (GL_COLOR_WRITEMASK)", mask[0] && mask[1] && mask[2] && mask[3], 1);
    d.Number("the framebuffer (GL_FRAMEBUFFER_BINDING)", GetInteger(GL_FRAMEBUFFER_BINDING), 0);
    // The uniforms of the quad programs: their samplers (the flat program has none).
    const struct {
        const char* what;
        uint32_t program;
    } samplers[] = { { "the sampler unit of the textured-quad program (texture01)", quadProgram },
                     { "the sampler unit of the tinted-quad program (texture01)", tintProgram } };
    for (const auto& s : samplers) {
        // Uniform values belong to the program object, so they can be read without making it
        // current. A missing uniform has location -1 and counts as unit 0, which passes.
        const GLint location = glGetUniformLocation(s.program, "texture01");
        GLint unit = 0;
        if (location >= 0) glGetUniformiv(s.program, location, &unit);
        d.Number(s.what, unit, 0);
    }

    if (d.count == 0) return;
    fprintf(stderr,
            "GL state check: the state above changed behind the renderer: a GL call without InvalidateState() "
            "before it, or state the renderer sets once not put back (TarrowGLES2StateContract.h)\n");
    // Stopping here puts the offending call between the previous check and this flush, which
    // narrows the search.
    abort();
}
