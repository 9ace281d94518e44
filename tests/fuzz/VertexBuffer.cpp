// Vertex-buffer files: any input is loaded or refused; what loads saves and loads
// back to the same bytes.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

#include "graphics/Tarrow3DVertexBuffer.h"
#include "scene3d/Tarrow3DDevice.h"

#include "core/TarrowFile.h"

// Loads the input as a vertex buffer and, if that works, saves it, loads the saved bytes into a
// second buffer and saves that one too. A failed reload, another length or a differing byte
// aborts, while a refused load or first save is no failure. The loaded buffer is then morphed with
// itself and converted to fixed point, with neither result checked.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size == 0 || size > (1u << 20)) return 0;
    std::vector<uint8_t> input(bytes, bytes + size);
    CTarrowFile in;
    in.OpenMemory(input.data(), (int)size, 1);
    CTarrow3DDevice device;
    device.flags = TARROW_3D_FIXED_POINT;
    CTarrow3DVertexBuffer buffer;
    if (buffer.Load(&device, &in) == 1) {
        std::vector<uint8_t> first(buffer.byteSize + 2048);
        CTarrowFile out;
        out.OpenMemory(first.data(), (int)first.size(), 3);
        if (buffer.Save(&out) == 1) {
            int written = out.Tell();
            CTarrowFile back;
            back.OpenMemory(first.data(), written, 1);
            CTarrow3DVertexBuffer copy;
            if (copy.Load(&device, &back) != 1) abort();
            // The same room as the first save had, so lack of space cannot excuse a failing second
            // save.
            std::vector<uint8_t> second(first.size());
            CTarrowFile out2;
            out2.OpenMemory(second.data(), (int)second.size(), 3);
            if (copy.Save(&out2) != 1 || out2.Tell() != written ||
                memcmp(first.data(), second.data(), written) != 0)
                abort();
            copy.Release();
        }
        // Both calls below start with lockFlags at 0, whatever the earlier calls left there.
        buffer.lockFlags = 0;
        buffer.Morph(&buffer, &buffer, 0.5f);
        buffer.lockFlags = 0;
        buffer.ConvertToFixedPoint();
    }
    buffer.Release();
    return 0;
}
