/*
 * GLSL text that the renderer compiles and links into six programs. Each vertex stage hands
 * diffuse, texCoord or both to a fragment stage, which outputs the colour, the texel or their
 * product. A varying read by a fragment stage must have the same name and type in every vertex
 * stage linked with it. The renderer finds attributes and uniforms by their spelling, so a name
 * changed here has to change in its lookups too.
 */
#include "graphics/TarrowGLES2Shaders.h"

namespace TarrowGLES2Shaders {

// The normal takes only the 3 x 3 part of transMatrix, so moving a mesh leaves its lighting alone.
// It is not normalised again: a matrix that scales by 2 turns a dot product of 0.4 into 0.8.
// lightDirection has to point towards the light for facing surfaces to come out positive.
const char* const litMeshVertex =
    "attribute mediump vec3 position;\n"
    "attribute mediump vec3 normal;\n"
    "attribute mediump vec2 uv;\n"
    "uniform mediump mat4 transMatrix;\n"
    "uniform mediump mat4 projMatrix;\n"
    "uniform mediump vec3 lightDirection;\n"
    "uniform mediump vec4 materialColor;\n"
    "varying mediump vec4 diffuse;\n"
    "varying mediump vec2 texCoord;\n"
    "void main() {\n"
    "    vec4 transVertex = vec4(position, 1.0) * transMatrix;\n"
    "    gl_Position = transVertex * projMatrix;\n"
    "    vec3 transNormal;\n"
    "    transNormal.x = normal.x * transMatrix[0][0] + normal.y * transMatrix[0][1] + normal.z * transMatrix[0][2];\n"
    "    transNormal.y = normal.x * transMatrix[1][0] + normal.y * transMatrix[1][1] + normal.z * transMatrix[1][2];\n"
    "    transNormal.z = normal.x * transMatrix[2][0] + normal.y * transMatrix[2][1] + normal.z * transMatrix[2][2];\n"
    "    diffuse = materialColor * dot(transNormal, lightDirection);\n"
    "    texCoord = uv;\n"
    "}\n";

const char* const texturedFragment =
    "uniform mediump sampler2D texture01;\n"
    "varying mediump vec4 diffuse;\n"
    "varying mediump vec2 texCoord;\n"
    "void main() {\n"
    "    gl_FragColor = texture2D(texture01, texCoord) * diffuse;\n"
    "}\n";

const char* const colorFragment =
    "varying mediump vec4 diffuse;\n"
    "void main() {\n"
    "    gl_FragColor = diffuse;\n"
    "}\n";

// The corner is scaled before pos is added, so the quad grows around its centre: with size 2, a
// corner at x 0.5 lands 1.0 right of pos.
const char* const particleVertex =
    "attribute mediump vec3 position;\n"
    "attribute mediump vec2 uv;\n"
    "uniform mediump int frame;\n"
    "uniform mediump int x_frames;\n"
    "uniform mediump int y_frames;\n"
    "uniform mediump float size;\n"
    "uniform mediump vec4 color;\n"
    "uniform mediump vec3 pos;\n"
    "uniform mediump mat4 projectionMatrix;\n"
    "varying mediump vec4 diffuse;\n"
    "varying mediump vec2 texCoord;\n"
    "void main() {\n"
    "    vec4 transVertex = vec4(position * size + pos, 1.0);\n"
    "    gl_Position = transVertex * projectionMatrix;\n"
    "    diffuse = color;\n"
    "    int frame_y = frame / y_frames;\n"
    "    int frame_x = frame - frame_y * x_frames;\n"
    "    texCoord = uv + vec2(float(frame_x) * 0.25, float(frame_y) * 0.25);\n"
    "}\n";

// Applies no matrix: positions arrive as clip coordinates, -1..1 across the viewport with y
// upwards.
const char* const quadVertex =
    "attribute mediump vec3 position;\n"
    "attribute mediump vec2 uv;\n"
    "varying mediump vec2 texCoord;\n"
    "void main() {\n"
    "    gl_Position = vec4(position, 1.0);\n"
    "    texCoord = uv;\n"
    "}\n";

const char* const quadFragment =
    "uniform mediump sampler2D texture01;\n"
    "varying mediump vec2 texCoord;\n"
    "void main() {\n"
    "    gl_FragColor = texture2D(texture01, texCoord);\n"
    "}\n";

// The colour is a vertex attribute, so GL interpolates it between corners that differ.
const char* const flatVertex =
    "attribute mediump vec3 position;\n"
    "attribute mediump vec4 color;\n"
    "varying mediump vec4 diffuse;\n"
    "void main() {\n"
    "    gl_Position = vec4(position, 1.0);\n"
    "    diffuse = color;\n"
    "}\n";

// Takes two position components and fixes depth at 0.0, so the vertex data carries no z.
const char* const tintedVertex =
    "attribute mediump vec2 position;\n"
    "attribute mediump vec2 uv;\n"
    "attribute mediump vec4 color;\n"
    "varying mediump vec4 diffuse;\n"
    "varying mediump vec2 texCoord;\n"
    "void main() {\n"
    "    gl_Position = vec4(position, 0.0, 1.0);\n"
    "    diffuse = color;\n"
    "    texCoord = uv;\n"
    "}\n";

}
