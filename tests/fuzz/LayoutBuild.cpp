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
#include "ui/LayoutDocument.h"
#include "ui/OfflineWidgetHost.h"
#include "ui/Widget.h"

namespace {

const std::vector<uint8_t>* input = nullptr;

// "main.xml" and "a.xml" are the input.
class FuzzFiles : public ITarrowResourceReader {
public:
    int ReadFile(const CTarrowString& name, uint8_t** data) override
    {
        if (!(name == CTarrowString("main.xml") || name == CTarrowString("a.xml")) || input->empty()) return 0;
        *data = new uint8_t[input->size()];
        memcpy(*data, input->data(), input->size());
        return (int)input->size();
    }
};

int Handler(CWidget*, void*) { return 1; }

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Small inputs: k imports of a file holding k imports already give k * k copies.
    if (size > 4096) return 0;
    const std::vector<uint8_t> bytes(data, data + size);
    input = &bytes;
    FuzzFiles files;
    COfflineWidgetHost host(&files);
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
