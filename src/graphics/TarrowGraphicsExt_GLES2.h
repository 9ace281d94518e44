#ifndef TARROW_GRAPHICS_TARROWGRAPHICSEXT_GLES2_H
#define TARROW_GRAPHICS_TARROWGRAPHICSEXT_GLES2_H

#include <stdint.h>
#include "core/TarrowArray.h"
#include "core/TarrowString.h"
#include "graphics/Tarrow3DVertexBuffer.h"
#include "graphics/TarrowGLES2StateContract.h"
#include "graphics/TarrowGraphicsExt.h"
#include "graphics/TarrowMatrix4.h"

class CTarrowColor;
class CTarrowVector3;

// The OpenGL ES 2.0 renderer: EGL on an X window, six built-in programs, the
// viewport with the clip scissor, view and projection matrices, and presentation
// with eglSwapBuffers. Pixel forms convert to the relative forms, which draw.
//
// Textured blits (plain, stretched, rotated) are queued and drawn together, one
// draw call per run of blits that share a texture and blending, in the order
// they were made; every other operation, Present, SetClip and InvalidateState
// draw the queue first. The renderer remembers the GL state it set (program,
// blending, depth, texture, buffers, vertex arrays) and only sets what changes.
//
// Anything else that issues GL calls in this context calls InvalidateState (or
// InvalidateCurrentState) first and puts back the state the renderer sets once:
// TarrowGLES2StateContract.h says what the renderer owns, what each operation
// leaves behind, and how the test runs check it at every flush.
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

    // Shared GL state
    // Draws the queued blits, leaves the context as between operations and
    // forgets the state the renderer set, so that its next operation sets all of
    // it again (TarrowGLES2StateContract.h). Call before any GL call of your own
    // in this context: drawing, texture and buffer uploads, reading pixels.
    void InvalidateState();
    // InvalidateState of the renderer whose context was made current last
    // (by Init); nothing when there is none.
    static void InvalidateCurrentState();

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

    // Blending as the operations use it.
    enum EBlend { BLEND_OFF, BLEND_MULTIPLY, BLEND_PREMULTIPLIED, BLEND_FILL_ALPHA, BLEND_FILL_COLOR };
    static int BlendForFlags(int flags);
    // GL's source and destination factors of a blending other than BLEND_OFF.
    static void BlendFactors(int blend, uint32_t* source, uint32_t* destination);

    // Cached GL state: each setter issues its GL call only when the value
    // changes or is unknown (after ForgetState).
    void ForgetState();
    void SetBlend(int blend);
    void SetDepthForDrawing(int drawing);   // 1: test and writes off; 0: both on
    void UseProgram(uint32_t program);
    void BindTexture(uint32_t texture);     // on unit 0
    void BindArrayBuffer(uint32_t buffer);
    void BindElementBuffer(uint32_t buffer);
    void EnableAttributes(uint32_t mask);   // bits of attribute locations
    void SetClientPointer(int location, int size, int stride, const float* data);
    void BeginDraw(uint32_t program, int blend, uint32_t attributes);
    static uint32_t AttributeBit(int location);

    // The queue of textured quads.
    int CreateBatchBuffers();
    void ReleaseBatchBuffers();
    void QueueQuad(uint32_t texture, const float corners[8], const float uv[8], int blend, int leaveBlend);
    void Flush();
    void RestoreScissor();
    // The state check (TarrowGLES2StateContract.h): aborts, naming the state,
    // when GL differs from the cache or from the state set once. Runs only
    // while this renderer's context is current and its queue exists. Defined
    // in TarrowGraphicsExt_GLES2Check.cpp, which only test programs link.
    void CheckState();
    // &CheckState once TarrowGraphicsExt_GLES2Check.cpp is linked (its
    // `checkLinked` sets it as the program starts); null in the program.
    static void (CTarrowGraphicsExt_GLES2::*testCheck)();
    static const int checkLinked;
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
    void DrawFlatQuad(const CTarrowFloatRect* rect, const float colors[16], int blend);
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
    int scissorBox[4];   // the box RestoreScissor set, in GL's coordinates

    // Queued quads: x, y, u, v per corner, top left, bottom left, bottom right,
    // top right; each run draws `quads` of them with one texture and blending.
    enum { BATCH_QUADS = 256, MAX_ATTRIBUTES = 32 };
    struct SRun {
        uint32_t texture;
        int blend;
        int first;
        int quads;
    };
    float batch[BATCH_QUADS * 16];
    SRun runs[BATCH_QUADS];
    int batchQuads;
    int runCount;
    uint32_t batchBuffer;   // GL buffers of the queue: vertices, and two triangles per quad
    uint32_t indexBuffer;

    // What the renderer last set; ~0 (or -1) where unknown.
    struct SState {
        uint32_t program;
        uint32_t texture;
        uint32_t arrayBuffer;
        uint32_t elementBuffer;
        uint32_t attributes;        // enabled arrays among `attributesKnown`
        uint32_t attributesKnown;
        uint32_t batchPointers;     // arrays pointing into batchBuffer
        int blend;                  // EBlend of the enabled blending, BLEND_OFF, or -1
        int blendFunction;          // EBlend whose factors are set, or -1
        int depthForDrawing;        // 1, 0, or -1
        int unitZero;               // 1 when the active texture unit is known to be 0
        int culling;                // 1 when culling is known to be on
    };
    SState state;
    int leaveBlend;   // the blending the last operation leaves (contract)
    int dirty;        // 1 when GL state was set since the last InvalidateState
    void (CTarrowGraphicsExt_GLES2::*stateCheck)();   // testCheck at Init: run at every Flush
};

#endif
