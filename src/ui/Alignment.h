#ifndef TARROW_UI_ALIGNMENT_H
#define TARROW_UI_ALIGNMENT_H

#include "ui/Layout.h"

// Anchors every child to an edge, the centre, or the whole width or height of
// the layout, inside borders (centring ignores them). Children keep their own
// size on an anchored axis. Transparent to hits.
class CAlignment : public CLayout {
public:
    enum {
        ALIGN_TOP = 0, ALIGN_CENTER_Y = 1, ALIGN_SCALED_Y = 2, ALIGN_BOTTOM = 3, ALIGN_VERTICAL = 3,
        ALIGN_LEFT = 0, ALIGN_CENTER_X = 4, ALIGN_SCALED_X = 8, ALIGN_RIGHT = 12, ALIGN_HORIZONTAL = 12
    };
    enum { BORDER_LEFT = 0, BORDER_TOP = 1, BORDER_RIGHT = 2, BORDER_BOTTOM = 3 };

    CAlignment();

    WIDGET_DECLARE_TYPE()
    int Create(IWidgetHost* application, IWidgetResources* resources, const CTarrowRect* rect) override;
    CWidget* NewInstance() override { return new CAlignment(); }
    void CopyFrom(CWidget* source) override;
    void DoLayout() override;

    // Vertical value (bits 0-1) plus horizontal value (bits 2-3).
    int GetAlignment() const { return alignment; }
    void SetAlignment(int flags);
    // side: BORDER_LEFT .. BORDER_BOTTOM; 0 for any other index.
    int GetBorder(int side) const { return side >= 0 && side < 4 ? borders[side] : 0; }
    void SetBorder(int side, int value);

protected:
    int alignment;
    int borders[4];
};

#endif
