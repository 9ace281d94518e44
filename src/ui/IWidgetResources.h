#ifndef TARROW_UI_IWIDGETRESOURCES_H
#define TARROW_UI_IWIDGETRESOURCES_H

#include "core/ITarrowResourceReader.h"

class CTarrowString;
class CTarrowRect;
class CTarrowSurface;
class CTarrowBitmapFont;
class CTarrowShaderProgram;
class ITarrowSoundSource;

// What the toolkit asks of the platform's resource manager: surfaces, fonts,
// sounds and shader programs shared by name with reference counts, and raw
// files (ReadFile, from the resource reader). The platform client's resource
// manager implements it; widgets keep the pointer given to their Create.
//
// Get* raise the count of what they return (the caller owns one reference);
// Release* give 1 for null, 0 for an object the manager does not hold (the
// caller still owns it), else drop one reference and return 1.
class IWidgetResources : public ITarrowResourceReader {
public:
    virtual ~IWidgetResources() {}

    // A loaded or newly loaded surface; a sub-image name also stores its rectangle.
    virtual CTarrowSurface* GetSurface(const CTarrowString& name, CTarrowRect* subRect) = 0;
    virtual int AddRefSurface(CTarrowSurface* surface) = 0;
    virtual int ReleaseSurface(CTarrowSurface* surface) = 0;

    // "default" is the font built into the program.
    virtual CTarrowBitmapFont* GetFont(const CTarrowString& name) = 0;
    virtual int AddRefFont(CTarrowBitmapFont* font) = 0;
    virtual int ReleaseFont(CTarrowBitmapFont* font) = 0;

    virtual ITarrowSoundSource* GetSound(const CTarrowString& name) = 0;
    virtual int ReleaseSound(ITarrowSoundSource* sound) = 0;

    // A program registered under the name, or null.
    virtual CTarrowShaderProgram* GetShader(const CTarrowString& name) = 0;
    // Registers with a count of 1 and takes ownership; when the name has an
    // entry already, nothing is registered and the caller keeps the program.
    virtual void AddShader(const CTarrowString& name, CTarrowShaderProgram* program) = 0;
    virtual int ReleaseShader(CTarrowShaderProgram* program) = 0;
};

#endif
