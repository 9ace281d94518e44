// Building a screen from its layout file, as a screen does on activation: the
// file read from a media pack, parsed, its variant picked and its widget tree
// built (300 elements, the size of the lobby's menu: panels of buttons,
// images and labels, sequences and imports). Images and fonts are already
// loaded, so their look-ups are cached as on a second activation. Measured:
// parse plus build per activation, which must stay well under a 16 ms frame.

#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>

#include "TarrowPackWriter.h"
#include "core/TarrowFile.h"
#include "core/TarrowMediaPack.h"
#include "core/TarrowString.h"
#include "graphics/TarrowBitmapFont.h"
#include "graphics/TarrowSurface.h"
#include "ui/ActionRegistry.h"
#include "ui/ActionSequenceList.h"
#include "ui/IWidgetDevice.h"
#include "ui/IWidgetHost.h"
#include "ui/IWidgetResources.h"
#include "ui/LayoutDocument.h"
#include "ui/Widget.h"

namespace {

// The folder name is set on the first call only; later calls return the same string. The process
// id in it keeps two runs at the same time apart. The string is constructed before the exit
// handler is registered, and exit work runs in reverse order, so the handler can still call
// Folder() before the string is destroyed.
std::string Folder()
{
    static std::string folder;
    if (folder.empty()) {
        folder = "/tmp/tarrow-builderbench-" + std::to_string(getpid()) + "/";
        mkdir(folder.c_str(), 0700);
        atexit([] {
            const std::string cmd = "rm -rf '" + Folder() + "'";
            if (system(cmd.c_str()) != 0) {}
        });
    }
    return folder;
}

// Each character is narrowed to one byte to make a key for std::map. The image names in the layout
// are plain ASCII, so none of them share a key.
std::string Key(const CTarrowString& s)
{
    std::string out;
    for (int i = 0; i < s.GetLength(); i++) out.push_back((char)s[i]);
    return out;
}

// Files from one pack; surfaces and fonts made once and handed out by name.
class PackResources : public IWidgetResources {
public:
    CTarrowMediaPack pack;
    // Owns its surfaces. GetSurface hands out bare pointers into it, which stay valid until this
    // object is destroyed.
    std::map<std::string, CTarrowSurface*> surfaces;
    CTarrowBitmapFont font;
    ~PackResources() override
    {
        for (auto& s : surfaces) {
            s.second->Release();
            delete s.second;
        }
    }
    // Returns the byte count and passes a new[] array to the caller, who must free it. On failure
    // it returns 0 and leaves *data untouched, so the count has to be checked first.
    int ReadFile(const CTarrowString& name, uint8_t** data) override
    {
        // Pack entries are stored with a leading slash, so a request for "layouts/header.xml" is
        // looked up as "/layouts/header.xml".
        CTarrowString slashed("/");
        slashed.Append(name);
        const int size = pack.Find(slashed, 0);
        // An empty entry counts as a failure too, the same as one that is not found.
        if (size <= 0) return 0;
        uint8_t* bytes = new uint8_t[size];
        if (pack.GetStream()->Read(bytes, size) != size) {
            delete[] bytes;
            return 0;
        }
        *data = bytes;
        return size;
    }
    // No image file is read: an unknown name gets a blank 64 x 64 surface, and later requests get
    // the same pointer. The rectangle argument is left unwritten. Bench is static, so only the
    // first build pays for creating surfaces.
    CTarrowSurface* GetSurface(const CTarrowString& name, CTarrowRect*) override
    {
        const std::string k = Key(name);
        auto it = surfaces.find(k);
        if (it != surfaces.end()) return it->second;
        CTarrowSurface* s = new CTarrowSurface();
        CTarrowSurfaceDesc d = { 64, 64, 0, TARROW_FORMAT_RGBA8888, 0 };
        s->Create(nullptr, &d);
        surfaces[k] = s;
        return s;
    }
    // Held for the whole run: references are not counted.
    int AddRefSurface(CTarrowSurface* s) override { return s ? 1 : 1; }
    int ReleaseSurface(CTarrowSurface*) override { return 1; }
    // One font object serves every name, so the "menu" font and the header's unnamed one are the
    // same.
    CTarrowBitmapFont* GetFont(const CTarrowString&) override { return &font; }
    int AddRefFont(CTarrowBitmapFont*) override { return 1; }
    int ReleaseFont(CTarrowBitmapFont*) override { return 1; }
    ITarrowSoundSource* GetSound(const CTarrowString&) override { return nullptr; }
    int ReleaseSound(ITarrowSoundSource* s) override { return s ? 0 : 1; }
    CTarrowShaderProgram* GetShader(const CTarrowString&) override { return nullptr; }
    void AddShader(const CTarrowString&, CTarrowShaderProgram*) override {}
    int ReleaseShader(CTarrowShaderProgram* p) override { return p ? 0 : 1; }
};

class BenchDevice : public IWidgetDevice {
public:
    void Vibrate(int) override {}
    void OpenUrl(const CTarrowString&) override {}
    // Only the operating system string is filled in; the other five keep what the caller passed.
    void GetDeviceInfo(CTarrowString&, CTarrowString&, CTarrowString&, CTarrowString& os, CTarrowString&,
                       CTarrowString&) override
    {
        os = CTarrowString("Linux (Maemo)");
    }
};

class BenchHost : public IWidgetHost {
public:
    // Held by value and handed out by address, so the host must outlive whatever is built with it.
    PackResources resources;
    BenchDevice device;
    ITarrowApplication* GetEngineApplication() override { return nullptr; }
    IWidgetResources* GetResources() override { return &resources; }
    IWidgetDevice* GetDevice() override { return &device; }
    CTarrowSoundEngine* GetSoundEngine() override { return nullptr; }
    int GetGameId() override { return 0; }
    int GetReleaseId() override { return 0; }
    CTarrowString GetResellerId() override { return CTarrowString("Ovi"); }
    CTarrowString GetApplicationToken() override { return CTarrowString(); }
    CTarrowString GetApplicationCheck() override { return CTarrowString(); }
    int HasNetworkSession() override { return 0; }
};

// Bound to "open", the action that the tap sequences trigger. The benchmark sends no input, so no
// button is pressed.
int Handler(CWidget*, void*) { return 1; }

// One area per orientation; each: 4 panels of 24 items (a button with its
// image, a label and an icon, 72 elements), 8 sequences, a shared header of
// three imported from a second file, five page dots: 300 elements a variant.
std::string MenuLayout(int* elements)
{
    // Restarted for each area, so the result is the count of one variant and not the sum of both.
    int n = 0;
    std::string s = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\r\n<layout>\r\n";
    const int sizes[2][2] = { { 800, 480 }, { 480, 800 } };
    for (auto& sz : sizes) {
        n = 0;
        s += "  <area width=\"" + std::to_string(sz[0]) + "\" height=\"" + std::to_string(sz[1]) + "\" name=\"menu\">\r\n";
        s += "    <actions>\r\n";
        for (int a = 0; a < 8; a++)
            s += "      <action name=\"tap" + std::to_string(a) + "\"><trigger action=\"open\"/>"
                 "<sound time=\"0.1\" path=\"click.wav\"/><vibrate time=\"0.05\"/></action>\r\n";
        s += "    </actions>\r\n    <import path=\"header.xml\"/>\r\n";
        n += 3;   // the header's elements
        // Panels stand side by side, a quarter of the width each: x is 0, 0.25, 0.5 and 0.75.
        for (int p = 0; p < 4; p++) {
            s += "    <element name=\"panel" + std::to_string(p) + "\"><position x=\"" + std::to_string(p * 0.25) +
                 "\" y=\"0.1\"/><size w=\"0.25\" h=\"0.9\"/>\r\n";
            n++;
            for (int i = 0; i < 24; i++) {
                const std::string id = std::to_string(p) + "_" + std::to_string(i);
                // 24 rows at a step of 0.0375 fill the panel's height of 0.9: the last starts at
                // 0.8625 and, being 0.035 high, ends at 0.8975.
                const std::string y = std::to_string(i * 0.0375);
                // The button's element is closed only after the label and icon, which makes them
                // its children. With i % 8 each sequence serves three buttons of a panel, and with
                // i % 6 each icon image serves four.
                s += "      <element name=\"button" + id + "\" type=\"button\"><position x=\"0.01\" y=\"" + y +
                     "\"/><size w=\"0.2\" h=\"0.035\"/><image path=\"button.png\" frames_x=\"2\"/>"
                     "<animation time_scale=\"1.5\"/><events><onclick action=\"tap" + std::to_string(i % 8) +
                     "\"/></events>\r\n"
                     "        <element name=\"label" + id + "\" type=\"text\"><size w=\"0.15\" h=\"0.035\"/>"
                     "<text value=\"Item " + id + "\" font=\"menu\" color=\"ffe0c0\" align=\"left-middle\"/>"
                     "</element>\r\n"
                     "        <element name=\"icon" + id + "\" type=\"image\"><position x=\"0.16\"/>"
                     "<size w=\"0.03\" h=\"0.035\"/><image path=\"icon" + std::to_string(i % 6) + ".png\"/>"
                     "</element>\r\n      </element>\r\n";
                // Button, label and icon. Four panels of 1 + 24 * 3 give 292; the header's 3 and
                // the 5 dots bring it to 300. Any change to the markup must be matched in these
                // counts.
                n += 3;
            }
            s += "    </element>\r\n";
        }
        for (int d = 0; d < 5; d++)
            s += "    <element name=\"dot" + std::to_string(d) + "\" type=\"image\"><position x=\"" +
                 std::to_string(0.4 + d * 0.04) + "\" y=\"0.97\"/><size w=\"0.02\" h=\"0.02\"/>"
                 "<image path=\"dot.png\"/></element>\r\n";
        n += 5;
        s += "  </area>\r\n";
    }
    *elements = n;
    return s + "</layout>\r\n";
}

// Set-up done once, outside the timed loop: writes both layout files into a pack and opens it for
// the host's resources.
struct Bench {
    BenchHost host;
    int elements = 0;
    bool ready = false;
    Bench()
    {
        CTarrowPackWriter writer;
        const std::string menu = MenuLayout(&elements);
        // Its three elements are the 3 that MenuLayout adds for the import, so the two must change
        // together.
        const std::string header = "<header><element name=\"title\" type=\"text\"><size w=\"1\" h=\"0.1\"/>"
                                   "<text value=\"Lobby\" align=\"center-middle\"/></element>"
                                   "<element name=\"back\" type=\"button\"><size w=\"0.1\" h=\"0.1\"/>"
                                   "<image path=\"back.png\"/></element>"
                                   "<element name=\"logo\" type=\"image\"><align v=\"right\"/>"
                                   "<size w=\"0.1\" h=\"0.1\"/><image path=\"logo.png\"/></element></header>";
        writer.AddEntry("/layouts/menu.xml", (const uint8_t*)menu.data(), menu.size());
        writer.AddEntry("/layouts/header.xml", (const uint8_t*)header.data(), header.size());
        const std::string path = Folder() + "layouts.tpk";
        // The pack is opened only if it was written; ready stays false if either step fails, and
        // the benchmark then skips.
        ready = writer.Write(path) == 1 && host.resources.pack.Open(CTarrowString(path.c_str()), CTarrowString()) == 1;
    }
};

void BM_BuildMenuLayout(benchmark::State& state)
{
    // Static, because the library may call this function several times while it settles the
    // iteration count. The pack and the surfaces are then made once and shared by all those calls.
    static Bench bench;
    if (!bench.ready) {
        state.SkipWithError("could not write the pack");
        return;
    }
    int built = 0;
    for (auto _ : state) {
        // List, registry and document are new in each iteration, so nothing parsed carries over.
        // They are destroyed in reverse order, which keeps the list alive longer than the registry
        // that points to it.
        CActionSequenceList list;
        CActionRegistry registry;
        registry.SetSequenceList(&list);
        registry.Register(CTarrowString("open"), CActionCallback(&Handler, nullptr), 1);
        CLayoutDocument doc;
        doc.Init(&bench.host, &registry, nullptr);
        if (doc.Load(CTarrowString("menu.xml")) != 1) {
            state.SkipWithError("menu.xml did not load");
            return;
        }
        // Exactly the size of the layout's first area, the landscape one.
        CWidget* root = doc.Build(800, 480);
        // Unloading the document and clearing the registry are part of the measured time; the
        // widget tree is still walked after both.
        doc.Unload();
        registry.Clear();
        benchmark::DoNotOptimize(root);
        // Counting and deleting the tree stay out of the figure, which covers only the work of an
        // activation.
        state.PauseTiming();
        built = 0;
        // A std::function, since the lambda has to call itself by name.
        std::function<void(CWidget*)> count = [&](CWidget* w) {
            // The root is counted as well, so "widgets" need not equal "elements".
            built++;
            for (int i = 0; i < w->GetChildren()->GetCount(); i++) count((*w->GetChildren())[i]);
        };
        count(root);
        root->Release();
        delete root;
        list.DeleteAll();
        state.ResumeTiming();
    }
    // Expected elements beside widgets actually built: a large gap shows that part of the layout
    // was not built, which would make the timing meaningless.
    state.counters["elements"] = bench.elements;
    state.counters["widgets"] = built;
}
BENCHMARK(BM_BuildMenuLayout)->Unit(benchmark::kMillisecond);

}

BENCHMARK_MAIN();
