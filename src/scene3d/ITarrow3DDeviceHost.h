#ifndef TARROW_SCENE3D_ITARROW3DDEVICEHOST_H
#define TARROW_SCENE3D_ITARROW3DDEVICEHOST_H

class CTarrowGraphicsExt_GLES2;
class CTarrowString;
class CTarrowSurface;

// What the 3D device and the scene reader need of the application that owns
// the device: its OpenGL ES 2.0 renderer, texture loading and the resource
// folder. The application (or a small adapter over it) implements it; the
// module stands on graphics alone.
class ITarrow3DDeviceHost {
public:
    // The renderer that draws; null when there is none.
    virtual CTarrowGraphicsExt_GLES2* GetGraphicsExt3D() = 0;
    // Loads an image file into the surface as a power-of-two texture in the
    // application's pixel format. 1 when loaded.
    virtual int LoadTexture(CTarrowSurface* surface, const CTarrowString& path) = 0;
    // The path of a file in the resource folder.
    virtual void GetResourcePath(CTarrowString& out, const CTarrowString& name) = 0;

protected:
    ~ITarrow3DDeviceHost() {}
};

#endif
