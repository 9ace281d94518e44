#ifndef TARROW_GRAPHICS_TARROWGLES2SHADERS_H
#define TARROW_GRAPHICS_TARROWGLES2SHADERS_H

// GLSL ES sources of the renderer's built-in programs.
//
// Matrices (CTarrowMatrix4: column vectors, stored row by row, projections
// included) are uploaded as stored, so GLSL holds their transpose and the
// shaders apply them with the vector on the left: vec4(p, 1.0) * matrix.
namespace TarrowGLES2Shaders {
extern const char* const litMeshVertex;       // 1: lit mesh
extern const char* const texturedFragment;    // 2: texture * diffuse
extern const char* const colorFragment;       // 3: diffuse
extern const char* const particleVertex;      // 4: particles
extern const char* const quadVertex;          // 5: textured quad
extern const char* const quadFragment;        // 6: texture
extern const char* const flatVertex;          // 7: flat colour
extern const char* const tintedVertex;        // 8: tinted quad
}

#endif
