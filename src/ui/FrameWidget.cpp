/*
 * Draws a picture, a border and a mask together as a mesh of nine cells with a small shader
 * program. OnUpdate obtains and builds the program through PrepareShader, and OnDraw only uses
 * what is ready, otherwise falling back to the image widget or drawing nothing. BuildMesh computes
 * the vertices afresh for each draw, while the index table is constant. The program may be shared
 * between widgets, so its variable locations live at file scope and DropProgram decides whether it
 * may be deleted.
 */
#include "ui/FrameWidget.h"

#include <math.h>

#include <GLES2/gl2.h>

#include "app/TarrowApplication.h"
#include "graphics/TarrowGraphicsExt_GLES2.h"
#include "graphics/TarrowShaderProgram.h"
#include "graphics/TarrowSurface.h"
#include "ui/IWidgetHost.h"
#include "ui/IWidgetResources.h"
#include "ui/WidgetShares.h"

WIDGET_DEFINE_TYPE(CFrameWidget, CImageWidget, "frame")

const char* const CFrameWidget::kShaderName = "framewidget_shader";

// Positions arrive in clip space, so no matrix is needed. The one uv attribute carries two
// coordinate pairs: xy for the picture, zw for the border and mask.
const char* const CFrameWidget::kVertexSource =
    "attribute vec2 position;\n"
    "attribute vec4 uv;\n"
    "varying mediump vec4 texCoord;\n"
    "void main() {\n"
    "    texCoord = uv;\n"
    "    gl_Position = vec4(position, 0.0, 1.0);\n"
    "}\n";

// Premultiplied output: the mask's alpha scales the colour too, so the
// masked-out corners add nothing under ONE, ONE_MINUS_SRC_ALPHA blending.
const char* const CFrameWidget::kFragmentSource =
    "precision mediump float;\n"
    "uniform sampler2D texture01;\n"
    "uniform sampler2D texture02;\n"
    "uniform sampler2D texture03;\n"
    "varying mediump vec4 texCoord;\n"
    "void main() {\n"
    "    vec4 picture = texture2D(texture01, texCoord.xy);\n"
    "    vec4 border = texture2D(texture02, texCoord.zw);\n"
    "    float alpha = texture2D(texture03, texCoord.zw).a;\n"
    "    vec3 colour = border.rgb + picture.rgb * (1.0 - border.a);\n"
    "    gl_FragColor = vec4(colour * alpha, alpha);\n"
    "}\n";

// Vertices are numbered row * 4 + column. A cell whose top left vertex is v uses v, v + 4, v + 5
// and v + 5, v + 1, v, so the first cell is 0, 4, 5, 5, 1, 0. The element type must match the
// GL_UNSIGNED_BYTE passed in OnDraw.
const unsigned char CFrameWidget::kIndices[54] = {
    0, 4, 5, 5, 1, 0,   1, 5, 6, 6, 2, 1,    2, 6, 7, 7, 3, 2,
    4, 8, 9, 9, 5, 4,   5, 9, 10, 10, 6, 5,  6, 10, 11, 11, 7, 6,
    8, 12, 13, 13, 9, 8, 9, 13, 14, 14, 10, 9, 10, 14, 15, 15, 11, 10,
};

namespace {

// Locations in the shared program, refreshed whenever a widget builds it.
struct SFrameLocations {
    // -1 is what OpenGL reports for a name it does not find.
    int position = -1;
    int uv = -1;
    int texture[3] = { -1, -1, -1 };
};
SFrameLocations locations;

}

CFrameWidget::CFrameWidget() : mask(nullptr), border(nullptr), program(nullptr) {}

int CFrameWidget::Create(IWidgetHost* app, IWidgetResources* res, const CTarrowRect* r)
{
    if (!app || !res) return 0;
    const int result = CImageWidget::Create(app, res, r);
    if (result != TARROW_OK) {
        WriteError(result);
        return result;
    }
    // The pointers are overwritten, not handed back, so a widget that still holds surfaces or a
    // program has to go through Release first.
    border = mask = nullptr;
    SetTransparent(0);
    program = nullptr;
    return TARROW_OK;
}

void CFrameWidget::DropProgram()
{
    CTarrowShaderProgram* p = program;
    // The member is cleared first, so the widget no longer refers to the program whichever way it
    // goes. A nonzero result from ReleaseShader means the manager dealt with it; otherwise this
    // widget is the owner and deletes it.
    program = nullptr;
    if (!p) return;
    if (resources && resources->ReleaseShader(p) != 0) return;
    p->Release();
    delete p;
}

void CFrameWidget::Release()
{
    // These three steps pass objects back through resources, so they come before the base class is
    // released.
    DropProgram();
    CWidgetShares::FreeSurface(resources, &mask);
    CWidgetShares::FreeSurface(resources, &border);
    CImageWidget::Release();
}

void CFrameWidget::SetMask(CTarrowSurface* s) { CWidgetShares::SetSurface(resources, &mask, s); }
void CFrameWidget::SetBorder(CTarrowSurface* s) { CWidgetShares::SetSurface(resources, &border, s); }

void CFrameWidget::SetSurface(CTarrowSurface* s)
{
    if (s != surface) CImageWidget::SetSurface(s);
}

void CFrameWidget::PrepareShader()
{
    if (!resources) return;
    // After a failed build the pointer is null again, so the next update repeats the lookup and
    // the build. Until one succeeds, OnDraw shows the plain image.
    if (!program) {
        const CTarrowString name(kShaderName);
        program = resources->GetShader(name);
        if (!program) {
            program = new CTarrowShaderProgram();
            program->Init(application ? application->GetEngineApplication() : nullptr);
            program->SetVertexSource(CTarrowString(kVertexSource));
            program->SetFragmentSource(CTarrowString(kFragmentSource));
            // When the name is taken, the program stays this widget's own.
            resources->AddShader(name, program);
        }
    }
    // Another frame may have built the shared program already; the locations were stored at that
    // time.
    if (program->IsCompiled()) return;
    if (program->Build()) {
        locations.position = program->GetAttribLocation(CTarrowString("position"));
        locations.uv = program->GetAttribLocation(CTarrowString("uv"));
        locations.texture[0] = program->GetUniformLocation(CTarrowString("texture01"));
        locations.texture[1] = program->GetUniformLocation(CTarrowString("texture02"));
        locations.texture[2] = program->GetUniformLocation(CTarrowString("texture03"));
        return;
    }
    CTarrowString log;
    program->GetInfoLog(log);
    // A program the manager holds is only handed back: other frames may hold it
    // too, and each drops its own reference when its build fails.
    DropProgram();
}

int CFrameWidget::OnUpdate(float dt)
{
    // Done before the base update, so that the program is ready by the time of the next draw.
    PrepareShader();
    return CImageWidget::OnUpdate(dt);
}

void CFrameWidget::BuildMesh(const CTarrowRect& s, int W, int H, int pw, int ph, int tw, int th, int bw, int bh,
                             float positions[32], float uvs[64])
{
    const int sw = s.right - s.left, sh = s.bottom - s.top;
    // The frame's thickness in screen pixels is converted to whole picture pixels, so the
    // picture's inner lines fall where the border's do. On a 200 wide frame with 20 wide tiles and
    // a 400 wide picture, ix is 40 and us is 0, 0.1, 0.9, 1. An empty rectangle gives 0 instead of
    // dividing by zero; the other divisors must be positive, which OnDraw checks.
    const float ix = sw ? (float)lroundf((float)tw / (float)sw * (float)pw) : 0.0f;
    const float iy = sh ? (float)lroundf((float)th / (float)sh * (float)ph) : 0.0f;
    const float xs[4] = { (float)s.left, (float)(s.left + tw), (float)(s.right - tw), (float)s.right };
    const float ys[4] = { (float)s.top, (float)(s.top + th), (float)(s.bottom - th), (float)s.bottom };
    const float us[4] = { 0.0f, ix / (float)pw, ((float)pw - ix) / (float)pw, 1.0f };
    const float vs[4] = { 0.0f, iy / (float)ph, ((float)ph - iy) / (float)ph, 1.0f };
    // The border and mask use their own tile fraction: tiles of 20 in a border 80 wide give 0,
    // 0.25, 0.75, 1.
    const float ss[4] = { 0.0f, (float)tw / (float)bw, 1.0f - (float)tw / (float)bw, 1.0f };
    const float ts[4] = { 0.0f, (float)th / (float)bh, 1.0f - (float)th / (float)bh, 1.0f };
    for (int row = 0; row < 4; row++) {
        for (int col = 0; col < 4; col++) {
            const int k = row * 4 + col;
            // Maps 0 to the target width onto -1 to 1, so x 200 on an 800 wide target is -0.5. The
            // y axis is flipped, because screen rows count downwards and clip space upwards.
            positions[2 * k] = 2.0f * xs[col] / (float)W - 1.0f;
            positions[2 * k + 1] = 1.0f - 2.0f * ys[row] / (float)H;
            uvs[4 * k] = us[col];
            uvs[4 * k + 1] = vs[row];
            uvs[4 * k + 2] = ss[col];
            uvs[4 * k + 3] = ts[row];
        }
    }
}

int CFrameWidget::OnDraw(ITarrowGraphicsContext* gc, const CTarrowRect* screen)
{
    // The pointers are tested before their textures are read, so the order of these conditions
    // matters.
    if (!program || !surface || !border || !mask || gc->GetRendererType() != 1 || !surface->texture ||
        !border->texture || !mask->texture)
        return CImageWidget::OnDraw(gc, screen);
    if (!program->IsCompiled()) return TARROW_OK;
    const int W = gc->GetWidth(), H = gc->GetHeight();
    const int pw = surface->GetWidth(), ph = surface->GetHeight();
    const int bw = border->GetWidth(), bh = border->GetHeight();
    // Each of these sizes is a divisor in BuildMesh.
    if (W <= 0 || H <= 0 || pw <= 0 || ph <= 0 || bw <= 0 || bh <= 0) return TARROW_OK;
    float positions[32], uvs[64];
    BuildMesh(*screen, W, H, pw, ph, border->tileWidth, border->tileHeight, bw, bh, positions, uvs);

    CTarrowGraphicsExt_GLES2::InvalidateCurrentState();
    glUseProgram(program->GetProgram());
    // With no buffer bound, OpenGL takes the pointers below as addresses in client memory. With
    // one bound it would read them as offsets into that buffer.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    // The order has to match texture01, texture02 and texture03: entry i is bound to unit i, and
    // sampler i is told to read that unit.
    CTarrowSurface* textures[3] = { surface, border, mask };
    for (int i = 0; i < 3; i++) {
        glActiveTexture(GL_TEXTURE0 + i);
        glBindTexture(GL_TEXTURE_2D, textures[i]->texture);
        glUniform1i(locations.texture[i], i);
    }
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnableVertexAttribArray((GLuint)locations.position);
    glEnableVertexAttribArray((GLuint)locations.uv);
    glVertexAttribPointer((GLuint)locations.position, 2, GL_FLOAT, GL_FALSE, 0, positions);
    glVertexAttribPointer((GLuint)locations.uv, 4, GL_FLOAT, GL_FALSE, 0, uvs);
    // Reads the local arrays positions and uvs during the call, so it has to happen before they go
    // out of scope.
    glDrawElements(GL_TRIANGLES, 54, GL_UNSIGNED_BYTE, kIndices);
    glDisableVertexAttribArray((GLuint)locations.position);
    glDisableVertexAttribArray((GLuint)locations.uv);
    glDisable(GL_BLEND);
    for (int i = 0; i < 3; i++) {
        glActiveTexture(GL_TEXTURE0 + i);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    // Depth testing and depth writes are switched on outright; the values from before the draw are
    // not saved.
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glUseProgram(0);
    return TARROW_OK;
}

void CFrameWidget::CopyFrom(CWidget* source)
{
    CImageWidget::CopyFrom(source);
    if (!source || source == this || !source->IsKindOf(GetClassType())) return;
    CFrameWidget* other = (CFrameWidget*)source;
    // The setters are used instead of plain assignment so that the surfaces go through
    // CWidgetShares like any others. The program is not copied; PrepareShader fetches it on an
    // update.
    SetMask(other->mask);
    SetBorder(other->border);
}

CTarrowString CFrameWidget::FormatKey()
{
    CTarrowString key;
    // Surfaces are identified by address, not by content, so a key means something only while
    // those surfaces exist.
    key.Format(L"frame:%d:%d:%d:%d:%d", (int)(intptr_t)surface, (int)(intptr_t)border, (int)(intptr_t)mask,
               GetWidth(), GetHeight());
    return key;
}
