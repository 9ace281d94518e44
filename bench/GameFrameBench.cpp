// One frame of the game at 800 x 480 on the OpenGL ES 2.0 renderer, drawn from
// the game's built packs: the choose page (board, bars, timer bars under their
// clips, three choices, score) and the showdown's result with a burst of 20
// particles. Beside each, the floor: the same quads (recorded from one frame)
// and the same texts drawn straight through the renderer.
//
// Runs on DISPLAY, or on the test harness's private Xvfb when there is none.
// The packs are read from the build's resource folder (../src beside this program).

#include <benchmark/benchmark.h>

#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <GLES2/gl2.h>

#include "app/TarrowApplication.h"
#include "client/VorlSettings.h"
#include "game/GameState.h"
#include "game/GameSubStates.h"
#include "graphics/TarrowBitmapFont.h"
#include "graphics/TarrowGraphicsExt_GLES2.h"
#include "graphics/TarrowSurface.h"
#include "support/TestWidgetResources.h"
#include "TarrowBenchWindow.h"

namespace {

const int kWidth = 800, kHeight = 480;

class BenchApplication : public ITarrowApplication {
public:
    void OnFrame() override {}
};

// The renderer, recording each blit and clip change while `recording`.
class RecordingGL : public CTarrowGraphicsExt_GLES2 {
public:
    struct Op {
        CTarrowSurface* surface;   // null: a clip change
        int x, y;
        CTarrowRect src;
        int flags;
        CTarrowRect clip;
        bool noClip;
    };
    bool recording = false;
    std::vector<Op> ops;

    int Blit(int x, int y, CTarrowSurface* s, const CTarrowRect* r, int flags) override
    {
        if (recording) ops.push_back({ s, x, y, r ? *r : CTarrowRect{ 0, 0, s->GetWidth(), s->GetHeight() }, flags, {}, false });
        return CTarrowGraphicsExt_GLES2::Blit(x, y, s, r, flags);
    }
    void SetClip(const CTarrowRect* r) override
    {
        if (recording) ops.push_back({ nullptr, 0, 0, {}, 0, r ? *r : CTarrowRect{}, r == nullptr });
        CTarrowGraphicsExt_GLES2::SetClip(r);
    }
};

struct Text {
    CTarrowBitmapFont* font;
    CTarrowRect rect;
    CTarrowString text;
};

std::string PackFolder()
{
    char exe[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string path = n > 0 ? std::string(exe, (size_t)n) : std::string();
    return path.substr(0, path.rfind('/')) + "/../src/";
}

struct Scene {
    bench::GLWindow window;
    RecordingGL gl;
    BenchApplication* app = nullptr;
    TestWidgetResources* res = nullptr;
    CVorlSettings settings;
    CGameState game;       // kept on the choose page
    CGameState showdown;   // kept on the showdown's result
    std::vector<RecordingGL::Op> chooseOps, showdownOps;
    std::vector<Text> chooseTexts, showdownTexts;
    bool ready = false;

    // Activated, started, named, and 6.9 s into the first choose page.
    bool Start(CGameState& g)
    {
        g.sleepWhenIdle = 0;
        if (g.InitWith(&settings, nullptr, res, &gl) != 1 || g.Activate() != 1) {
            fprintf(stderr, "the game did not activate\n");
            return false;
        }
        g.OnGameStarted(0);
        g.playerNames[0]->SetText(CTarrowString("Player One"));
        g.playerNames[1]->SetText(CTarrowString("Player Two"));
        for (int i = 0; i < 140; i++) g.Update(0.05f);
        return g.GetFront() == g.choose;
    }

    static void AddText(std::vector<Text>& out, CUIText* t, CTarrowBitmapFont* font)
    {
        if (!t->IsVisible() || t->GetText().GetLength() == 0) return;
        const CTarrowVector2 p = t->GetScreenPosition(), s = t->GetSize();
        out.push_back({ font, { (int)p.x, (int)p.y, (int)(p.x + s.x), (int)(p.y + s.y) }, t->GetText() });
    }

    std::vector<RecordingGL::Op> Record(CGameState& g)
    {
        gl.ops.clear();
        gl.recording = true;
        g.Draw();
        gl.recording = false;
        // The floor keeps what it draws, whatever the pages switch to later.
        for (const RecordingGL::Op& op : gl.ops)
            if (op.surface) res->AddRefSurface(op.surface);
        return gl.ops;
    }

    Scene()
    {
        if (!window.Open(gl, kWidth, kHeight)) return;
        app = new BenchApplication();
        res = new TestWidgetResources(app);
        res->makeTextures = true;
        for (const char* pack : { "data1.tpk", "data3.tpk", "data4.tpk" }) {
            if (res->AddPack(PackFolder() + pack) != 1) {
                fprintf(stderr, "pack %s missing: build tarrow_packs\n", pack);
                return;
            }
        }
        CTarrowBitmapFont* mainFont = res->GetFont(CTarrowString("main.fnt"));
        CTarrowBitmapFont* points = res->GetFont(CTarrowString("points.fnt"));
        if (!Start(game) || !Start(showdown)) {
            res->ReleaseFont(mainFont);
            res->ReleaseFont(points);
            return;
        }
        chooseOps = Record(game);
        AddText(chooseTexts, game.choose->GetScore(), points);
        AddText(chooseTexts, game.playerNames[0], mainFont);
        AddText(chooseTexts, game.playerNames[1], mainFont);
        // Confirm paper, receive rock, and run into the result.
        CUIElement* b = showdown.choose->buttons[1];
        const int bx = (int)(b->GetScreenPosition().x + b->GetSize().x / 2);
        const int by = (int)(b->GetScreenPosition().y + b->GetSize().y / 2);
        for (int i = 0; i < 2; i++) {
            showdown.OnPointerDown(0, bx, by);
            showdown.OnPointerUp(0, bx, by);
        }
        const uint8_t packet[2] = { 1, 1 };
        showdown.OnGameData(packet, 2);
        for (int i = 0; i < 36; i++) showdown.Update(0.05f);
        if (showdown.GetFront() != showdown.showdown || showdown.emitters[0].GetParticleCount() < 20) {
            fprintf(stderr, "no showdown burst\n");
            return;
        }
        showdownOps = Record(showdown);
        AddText(showdownTexts, showdown.showdown->GetResult(), points);
        AddText(showdownTexts, showdown.showdown->GetScore(), points);
        AddText(showdownTexts, showdown.playerNames[0], mainFont);
        AddText(showdownTexts, showdown.playerNames[1], mainFont);
        res->ReleaseFont(mainFont);
        res->ReleaseFont(points);
        ready = true;
    }

    ~Scene()
    {
        game.Deactivate();
        showdown.Deactivate();
        settings.DeleteEntries();
        for (const auto* ops : { &chooseOps, &showdownOps })
            for (const RecordingGL::Op& op : *ops)
                if (op.surface) res->ReleaseSurface(op.surface);
        delete res;
        window.Close(gl);
        delete app;
    }
};

Scene* ReadyScene(benchmark::State& state)
{
    static Scene* scene = new Scene();
    if (scene->ready) return scene;
    state.SkipWithError("no scene");
    return nullptr;
}

void Floor(Scene& s, const std::vector<RecordingGL::Op>& ops, const std::vector<Text>& texts)
{
    s.gl.SetClip(nullptr);
    s.gl.Clear(0xFF000000u, nullptr);
    for (const RecordingGL::Op& op : ops) {
        if (op.surface)
            s.gl.CTarrowGraphicsExt_GLES2::Blit(op.x, op.y, op.surface, &op.src, op.flags);
        else
            s.gl.CTarrowGraphicsExt_GLES2::SetClip(op.noClip ? nullptr : &op.clip);
    }
    for (const Text& t : texts) t.font->DrawText(t.rect, &s.gl, t.text, 0xFFFFFFFFu, 0x80);
    glFinish();
}

// The choose page through the game screen's Draw.
void BM_GameChooseFrame(benchmark::State& state)
{
    Scene* s = ReadyScene(state);
    if (!s) return;
    for (auto _ : state) {
        s->game.Draw();
        glFinish();
    }
    state.counters["quads"] = (double)s->chooseOps.size();
}

void BM_FloorChooseFrame(benchmark::State& state)
{
    Scene* s = ReadyScene(state);
    if (!s) return;
    for (auto _ : state) Floor(*s, s->chooseOps, s->chooseTexts);
}

// The showdown's result with its 20 particles (the particles stand still here).
void BM_GameShowdownFrame(benchmark::State& state)
{
    Scene* s = ReadyScene(state);
    if (!s) return;
    for (auto _ : state) {
        s->showdown.Draw();
        glFinish();
    }
    state.counters["quads"] = (double)s->showdownOps.size();
}

void BM_FloorShowdownFrame(benchmark::State& state)
{
    Scene* s = ReadyScene(state);
    if (!s) return;
    for (auto _ : state) Floor(*s, s->showdownOps, s->showdownTexts);
}

}

BENCHMARK(BM_GameChooseFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloorChooseFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GameShowdownFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloorShowdownFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
