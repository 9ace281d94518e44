// One frame of a screen of 200 widgets at 800 x 480 on the OpenGL ES 2.0
// renderer: 74 images and 60 zoom buttons (64 x 64 textures, four in turn),
// 60 text labels of 16 glyphs in the built-in font, a framed image, in four
// panels. Side by side: the widget tree routing one pointer event and drawing
// (DrawRoot), and the floor, the same quads and glyphs drawn straight through
// the renderer with no tree. Then pointer routing alone for that tree, per event.
//
// Runs on DISPLAY, or on the test harness's private Xvfb when there is none.
// LP_NUM_THREADS=0 keeps llvmpipe on the calling thread, so the CPU column
// holds the whole frame.

#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include <GLES2/gl2.h>

#include "app/TarrowApplication.h"
#include "core/TarrowString.h"
#include "graphics/TarrowBitmapFont.h"
#include "graphics/TarrowGraphicsExt_GLES2.h"
#include "graphics/TarrowSurface.h"
#include "support/TestWidgetHost.h"
#include "support/TestWidgetResources.h"
#include "ui/FrameWidget.h"
#include "ui/ImageWidget.h"
#include "ui/TextWidget.h"
#include "ui/ZoomButton.h"
#include "TarrowBenchWindow.h"

namespace {

const int kWidth = 800, kHeight = 480, kSize = 64, kTextures = 4;
const uint32_t kTextColour = 0xFFF0E0C0;

class BenchApplication : public ITarrowApplication {
public:
    void OnFrame() override {}
};

// What the floor draws: a quad of a surface, or a line of text.
struct FloorOp {
    CTarrowSurface* surface;   // null: text
    CTarrowRect dst;
    CTarrowRect src;
    CTarrowString text;
};

struct Scene {
    bench::GLWindow window;
    CTarrowGraphicsExt_GLES2 gl;
    BenchApplication* app = nullptr;
    TestWidgetHost host;
    TestWidgetResources* res = nullptr;
    CTarrowSurface* textures[kTextures] = {};
    CTarrowBitmapFont* font = nullptr;
    CWidget root;
    CFrameWidget* frame = nullptr;
    std::vector<FloorOp> floor;
    std::vector<CTarrowRect> hitPoints;
    int widgets = 0;
    bool ready = false;

    CTarrowSurface* Texture(int t, int w, int h, int alphaCorners)
    {
        CTarrowSurface* s = new CTarrowSurface();
        CTarrowSurfaceDesc d = { w, h, 0, TARROW_FORMAT_RGBA8888, 0 };
        s->Create(nullptr, &d);
        for (int y = 0; y < h; y++)
            for (int i = 0; i < w; i++) {
                uint8_t* p = s->pixels + y * s->desc.pitch + i * 4;
                int a = (i + y) * 2 > 255 ? 255 : (i + y) * 2;
                if (alphaCorners) a = ((i < 4 || i >= w - 4) && (y < 4 || y >= h - 4)) ? 0 : 255;
                p[0] = (uint8_t)(a * (t * 60 + 40) / 255);
                p[1] = (uint8_t)(a * i * 4 / 255);
                p[2] = (uint8_t)(a * y * 4 / 255);
                p[3] = (uint8_t)a;
            }
        s->MakeTexture(GL_RGBA, GL_UNSIGNED_BYTE, 0);
        return s;
    }

    template <class T> T* Add(CWidget* parent, CTarrowRect r)
    {
        T* w = new T();
        w->Create(&host, res, &r);
        parent->AddChild(w);
        widgets++;
        return w;
    }

    void AddImage(CWidget* parent, CTarrowRect r, int t, int ox, int oy, bool button)
    {
        CImageWidget* w = button ? Add<CZoomButton>(parent, r) : Add<CImageWidget>(parent, r);
        w->SetSurface(textures[t]);
        floor.push_back({ textures[t], { ox + r.left, oy + r.top, ox + r.right, oy + r.bottom }, { 0, 0, kSize, kSize },
                          CTarrowString() });
        hitPoints.push_back({ ox + r.left + 5, oy + r.top + 5, 0, 0 });
    }

    Scene()
    {
        if (!window.Open(gl, kWidth, kHeight)) return;
        app = new BenchApplication();
        res = new TestWidgetResources(app);
        host.resources = res;
        for (int t = 0; t < kTextures; t++) textures[t] = res->Adopt("t" + std::to_string(t), Texture(t, kSize, kSize, 0));
        font = res->GetFont(CTarrowString("default"));
        if (!font) {
            fprintf(stderr, "no font\n");
            return;
        }
        CTarrowRect full = { 0, 0, kWidth, kHeight };
        root.Create(&host, res, &full);
        // Four panels of 400 x 240: per panel a row of labels and rows of images and buttons.
        int label = 0;
        for (int p = 0; p < 4; p++) {
            const int ox = (p % 2) * 400, oy = (p / 2) * 240;
            CWidget* panel = Add<CWidget>(&root, { ox, oy, ox + 400, oy + 240 });
            for (int i = 0; i < 15; i++) {
                const CTarrowRect r = { (i % 3) * 130 + 5, (i / 3) * 46 + 4, (i % 3) * 130 + 125, (i / 3) * 46 + 20 };
                CTextWidget* t = new CTextWidget();
                t->CreateWithFont(&host, res, &r, font);
                char text[32];
                snprintf(text, sizeof text, "Label %03d ABCDEF", label++);
                t->SetText(CTarrowString(text));
                t->SetColor(kTextColour);
                panel->AddChild(t);
                widgets++;
                floor.push_back({ nullptr, { ox + r.left + 3, oy + r.top, ox + r.right - 3, oy + r.bottom }, r,
                                  CTarrowString(text) });
            }
            for (int i = 0; i < 33; i++) {
                const int col = i % 11, row = i / 11;
                const CTarrowRect r = { col * 36, 22 + row * 72, col * 36 + kSize, 22 + row * 72 + kSize };
                AddImage(panel, r, i % kTextures, ox, oy, i % 2 == 1 && i < 31);
            }
        }
        // Two more images on the root, and the framed image over the middle.
        AddImage(&root, { 0, 416, 64, 480 }, 0, 0, 0, false);
        AddImage(&root, { 736, 416, 800, 480 }, 1, 0, 0, false);
        frame = Add<CFrameWidget>(&root, { 300, 140, 500, 340 });
        CTarrowSurface* border = res->Adopt("border", Texture(2, 48, 48, 0));
        border->SetTileSize(16, 16);
        frame->SetSurface(textures[3]);
        frame->SetBorder(border);
        res->ReleaseSurface(border);
        CTarrowSurface* mask = res->Adopt("mask", Texture(0, 48, 48, 1));
        frame->SetMask(mask);
        res->ReleaseSurface(mask);
        root.Update(0.016f);   // builds the frame's program
        if (!frame->GetProgram() || !frame->GetProgram()->IsCompiled()) {
            fprintf(stderr, "frame program not built\n");
            return;
        }
        widgets++;   // the root
        ready = true;
    }

    ~Scene()
    {
        root.Release();
        if (res) {
            for (int t = 0; t < kTextures; t++) res->ReleaseSurface(textures[t]);
            if (font) res->ReleaseFont(font);
            delete res;
        }
        window.Close(gl);
        delete app;
    }
};

Scene& GetScene()
{
    static Scene* scene = new Scene();
    return *scene;
}

// The scene, or null (the benchmark skipped) when it could not be set up.
Scene* ReadyScene(benchmark::State& state)
{
    Scene& s = GetScene();
    if (s.ready) return &s;
    state.SkipWithError("no scene");
    return nullptr;
}

void BeginFrame(Scene& s)
{
    s.gl.SetClip(nullptr);
    s.gl.Clear(0xFF000000, nullptr);
}

// Runs body(scene, point) once per iteration, the tree's hit points in turn.
template <class F> void EachPoint(benchmark::State& state, F body)
{
    Scene* scene = ReadyScene(state);
    if (!scene) return;
    size_t n = 0;
    for (auto _ : state) body(*scene, scene->hitPoints[n++ % scene->hitPoints.size()]);
}

// The widget tree: one pointer event routed, then the whole screen drawn.
void BM_WidgetTreeFrame(benchmark::State& state)
{
    EachPoint(state, [](Scene& s, const CTarrowRect& p) {
        s.root.RoutePointerMove(0, p.left, p.top);
        BeginFrame(s);
        s.root.DrawRoot(&s.gl);
        glFinish();
    });
    state.counters["widgets"] = GetScene().widgets;
}

// The floor: the same quads, text and frame straight through the renderer.
void BM_DirectFloorFrame(benchmark::State& state)
{
    EachPoint(state, [](Scene& s, const CTarrowRect&) {
        BeginFrame(s);
        for (const FloorOp& op : s.floor) {
            if (op.surface) s.gl.StretchBlit(&op.dst, op.surface, &op.src, TARROW_BLIT_PREMULTIPLIED);
            else s.font->DrawText(op.dst, &s.gl, op.text, kTextColour, TARROW_BLIT_PREMULTIPLIED);
        }
        s.frame->OnDraw(&s.gl, s.frame->GetRect());
        glFinish();
    });
}

// Routing alone: moves over the images and buttons of the tree.
void BM_RoutePointerMove(benchmark::State& state)
{
    EachPoint(state, [](Scene& s, const CTarrowRect& p) { s.root.RoutePointerMove(0, p.left, p.top); });
    state.SetItemsProcessed((int64_t)state.iterations());
}

// A press and a release on each widget in turn (buttons take and drop the capture).
void BM_RoutePointerPressRelease(benchmark::State& state)
{
    EachPoint(state, [](Scene& s, const CTarrowRect& p) {
        s.root.RoutePointerDown(0, p.left, p.top);
        s.root.RoutePointerUp(0, p.left, p.top);
    });
    state.SetItemsProcessed(2 * (int64_t)state.iterations());
}

}

BENCHMARK(BM_WidgetTreeFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectFloorFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoutePointerMove)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_RoutePointerPressRelease)->Unit(benchmark::kNanosecond);

BENCHMARK_MAIN();
