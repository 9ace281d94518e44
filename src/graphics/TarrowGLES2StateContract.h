#ifndef TARROW_GRAPHICS_TARROWGLES2STATECONTRACT_H
#define TARROW_GRAPHICS_TARROWGLES2STATECONTRACT_H

/*
===============================================================================

    The GL state contract between CTarrowGraphicsExt_GLES2 (the renderer) and
    every other GL user of its context: fonts, the frame widget's shader, the
    3D device, particles, texture and buffer uploads, texture and buffer
    deletion, pixel reads, tests.

    The cached state: the renderer remembers what it set and sets only what
    changes, so a change behind its back goes unnoticed:
      - the current program;
      - the active texture unit and the GL_TEXTURE_2D binding of unit 0;
      - the GL_ARRAY_BUFFER and GL_ELEMENT_ARRAY_BUFFER bindings;
      - the enabled vertex arrays at the locations of its programs, and the
        pointers of the arrays that read its blit queue's buffer;
      - GL_BLEND and the blend function;
      - GL_DEPTH_TEST and the depth write mask;
      - GL_CULL_FACE.

    The fixed state: what the renderer sets only in Init, RestoreContext,
    SetViewport and SetClip (or never), and relies on staying so:
      - the viewport: (0, 0, width, height) of the last SetViewport;
      - the scissor: test on with the clip's box while SetClip holds a
        rectangle, off otherwise (a Clear with a rectangle puts it back so);
      - front faces GL_CCW and culled faces GL_BACK (Init, RestoreContext);
      - GL's defaults it never sets: blend equation GL_FUNC_ADD, every colour
        channel written, framebuffer 0;
      - the uniforms of its textured-quad and tinted-quad programs: their
        samplers read unit 0 (the flat-colour program has no uniform).
    Init also sets pack and unpack alignment 1; nothing of the renderer
    relies on them afterwards (uploads set their own and put it back).

    InvalidateState (InvalidateCurrentState: the same on the renderer whose
    context Init made current last; nothing before Init or after Shutdown):
      1. draws the queued blits;
      2. when a renderer operation set state since the last InvalidateState,
         puts the state between operations: depth test and depth writes on,
         unit 0 active with no texture bound, no array or element buffer
         bound, none of the renderer's vertex arrays enabled, blending as
         the last operation left it (below); culling is on once a drawing
         operation ran;
      3. forgets the cached state: its next operation sets all of it again.
    It leaves the fixed state alone.

    Blending that each kind of operation leaves behind (the last one in call
    order; a queued blit counts when it is queued):
      fills (FillGrey, FillRGBA and their relative forms)   on, (ZERO, SRC_ALPHA)
      FillRGB, FillRGBRelative                              on, (ZERO, SRC_COLOR)
      Blit, StretchBlit, StretchBlitTransformed and the     TARROW_BLIT_HALF: on, (DST_COLOR, ZERO);
        relative forms                                      else TARROW_BLIT_PREMULTIPLIED:
                                                            on, (ONE, ONE_MINUS_SRC_ALPHA); else off
      rotated blits, tinted blits, gradients, lines         off
      Clear, SetClip, SetViewport, Present                  unchanged
    SetupParticles and DrawParticle work as a GL user of their own: they
    leave the particle program current, the quad buffer bound with its
    arrays on, and blending as their caller set it.

    A GL user must:
      - call InvalidateState (or InvalidateCurrentState) before its first GL
        call after any renderer operation: drawing, state changes, texture
        or buffer uploads, deleting a texture or buffer the renderer may have
        bound or queued, reading pixels. Calling it more often costs little;
      - put the fixed state back as it found it before the renderer's next
        operation (or change it through SetViewport and SetClip).
    It may leave the cached state as it likes (programs, textures on any
    unit, buffers, vertex arrays, blending, depth, culling).

    A GL user may assume after InvalidateState: every earlier renderer
    operation is in GL's command stream; the fixed state holds; the cached
    state is as between operations (step 2) where no GL user changed it
    since the renderer's last operation. A GL user that follows another one
    finds what that one left, so each sets everything it relies on.

    The check, in test programs only: the module tests and tribrawl-checked
    (the program the whole-program tests run) link
    TarrowGraphicsExt_GLES2Check.cpp (the library tarrow_graphics_statecheck);
    the shipped program has no check. There every flush of a renderer
    initialised after the program started (each drawing operation, Clear,
    SetClip, SetViewport, Present, InvalidateState) first compares, while the
    renderer's context is current, what GL reports with what the renderer's
    cache knows and with the fixed state; on a difference it names each
    differing state on standard error and aborts. The first check says
    "GL state check on" on standard error (once per process). Without the
    check a flush costs one test of a pointer.

===============================================================================
*/

#endif
