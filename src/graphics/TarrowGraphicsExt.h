#ifndef TARROW_GRAPHICS_TARROWGRAPHICSEXT_H
#define TARROW_GRAPHICS_TARROWGRAPHICSEXT_H

#include "graphics/TarrowGraphicsContext.h"

// A drawing target that owns a display. The application base holds one and drives it.
class ITarrowGraphicsExt : public ITarrowGraphicsContext {
public:
    virtual ~ITarrowGraphicsExt() {}

    // Brings the display up on the X window (an X Window id).
    virtual int Init(unsigned long window) = 0;
    // Releases everything Init made.
    virtual int Shutdown() = 0;
    // Shows the frame drawn since the last Present.
    virtual int Present() = 0;
    // The drawing size after a resize.
    virtual int SetViewport(int width, int height) { (void)width; (void)height; return TARROW_OK; }
    // Rebuilds the display's resources after they were lost.
    virtual int RestoreContext() { return TARROW_OK; }
};

#endif
