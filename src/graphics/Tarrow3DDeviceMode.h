#ifndef TARROW_GRAPHICS_TARROW3DDEVICEMODE_H
#define TARROW_GRAPHICS_TARROW3DDEVICEMODE_H

#include <stdint.h>

// Mode flag bits of a 3D device.
enum {
    TARROW_3D_FIXED_POINT = 0x4   // the device computes in 24.8 fixed point
};

// What a vertex buffer reads of the 3D device that owns it: its mode flags.
// The 3D module's device implements it; fonts and the renderer pass no owner.
class ITarrow3DDeviceMode {
public:
    virtual uint32_t GetFlags() const = 0;

protected:
    ~ITarrow3DDeviceMode() {}
};

#endif
