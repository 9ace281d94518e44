#ifndef TARROW_GRAPHICS_TARROWSHADERPROGRAM_H
#define TARROW_GRAPHICS_TARROWSHADERPROGRAM_H

#include <stdint.h>
#include "core/TarrowMap.h"
#include "core/TarrowString.h"

class ITarrowSurfaceOwner;

// One GL program built on demand from a vertex and a fragment source, with
// attribute and uniform locations cached by name. Shared by name through the
// resource manager; after a context loss ResetHandles makes the next user
// build it again. Owners call Release before deleting it.
//
// Main thread only, with the renderer's context current.
class CTarrowShaderProgram {
public:
    ITarrowSurfaceOwner* application;
    CTarrowString vertexSource;
    CTarrowString fragmentSource;
    uint32_t vertexShader;     // GL names, 0 when not built
    uint32_t fragmentShader;
    uint32_t program;
    CTarrowMap<CTarrowString, int> uniformLocations;
    CTarrowMap<CTarrowString, int> attributeLocations;
    // Info logs of the last Build, kept because a failed stage is deleted.
    CTarrowString vertexLog;
    CTarrowString fragmentLog;
    CTarrowString programLog;

    CTarrowShaderProgram();

    int Init(ITarrowSurfaceOwner* owner);   // 1; the names become 0
    void SetVertexSource(const CTarrowString& source) { vertexSource = source; }
    void SetFragmentSource(const CTarrowString& source) { fragmentSource = source; }

    // Empties the location caches, compiles and links. True when both shaders
    // compiled and the program linked; on failure all three names are 0.
    bool Build();
    bool IsCompiled() const { return vertexShader != 0 && fragmentShader != 0 && program != 0; }
    uint32_t GetProgram() const { return program; }

    // Cached after the first query; an unknown name gives -1 every time, uncached.
    int GetAttribLocation(const CTarrowString& name);
    int GetUniformLocation(const CTarrowString& name);

    // "VERTEX SHADER:\n" log, "\nFRAGMENT SHADER:\n" log (when the vertex shader
    // compiled), "\nPROGRAM:\n" log (when both compiled), from the last Build. 1.
    int GetInfoLog(CTarrowString& out);

    // Deletes the GL objects and empties the caches; the names keep their values.
    void Release();
    // After a context loss: the names become 0, nothing is deleted.
    void ResetHandles();

private:
    int Lookup(CTarrowMap<CTarrowString, int>& cache, const CTarrowString& name, int uniform);
};

#endif
