#ifndef TARROW_GAME_UIELEMENT_H
#define TARROW_GAME_UIELEMENT_H

#include "core/TarrowVector2.h"
#include "graphics/TarrowRect.h"

class CGameView;
class CTarrowString;
class CTarrowSurface;

/*
 * An image sprite of the game, with an optional grid of frames (columns x
 * rows, frame 0 at the top left), placed at a relative position of the play
 * area and centred on it. The surface is held from the resource manager;
 * call Unload before deleting the element.
 */
class CUIElement {
public:
    CUIElement();
    virtual ~CUIElement() {}

    // Keeps the view; 1 when the image was set, else 0.
    virtual int Load(CGameView* view, const CTarrowString& image, int columns, int rows);
    // Releases the surface.
    virtual void Unload();

    // Keeps the relative position and places the element for its size.
    virtual void SetPosition(const CTarrowVector2& position);
    virtual void SetPosition(float x, float y);
    virtual const CTarrowVector2& GetPosition() const { return position; }
    virtual const CTarrowVector2& GetScreenPosition() const { return screen; }
    // The frame size over the play area's base.
    virtual CTarrowVector2 GetRelativeSize() const;
    virtual const CTarrowVector2& GetSize() const { return size; }

    // Index in 0 .. frame count - 1 with a surface; anything else is ignored.
    virtual void SetFrame(int index);
    virtual int GetFrame() const { return frame; }
    // Takes the image from the resource manager; 0 (keeping the old image)
    // when there is none. A grid splits it into frames of equal size.
    virtual int SetImage(const CTarrowString& image, int columns, int rows);
    virtual CTarrowSurface* GetSurface() const { return surface; }
    // Releases the surface and forgets it (the element then draws nothing).
    virtual void ReleaseImage();

    virtual void SetVisible(int on) { visible = on; }
    virtual int IsVisible() const { return visible; }
    // Opaque elements are drawn without alpha blending.
    virtual void SetOpaque(int on) { opaque = on; }
    virtual int IsOpaque() const { return opaque; }

    // Edges included; 0 without a surface or when invisible. Pixels.
    virtual int HitTestRect(const CTarrowVector2& point) const;
    virtual int HitTestRect(float x, float y) const;
    // Strictly inside the radius (pixels) around the centre.
    virtual int HitTestCircle(const CTarrowVector2& point, float radius) const;
    virtual int HitTestCircle(float x, float y, float radius) const;

    // The current frame at the screen position, when visible.
    virtual void Draw();

protected:
    void Place();

    CGameView* view;          // not owned
    CTarrowVector2 screen;    // top-left corner, pixels
    CTarrowVector2 position;  // relative
    CTarrowVector2 size;      // of one frame, pixels
    CTarrowSurface* surface;  // held from the resource manager
    CTarrowRect frameRect;
    int frameCount;
    int columns;
    int rows;
    int frame;
    int visible;
    int opaque;
};

#endif
