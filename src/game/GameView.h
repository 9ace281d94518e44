#ifndef TARROW_GAME_GAMEVIEW_H
#define TARROW_GAME_GAMEVIEW_H

#include "core/TarrowVector2.h"

class ITarrowApplication;
class ITarrowGraphicsContext;
class IWidgetResources;

/*
 * The 4:3 (landscape) or 3:4 (portrait) area the game places its sprites and
 * texts in: it fills the target's shorter side and is centred. Relative
 * positions have (0, 0) at its centre, one unit is half the shorter side, y
 * points down; an element is centred on its position.
 */
class CPlayArea {
public:
    CPlayArea() : base(0), width(0), height(0), offsetX(0), offsetY(0) {}

    // From the drawing target's size in pixels.
    void Update(int targetWidth, int targetHeight);
    // The top-left corner in pixels of an element of that pixel size centred on the relative position.
    CTarrowVector2 ToScreen(const CTarrowVector2& relative, const CTarrowVector2& size) const;

    int base;      // the shorter side
    int width;
    int height;
    int offsetX;   // of the area's top-left corner on the target
    int offsetY;
};

// What the game's sprites, texts and particles draw with: images and fonts
// by name, the drawing target, random numbers and the play area. Owned by the
// game screen; the elements keep a pointer to it.
class CGameView {
public:
    CGameView() : application(nullptr), resources(nullptr), target(nullptr) {}

    // min up to, not including, max; from the application when there is one.
    float RandomFloat(float min, float max);
    // min .. max inclusive.
    int RandomInt(int min, int max);

    ITarrowApplication* application;   // not owned
    IWidgetResources* resources;       // not owned
    ITarrowGraphicsContext* target;    // not owned
    CPlayArea area;
};

#endif
