#ifndef TARROW_UI_FRAMEWIDGET_H
#define TARROW_UI_FRAMEWIDGET_H

#include "core/TarrowString.h"
#include "ui/ImageWidget.h"

class CTarrowShaderProgram;

// An image widget that shows its picture inside a nine-patch border (corner
// tiles unscaled: the border's tile size is the frame's thickness) with the
// alpha of a mask of the same layout, combined in one OpenGL ES 2.0 pass by the
// program "framewidget_shader", which all frame widgets share through the
// resource manager. Without a picture, border, mask or program, or on a
// target that is not the OpenGL ES renderer, it draws as an image widget.
class CFrameWidget : public CImageWidget {
public:
    CFrameWidget();

    WIDGET_DECLARE_TYPE()
    virtual CTarrowSurface* GetMask() { return mask; }
    virtual void SetMask(CTarrowSurface* s);
    virtual CTarrowSurface* GetBorder() { return border; }
    virtual void SetBorder(CTarrowSurface* s);
    // Gets or builds the shared program; runs every update.
    virtual void PrepareShader();
    virtual void Reserved() {}

    // 0 without an application or a resource manager.
    int Create(IWidgetHost* application, IWidgetResources* resources, const CTarrowRect* rect) override;
    void Release() override;
    CWidget* NewInstance() override { return new CFrameWidget(); }
    int OnDraw(ITarrowGraphicsContext* gc, const CTarrowRect* screen) override;
    int OnUpdate(float dt) override;
    void CopyFrom(CWidget* source) override;
    void SetSurface(CTarrowSurface* s) override;

    CTarrowShaderProgram* GetProgram() const { return program; }
    // "frame:<picture>:<border>:<mask>:<width>:<height>".
    CTarrowString FormatKey();

    static const char* const kShaderName;
    static const char* const kVertexSource;
    static const char* const kFragmentSource;

    // The 16 vertices of a frame on a W x H target: clip-space x, y, then
    // picture u, v and border/mask s, t; and the 54 indices of its nine cells.
    static void BuildMesh(const CTarrowRect& screen, int targetWidth, int targetHeight, int pictureWidth,
                          int pictureHeight, int tileWidth, int tileHeight, int borderWidth, int borderHeight,
                          float positions[32], float uvs[64]);
    static const unsigned char kIndices[54];

protected:
    // Hands the program back; deletes it when the manager does not hold it.
    void DropProgram();

    CTarrowSurface* mask;
    CTarrowSurface* border;
    CTarrowShaderProgram* program;
};

#endif
