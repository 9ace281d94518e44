#ifndef TARROW_GAME_BGVORL_H
#define TARROW_GAME_BGVORL_H

#include "core/TarrowVector2.h"

class CGameView;
class CTarrowString;
class CTarrowSurface;

// A background sparkle that rises by a third of its height per second and
// sways sideways; above the limit it starts again at the reset height.
// Positions are pixels (top-left). Call Unload before deleting it.
class CBGVorl {
public:
    CBGVorl();
    virtual ~CBGVorl() {}

    // Keeps the view, takes the image (0 when there is none), a random phase; 1.
    virtual int Init(CGameView* view, const CTarrowString& image, float resetY, float limitY);
    virtual void Unload();
    virtual void SetPosition(const CTarrowVector2& p) { position = p; }
    virtual void SetPosition(float x, float y) { position.Set(x, y); }
    virtual const CTarrowVector2& GetPosition() const { return position; }
    virtual CTarrowVector2 GetSize() const { return CTarrowVector2(width, height); }
    virtual void Update(float dt);
    virtual void Draw();

    float GetSway() const { return sway; }
    float GetPhase() const { return phase; }

private:
    CGameView* view;          // not owned
    CTarrowSurface* surface;  // held from the resource manager
    CTarrowVector2 position;
    float width;
    float height;
    float phase;              // radians
    float sway;               // pixels
    float resetY;
    float limitY;
};

#endif
