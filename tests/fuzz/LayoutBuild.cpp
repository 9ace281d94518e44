// Reads arbitrary bytes as a layout file and builds every variant it holds,
// with imports of "a.xml" and "main.xml" served the same bytes (so files
// import themselves). Loading must report 1 exactly when areas were indexed,
// and every build must end and free what it made.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "core/TarrowString.h"
#include "ui/ActionRegistry.h"
#include "ui/ActionSequenceList.h"
#include "ui/IWidgetDevice.h"
#include "ui/IWidgetHost.h"
#include "ui/IWidgetResources.h"
#include "ui/LayoutDocument.h"
#include "ui/Widget.h"

namespace {

const std::vector<uint8_t>* input = nullptr;

class FuzzResources : public IWidgetResources {
public:
    int ReadFile(const CTarrowString& name, uint8_t** data) override
    {
        if (!(name == CTarrowString("main.xml") || name == CTarrowString("a.xml")) || input->empty()) return 0;
        *data = new uint8_t[input->size()];
        memcpy(*data, input->data(), input->size());
        return (int)input->size();
    }
    CTarrowSurface* GetSurface(const CTarrowString&, CTarrowRect*) override { return nullptr; }
    int AddRefSurface(CTarrowSurface* s) override { return s ? 0 : 1; }
    int ReleaseSurface(CTarrowSurface* s) override { return s ? 0 : 1; }
    CTarrowBitmapFont* GetFont(const CTarrowString&) override { return nullptr; }
    int AddRefFont(CTarrowBitmapFont* f) override { return f ? 0 : 1; }
    int ReleaseFont(CTarrowBitmapFont* f) override { return f ? 0 : 1; }
    ITarrowSoundSource* GetSound(const CTarrowString&) override { return nullptr; }
    int ReleaseSound(ITarrowSoundSource* s) override { return s ? 0 : 1; }
    CTarrowShaderProgram* GetShader(const CTarrowString&) override { return nullptr; }
    void AddShader(const CTarrowString&, CTarrowShaderProgram*) override {}
    int ReleaseShader(CTarrowShaderProgram* p) override { return p ? 0 : 1; }
};

class FuzzDevice : public IWidgetDevice {
public:
    void Vibrate(int) override {}
    void OpenUrl(const CTarrowString&) override {}
    void GetDeviceInfo(CTarrowString&, CTarrowString&, CTarrowString&, CTarrowString& os, CTarrowString&,
                       CTarrowString&) override
    {
        os = CTarrowString("Linux (Maemo)");
    }
};

class FuzzHost : public IWidgetHost {
public:
    FuzzResources resources;
    FuzzDevice device;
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

int Handler(CWidget*, void*) { return 1; }

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Small inputs: k imports of a file holding k imports already give k * k copies.
    if (size > 4096) return 0;
    const std::vector<uint8_t> bytes(data, data + size);
    input = &bytes;
    FuzzHost host;
    CActionSequenceList list;
    CActionRegistry registry;
    registry.SetSequenceList(&list);
    registry.Register(CTarrowString("play"), CActionCallback(&Handler, nullptr), 1);
    CLayoutDocument doc;
    doc.Init(&host, &registry, nullptr);
    const int r = doc.Load(CTarrowString("main.xml"));
    if ((r == 1) != (doc.GetAreaCount() > 0)) abort();
    const int sizes[3][2] = { { 800, 480 }, { 480, 800 }, { 1, 1 } };
    for (const auto& s : sizes) {
        CWidget* root = doc.Build(s[0], s[1]);
        if ((root != nullptr) != (doc.GetAreaCount() > 0)) abort();
        if (root) {
            root->Update(0.1f);
            list.Update(0.1f);
            root->RoutePointerDown(0, 400, 240);
            root->RoutePointerUp(0, 400, 240);
            list.Update(1.0f);
            root->Release();
            delete root;
            CWidget::SetCapture(nullptr);
        }
    }
    doc.Unload();
    list.DeleteAll();
    input = nullptr;
    return 0;
}
