#ifndef TARROW_UI_SINEASING_H
#define TARROW_UI_SINEASING_H

#include "ui/IEasing.h"

// The slide area's fling curve: a quintic ease-out, 1 - (1 - t)^5.
class CSinEasing : public IEasing {
public:
    float Ease(float t) override;
    IEasing* Clone() override { return new CSinEasing(); }
};

#endif
