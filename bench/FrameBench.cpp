// One software-composited 800 x 480 UI frame, drawn by the engine's surface
// and by pixman: clear, 200 premultiplied 64 x 64 sprite blits (four sprites
// in turn) and 500 glyphs of the built-in font (ten labels of 50); then the
// glyphs alone (software glyph drawing) and the sprites alone. Paired: each
// prints ratio = engine / peer.
//
// Both sides touch the same pixels with the same operations: the peer clears
// with pixman_fill, composites each sprite OVER the frame, and draws each
// glyph as a solid colour OVER the frame through the glyph's cell of an A8
// image of the font page's coverage, which is what the engine's software text
// path does. The bytes differ by rounding: the engine scales by 256 where
// pixman divides by 255 (colour bytes by at most 4 where sprites and glyphs
// overlap: max_colour_difference), and it leaves the frame's alpha bytes as
// they were.
#include <benchmark/benchmark.h>

#include <stdint.h>
#include <string.h>
#include <vector>

#include <pixman.h>

#include "TarrowBenchPair.h"
#include "app/TarrowApplication.h"
#include "graphics/TarrowBitmapFont.h"
#include "graphics/TarrowSurface.h"

namespace {

const int kWidth = 800, kHeight = 480;
const uint32_t kText = 0xFFE0E0E0u;

struct Surface : CTarrowSurface {
    ~Surface() { Release(); }
};

// The owner of the font's page: no window, only a palette.
class Owner : public ITarrowApplication {
public:
    Owner() { SetPalette(nullptr); }
    void OnFrame() override {}
};

using bench::Hash;

// A round premultiplied sprite: opaque inside, a soft edge, clear corners.
void MakeSprite(CTarrowSurface& s, int k)
{
    CTarrowSurfaceDesc d = { 64, 64, 0, TARROW_FORMAT_RGBA8888, 0 };
    s.Create(nullptr, &d);
    for (int y = 0; y < 64; y++) {
        for (int x = 0; x < 64; x++) {
            const int dx = x - 32, dy = y - 32, r2 = dx * dx + dy * dy;
            const uint32_t a = r2 < 26 * 26 ? 255 : (r2 < 32 * 32 ? (uint32_t)(255 * (1024 - r2) / (1024 - 676)) : 0);
            uint8_t* p = s.pixels + (size_t)y * s.desc.pitch + (size_t)x * 4;
            p[0] = (uint8_t)(((Hash((uint32_t)k) & 0xFF) | 0x40) * a / 255);
            p[1] = (uint8_t)((uint32_t)(x * 4) * a / 255);
            p[2] = (uint8_t)((uint32_t)(y * 4) * a / 255);
            p[3] = (uint8_t)a;
        }
    }
}

struct Frame {
    Owner owner;
    CTarrowBitmapFont font;
    Surface mine, theirs;
    Surface sprites[4];
    pixman_image_t* frame = nullptr;
    pixman_image_t* sprite[4] = {};
    pixman_image_t* solid = nullptr;
    std::vector<pixman_image_t*> pageMasks;
    std::vector<uint8_t*> coverage;
    int positions[200][2];
    CTarrowString labels[10];
    bool ok = false;

    Frame()
    {
        // Without a GL context the font's glyph buffer is not made (result 2);
        // the software path draws from the page's coverage and does not use it.
        const int loaded = font.LoadDefault(&owner);
        if ((loaded != TARROW_OK && loaded != TARROW_ERR_ARGUMENT) || font.pages.count == 0 || !font.FindGlyph('A')) {
            return;
        }
        CTarrowSurfaceDesc d = { kWidth, kHeight, 0, TARROW_FORMAT_RGBA8888, 0 };
        mine.Create(nullptr, &d);
        theirs.Create(nullptr, &d);
        frame = pixman_image_create_bits(PIXMAN_a8b8g8r8, kWidth, kHeight, (uint32_t*)theirs.pixels, theirs.desc.pitch);
        for (int k = 0; k < 4; k++) {
            MakeSprite(sprites[k], k);
            sprite[k] = pixman_image_create_bits(PIXMAN_a8b8g8r8, 64, 64, (uint32_t*)sprites[k].pixels,
                                                 sprites[k].desc.pitch);
        }
        const pixman_color_t text = { 0xE0E0, 0xE0E0, 0xE0E0, 0xFFFF };
        solid = pixman_image_create_solid_fill(&text);
        // The peer's glyph masks: each page's coverage (its alpha) as an A8 image.
        for (int i = 0; i < font.pages.count; i++) {
            CTarrowSurface* page = ((CTarrowBitmapFont::SPage*)font.pages.items[i])->surface;
            const int w = page->GetWidth(), h = page->GetHeight(), stride = (w + 3) & ~3;
            uint8_t* map = new uint8_t[(size_t)stride * h];
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++) map[(size_t)y * stride + x] = (uint8_t)page->GetPixel(x, y);
            coverage.push_back(map);
            pageMasks.push_back(pixman_image_create_bits(PIXMAN_a8, w, h, (uint32_t*)map, stride));
        }
        for (int i = 0; i < 200; i++) {
            positions[i][0] = (int)(Hash((uint32_t)i * 2) % (kWidth - 32)) - 16;
            positions[i][1] = (int)(Hash((uint32_t)i * 2 + 1) % (kHeight - 32)) - 16;
        }
        // Printable characters without spaces: every one a drawn glyph.
        for (int l = 0; l < 10; l++) {
            char text[51];
            for (int c = 0; c < 50; c++) text[c] = (char)(33 + (l * 50 + c) % 94);
            text[50] = 0;
            labels[l] = CTarrowString(text);
        }
        ok = true;
    }
    ~Frame()
    {
        for (pixman_image_t* m : pageMasks) pixman_image_unref(m);
        for (uint8_t* m : coverage) delete[] m;
        if (solid) pixman_image_unref(solid);
        for (pixman_image_t* s : sprite)
            if (s) pixman_image_unref(s);
        if (frame) pixman_image_unref(frame);
        font.Release();
    }

    void EngineText()
    {
        for (int l = 0; l < 10; l++) {
            const CTarrowRect r = { 20, 20 + 44 * l, kWidth, kHeight };
            font.DrawText(r, &mine, labels[l], kText, TARROW_BLIT_PREMULTIPLIED);
        }
    }
    void PeerText()
    {
        for (int l = 0; l < 10; l++) {
            int pen = 20;
            const int top = 20 + 44 * l;
            const int n = labels[l].GetLength();
            for (int i = 0; i < n; i++) {
                const CTarrowBitmapFont::SGlyph* g = font.FindGlyph(labels[l][i]);
                if (!g) continue;
                pixman_image_composite32(PIXMAN_OP_OVER, solid, pageMasks[(size_t)g->page], frame, 0, 0, g->x, g->y,
                                         pen + g->xoffset, top + g->yoffset, g->width, g->height);
                pen += g->xadvance;
            }
        }
    }
    void EngineSprites()
    {
        for (int i = 0; i < 200; i++)
            mine.Blit(positions[i][0], positions[i][1], &sprites[i & 3], nullptr, TARROW_BLIT_PREMULTIPLIED);
    }
    void PeerSprites()
    {
        for (int i = 0; i < 200; i++)
            pixman_image_composite32(PIXMAN_OP_OVER, sprite[i & 3], nullptr, frame, 0, 0, 0, 0, positions[i][0],
                                     positions[i][1], 64, 64);
    }
    void EngineFrame()
    {
        mine.Clear(0xFF283020u, nullptr);
        EngineSprites();
        EngineText();
    }
    void PeerFrame()
    {
        pixman_fill((uint32_t*)theirs.pixels, theirs.desc.pitch / 4, 32, 0, 0, kWidth, kHeight, 0xFF203028u);
        PeerSprites();
        PeerText();
    }
};

// Largest difference of a colour byte between the two frames.
int MaxColourDifference(const CTarrowSurface& a, const CTarrowSurface& b)
{
    int most = 0;
    for (int y = 0; y < kHeight; y++) {
        const uint8_t* p = a.pixels + (size_t)y * a.desc.pitch;
        const uint8_t* q = b.pixels + (size_t)y * b.desc.pitch;
        for (int i = 0; i < kWidth * 4; i++) {
            const int d = (i & 3) == 3 ? 0 : (p[i] > q[i] ? p[i] - q[i] : q[i] - p[i]);
            most = d > most ? d : most;
        }
    }
    return most;
}

void BM_SoftwareFrame(benchmark::State& state)
{
    Frame f;
    if (!f.ok) return state.SkipWithError("built-in font did not load");
    f.EngineFrame();
    f.PeerFrame();
    state.counters["max_colour_difference"] = MaxColourDifference(f.mine, f.theirs);
    bench::Pair(
        state,
        [&] {
            f.EngineFrame();
            benchmark::ClobberMemory();
        },
        [&] {
            f.PeerFrame();
            benchmark::ClobberMemory();
        });
}
BENCHMARK(BM_SoftwareFrame)->Unit(benchmark::kMicrosecond);

// One part of the frame onto a frame that keeps its contents: arg 0 the 500
// glyphs, 1 the 200 sprites.
void BM_SoftwarePart(benchmark::State& state)
{
    Frame f;
    if (!f.ok) return state.SkipWithError("built-in font did not load");
    f.EngineFrame();
    f.PeerFrame();
    const bool sprites = state.range(0) != 0;
    bench::Pair(
        state,
        [&] {
            if (sprites) f.EngineSprites(); else f.EngineText();
            benchmark::ClobberMemory();
        },
        [&] {
            if (sprites) f.PeerSprites(); else f.PeerText();
            benchmark::ClobberMemory();
        });
    if (!sprites) state.counters["engine_ns_per_glyph"] = state.counters["engine_ns"] / 500;
}
BENCHMARK(BM_SoftwarePart)->ArgName("sprites")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

TARROW_BENCH_MAIN()
