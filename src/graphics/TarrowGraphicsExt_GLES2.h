#ifndef TARROW_GRAPHICS_TARROWGRAPHICSEXT_GLES2_H
#define TARROW_GRAPHICS_TARROWGRAPHICSEXT_GLES2_H

#include <stdint.h>
#include "core/TarrowArray.h"
#include "core/TarrowString.h"
#include "graphics/Tarrow3DVertexBuffer.h"
#include "graphics/TarrowGraphicsExt.h"
#include "graphics/TarrowMatrix4.h"

class CTarrowColor;
class CTarrowVector3;

// The OpenGL ES 2.0 renderer: EGL on an X window, six built-in programs, the
// viewport with the clip scissor, view and projection matrices, and presentation
// with eglSwapBuffers. Every drawing operation draws at once, one quad or line
// per call. Pixel forms convert to the relative forms, which draw.
//
// Each operation sets the GL state it needs (program, blending, depth off while
// drawing); between operations depth test and depth writes are on and the
// scissor follows `clip`. After a fill blending stays (ZERO, SRC_ALPHA) or
// (ZERO, SRC_COLOR); after a plain or stretched blit it stays as its flags chose;
// rotated and tinted blits, gradients and lines leave it off.
//
// Main thread only, with the EGL context current.
class CTarrowGraphicsExt_GLES2 : public ITarrowGraphicsExt {
public:
    // Info logs of one BuildProgram, taken before failed objects are deleted.
    struct SBuildLog {
        CTarrowString vertex;
        CTarrowString fragment;
        CTarrowString program;
    };

    CTarrowGraphicsExt_GLES2();
    ~CTarrowGraphicsExt_GLES2() override;   // leaves EGL and GL alone: Shutdown first

    // ITarrowGraphicsExt
    int Init(unsigned long window) override;   // 9 on an EGL failure, 2 on a shader failure
    int Shutdown() override;                   // 0 when there was no EGL display
    int Present() override;                    // eglSwapBuffers' result
    int SetViewport(int width, int height) override;
    int RestoreContext() override;             // rebuilds programs and the quad buffer

    // ITarrowGraphicsContext
    int GetRendererType() override { return 1; }
    int GetWidth() override { return viewportWidth; }
    int GetHeight() override { return viewportHeight; }

    int Clear(uint32_t color, CTarrowRect* rect) override;
    int ClearRelative(uint32_t color, const CTarrowFloatRect* rect) override;
    int Blit(int x, int y, CTarrowSurface* src, const CTarrowRect* srcRect, int flags) override;
    int BlitRelative(const float pos[2], CTarrowSurface* src, const CTarrowFloatRect* srcRect,
                     int flags) override;
    int StretchBlit(const CTarrowRect* dst, CTarrowSurface* src, const CTarrowRect* srcRect,
                    int flags) override;
    int StretchBlitRelative(const CTarrowFloatRect* dst, CTarrowSurface* src, const CTarrowFloatRect* srcRect,
                            int flags) override;
    // Scaled so that the larger side is `size` pixels; (x, y) is the unrotated
    // top-left corner, or the centre along TARROW_BLIT_CENTER_X / _Y.
    int BlitRotated(int x, int y, CTarrowSurface* src, float angle, int size, int flags) override;
    // `size` scales the source's pixel size.
    int BlitRotatedRelative(const float pos[2], CTarrowSurface* src, float angle, float size,
                            int flags) override;
    int BlitRasterOp(int x, int y, CTarrowSurface* src, const CTarrowRect* srcRect, int op,
                     int flags) override;   // 6
    int BlitRasterOpRelative(const float pos[2], CTarrowSurface* src, const CTarrowFloatRect* srcRect, int op,
                             int flags) override;   // 6
    int FillGradient(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, const CTarrowRect* rect) override;
    int FillGradientRelative(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                             const CTarrowFloatRect* rect) override;
    // Target x grey: a fade towards black.
    int FillGrey(const CTarrowRect* rect, int grey) override;
    int FillGreyRelative(const CTarrowFloatRect* rect, float grey) override;
    // Target x colour, channel by channel.
    int FillRGB(const CTarrowRect* rect, int r, int g, int b) override;
    int FillRGBRelative(const CTarrowFloatRect* rect, float r, float g, float b) override;
    // Source x grey, alpha included.
    int BlitTintedGrey(int x, int y, CTarrowSurface* src, const CTarrowRect* srcRect, int grey,
                       int flags) override;
    int BlitTintedGreyRelative(const float pos[2], CTarrowSurface* src, const CTarrowFloatRect* srcRect,
                               float grey, int flags) override;
    int BlitTinted(int x, int y, CTarrowSurface* src, const CTarrowRect* srcRect, int r, int g, int b,
                   int flags) override;
    int BlitTintedRelative(const float pos[2], CTarrowSurface* src, const CTarrowFloatRect* srcRect, float r,
                           float g, float b, int flags) override;
    int DrawLine(int x1, int y1, int x2, int y2, uint32_t color1, uint32_t color2) override;
    int DrawLineRelative(const float p1[2], const float p2[2], uint32_t color1, uint32_t color2) override;
    int StretchBlitTransformed(const CTarrowFloatRect* dst, const CTarrowMatrix4* transform,
                               CTarrowSurface* src, const CTarrowFloatRect* srcRect, int flags) override;
    int ToPixelX(float u) override;
    int ToPixelY(float v) override;
    float ToRelativeX(int x) override;
    float ToRelativeY(int y) override;
    // Clamps into the viewport (right below left is raised to left, bottom to
    // top). Null: the whole viewport, scissor off; otherwise the scissor is on.
    void SetClip(const CTarrowRect* rect) override;

    // Target x alpha.
    int FillRGBA(const CTarrowRect* rect, int r, int g, int b, int a);
    int FillRGBARelative(const CTarrowFloatRect* rect, float r, float g, float b, float a);
    // Source x (r, g, b, a), blended as premultiplied: (1, 1, 1, t) fades by t.
    int BlitTintedRGBA(int x, int y, CTarrowSurface* src, const CTarrowRect* srcRect, int r, int g, int b, int a,
                       int flags);
    int BlitTintedRGBARelative(const float pos[2], CTarrowSurface* src, const CTarrowFloatRect* srcRect, float r,
                               float g, float b, float a, int flags);

    // Particles from a sprite sheet of x by y frames. SetupParticles selects the
    // particle program; the caller binds the texture and sets blending.
    void SetupParticles(int xFrames, int yFrames);
    void DrawParticle(const CTarrowVector3& position, const CTarrowColor& color, float size, int frame);

    // Matrices of the 3D module.
    void SetProjectionMatrix(const CTarrowMatrix4& matrix);
    void SetCameraMatrix(const CTarrowMatrix4& matrix);   // stored inverted (rigid)
    const CTarrowMatrix4& GetViewMatrix() const { return viewMatrix; }
    const CTarrowMatrix4& GetProjectionMatrix() const { return projectionMatrix; }

    // Built-in programs for the 3D module (uniforms "transMatrix", "projMatrix",
    // "lightDirection", "materialColor"; attributes "position", "normal", "uv").
    uint32_t GetLitTexturedMeshProgram() const { return litTexturedProgram; }
    uint32_t GetLitMeshProgram() const { return litProgram; }
    uint32_t GetParticleProgram() const { return particleProgram; }

    // Channel 0..3: red, green, blue, alpha depth read at Init.
    int GetColorBits(int channel) const;
    // 1 when GL_APPLE_texture_max_level was found at Init.
    int HasTextureMaxLevel() const { return textureMaxLevel; }

    // Compiles and links a program from 8-bit sources in the current context.
    // 1, or 2 when a shader does not compile or the program does not link; on
    // failure nothing is kept and all three names are 0. `log`, when given,
    // receives the info logs (a stage that was not reached stays empty).
    static int BuildProgram(const char* vertexSource, const char* fragmentSource, uint32_t* vertexShader,
                            uint32_t* fragmentShader, uint32_t* program, SBuildLog* log = nullptr);
    // The info log into `out`; 1 when linked (compiled), 2 otherwise.
    static int GetProgramLog(uint32_t program, CTarrowString& out);
    static int GetShaderLog(uint32_t shader, CTarrowString& out);

private:
    int CreatePrograms();
    void ReleasePrograms();
    int BuildBuiltIn(const char* vertexSource, const char* fragmentSource, uint32_t* program);
    void SetSamplerUnit0(uint32_t program);
    void SetGLState();
    int CreateQuadBuffer();

    void SetBlendForFlags(int flags);
    void BeginDraw(uint32_t program);
    void EndDraw();
    void RestoreScissor();
    // Left (top) edge in device units of a quad of that device width (height)
    // centred in the viewport on whole pixels.
    float CentredX(float deviceWidth);
    float CentredY(float deviceHeight);
    // Corners and texture coordinates of a quad at device (x, y) of device size W x H,
    // centred and mirrored by the flags; the source form sizes it by the source's pixels.
    void PlaceQuad(float x, float y, float W, float H, const CTarrowFloatRect& s, int flags, float corners[8],
                   float uv[8]);
    void PlaceSourceQuad(const float pos[2], CTarrowSurface* src, const CTarrowFloatRect* srcRect, int flags,
                         float corners[8], float uv[8]);
    // Textured quad through the quad buffer; corners in device units, top-left first.
    void DrawTexturedQuad(uint32_t texture, const float corners[8], const float uv[8], int flags);
    void DrawFlatQuad(const CTarrowFloatRect* rect, const float colors[16]);
    int FillMultiply(const CTarrowFloatRect* rect, float r, float g, float b, float a, int byColor);
    static int IsDrawableSource(CTarrowSurface* src);
    const CTarrowFloatRect* ToRelativeRect(const CTarrowRect* in, CTarrowFloatRect* out);
    static const CTarrowFloatRect* ToSourceRect(CTarrowSurface* src, const CTarrowRect* in,
                                                CTarrowFloatRect* out);

    unsigned long nativeWindow;
    void* eglDisplay;
    void* eglSurface;
    void* eglContext;
    void* eglConfig;
    int redBits, greenBits, blueBits, alphaBits;
    int eglMajor, eglMinor;
    int viewportWidth, viewportHeight;
    int textureMaxLevel;
    CTarrowMatrix4 viewMatrix;
    CTarrowMatrix4 projectionMatrix;
    CTarrow3DVertexBuffer quadBuffer;   // 4 vertices x, y, z, u, v; rewritten by every textured quad
    CTarrowArray<uint32_t> shaderIds;    // everything CreatePrograms made
    CTarrowArray<uint32_t> programIds;
    uint32_t particleProgram;
    uint32_t litTexturedProgram;
    uint32_t litProgram;
    uint32_t quadProgram;
    int quadPosition, quadUV;
    uint32_t flatProgram;
    int flatPosition, flatColor;
    uint32_t tintProgram;
    int tintPosition, tintUV, tintColor;
    int scissorOn;   // 1 while SetClip with a rectangle holds the scissor
};

#endif
