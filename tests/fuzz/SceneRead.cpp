// Scene files: any input is read or refused with a code, and what reads in full
// saves and reads back to the same bytes.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

#include "core/TarrowFile.h"
#include "scene3d/Tarrow3DDevice.h"
#include "scene3d/Tarrow3DScene.h"

namespace {

// A scene holding fixed-point vertex buffers is refused with 4 (empty result).
// Vertex records of the older versions store no vertices, so a few bytes can
// save as megabytes: a save that runs out of room (3) is tried again in twice
// the room, up to a bound past which the round trip is left out (empty result).
std::vector<uint8_t> Save(CTarrow3DScene& scene, size_t room)
{
    for (; room <= (size_t(1) << 28); room *= 2) {
        std::vector<uint8_t> out(room);
        CTarrowFile file;
        file.OpenMemory(out.data(), (int)out.size(), TARROW_FILE_WRITE);
        int result = scene.Save(&file);
        if (result == TARROW_ERR_FORMAT) return std::vector<uint8_t>();
        if (result == TARROW_ERR_EMPTY) continue;   // a write failed: out of room
        if (result != TARROW_OK) abort();
        out.resize(file.Tell());
        return out;
    }
    return std::vector<uint8_t>();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size == 0 || size > (1u << 16)) return 0;
    std::vector<uint8_t> input(bytes, bytes + size);
    CTarrow3DDevice device;
    CTarrow3DScene scene;
    scene.SetDevice(&device);
    if (scene.LoadFromMemory(input.data(), (int)size, nullptr) == TARROW_OK) {
        // Names need not be unique in the tree, so the first save may link
        // differently; from the second on the bytes stay the same.
        std::vector<uint8_t> first = Save(scene, 4 * size + 4096);
        std::vector<uint8_t> second, third;
        for (int round = 0; round < 2 && !first.empty(); round++) {
            CTarrow3DScene again;
            again.SetDevice(&device);
            const std::vector<uint8_t>& from = round == 0 ? first : second;
            if (again.LoadFromMemory(from.data(), (int)from.size(), nullptr) != TARROW_OK) abort();
            (round == 0 ? second : third) = Save(again, from.size() + 4096);
            again.Clear();
        }
        if (second != third) abort();
        scene.Update(0.4f);
        scene.Render();
        scene.Update(5.0f);
    }
    scene.Clear();
    return 0;
}
