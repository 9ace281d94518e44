/*
 * Turns two source strings into a linked GL program and answers location queries by name. Both
 * sources must be set before Build, and Build must succeed before a lookup means anything.
 * Locations belong to one linked program, which is why Build and Release both empty the caches.
 */
#include "graphics/TarrowShaderProgram.h"

#include <GLES2/gl2.h>

#include "graphics/TarrowGraphicsExt_GLES2.h"

namespace {

// The units cut to 8 bits, zero-terminated; the caller deletes it.
char* ToText(const CTarrowString& s)
{
    char* text = new char[s.GetLength() + 1];
    text[0] = 0;
    if (!s.IsEmpty()) s.ToChars(text);
    return text;
}

bool Compiled(uint32_t shader)
{
    // Shader name 0 is no object, and querying it would raise a GL error.
    if (shader == 0) return false;
    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    return status == GL_TRUE;
}

}

CTarrowShaderProgram::CTarrowShaderProgram()
    : application(nullptr), vertexShader(0), fragmentShader(0), program(0)
{
}

int CTarrowShaderProgram::Init(ITarrowSurfaceOwner* owner)
{
    application = owner;
    vertexShader = 0;
    fragmentShader = 0;
    program = 0;
    return TARROW_OK;
}

bool CTarrowShaderProgram::Build()
{
    uniformLocations.RemoveAll();
    attributeLocations.RemoveAll();
    char* vs = ToText(vertexSource);
    char* fs = ToText(fragmentSource);
    CTarrowGraphicsExt_GLES2::SBuildLog log;
    CTarrowGraphicsExt_GLES2::BuildProgram(vs, fs, &vertexShader, &fragmentShader, &program, &log);
    delete[] vs;
    delete[] fs;
    // Copied before the status checks, so that GetInfoLog can also explain a failed build.
    vertexLog = log.vertex;
    fragmentLog = log.fragment;
    programLog = log.program;
    if (!Compiled(vertexShader) || !Compiled(fragmentShader) || program == 0) return false;
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    return linked == GL_TRUE;
}

// Serves both location kinds; the caller must pair the cache with the matching uniform flag, or
// attribute and uniform locations would mix.
int CTarrowShaderProgram::Lookup(CTarrowMap<CTarrowString, int>& cache, const CTarrowString& name, int uniform)
{
    const int at = cache.Find(name);
    if (at >= 0) return cache.items[at].value;
    char* text = ToText(name);
    const int location = uniform ? glGetUniformLocation(program, text) : glGetAttribLocation(program, text);
    delete[] text;
    if (location >= 0) cache.Insert(name, location);
    return location;
}

int CTarrowShaderProgram::GetAttribLocation(const CTarrowString& name)
{
    return Lookup(attributeLocations, name, 0);
}

int CTarrowShaderProgram::GetUniformLocation(const CTarrowString& name)
{
    return Lookup(uniformLocations, name, 1);
}

int CTarrowShaderProgram::GetInfoLog(CTarrowString& out)
{
    out = CTarrowString("VERTEX SHADER:\n");
    out.Append(vertexLog);
    out.Append(CTarrowString("\nFRAGMENT SHADER:\n"));
    out.Append(fragmentLog);   // empty unless the vertex shader compiled
    out.Append(CTarrowString("\nPROGRAM:\n"));
    out.Append(programLog);    // empty unless both shaders compiled
    return TARROW_OK;
}

void CTarrowShaderProgram::Release()
{
    // GL ignores the name 0 in these calls, so a program that was not built can be released too.
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
    glDeleteProgram(program);
    uniformLocations.RemoveAll();
    attributeLocations.RemoveAll();
}

// Deleting here could hit unrelated objects that reuse the same numbers in the new context. With
// zero names IsCompiled turns false; the caches stay filled until the next Build.
void CTarrowShaderProgram::ResetHandles()
{
    vertexShader = 0;
    fragmentShader = 0;
    program = 0;
}
