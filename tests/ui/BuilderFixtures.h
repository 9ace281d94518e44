/*
 * Serves layout files and named sounds from memory and turns what happens into text that a test
 * can compare in one go. LayoutResources hands out sounds by name and counts their references; its
 * sounds, TraceDevice and TraceHandler append to the Trace they were given, so sharing one Trace
 * shows the order of events between them. Join flattens a trace and Dump a widget tree. Trace
 * pointers and TraceCall contexts are borrowed and must outlive whatever writes through them.
 */
#ifndef TARROW_TESTS_UI_BUILDERFIXTURES_H
#define TARROW_TESTS_UI_BUILDERFIXTURES_H

#include <string.h>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "TarrowSound/ITarrowSoundSource.h"
#include "WidgetFixtures.h"
#include "support/TestWidgetHost.h"
#include "support/TestTraceSound.h"
#include "support/TestWidgetResources.h"
#include "ui/ActionCallback.h"
#include "ui/Widget.h"

// Pieces of the action, builder and layout tests: files served from memory,
// sounds and a device that write what they do into one trace.

class TraceDevice : public TestWidgetDevice {
public:
    Trace* trace = nullptr;
    void Vibrate(int pattern) override
    {
        TestWidgetDevice::Vibrate(pattern);
        if (trace) trace->push_back("vibrate");
    }
};

// Layout files from memory, surfaces adopted or from packs, sounds by name.
class LayoutResources : public TestWidgetResources {
public:
    explicit LayoutResources(ITarrowApplication* owner = nullptr) : TestWidgetResources(owner) {}
    ~LayoutResources() override
    {
        // Sounds still referenced at this point are deleted too, so pointers from GetSound end
        // with this object.
        for (auto& s : held) delete s.first;
    }
    std::map<std::string, std::string> files;
    std::set<std::string> soundNames;
    std::map<TraceSound*, int> held;   // sound -> references
    Trace* trace = nullptr;
    int fileReads = 0;

    // Each call counts, including misses passed to the base class. A hit gives the caller a new[]
    // copy to free with delete[]; an empty entry returns 0 and leaves *data untouched.
    int ReadFile(const CTarrowString& name, uint8_t** data) override
    {
        fileReads++;
        auto it = files.find(Chars(name));
        if (it == files.end()) return TestWidgetResources::ReadFile(name, data);
        if (it->second.empty()) return 0;
        uint8_t* bytes = new uint8_t[it->second.size()];
        memcpy(bytes, it->second.data(), it->second.size());
        *data = bytes;
        return (int)it->second.size();
    }
    // A live sound is found by name and shared, so two calls return one object with count 2. The
    // trace is handed over at creation: set it before the first request.
    ITarrowSoundSource* GetSound(const CTarrowString& name) override
    {
        const std::string n = Chars(name);
        if (!soundNames.count(n)) return nullptr;
        for (auto& s : held)
            if (s.first->name == n) {
                s.second++;
                return s.first;
            }
        TraceSound* s = new TraceSound(n, trace);
        held[s] = 1;
        return s;
    }
    // Null succeeds, an unknown pointer returns 0, and the last reference deletes the sound.
    int ReleaseSound(ITarrowSoundSource* s) override
    {
        if (!s) return 1;
        auto it = held.find((TraceSound*)s);
        if (it == held.end()) return 0;
        if (--it->second == 0) {
            delete it->first;
            held.erase(it);
        }
        return 1;
    }
    int SoundRefs() const
    {
        int n = 0;
        for (auto& s : held) n += s.second;
        return n;
    }
};

class LayoutHost : public TestWidgetHost {
public:
    TraceDevice traceDevice;
    IWidgetDevice* GetDevice() override { return hasDevice ? &traceDevice : nullptr; }
};

// Handlers that write "call:<context text>" to the trace of the fixture.
struct TraceCall {
    Trace* trace;
    std::string text;
    CWidget* lastSender = nullptr;
    int calls = 0;
};
inline int TraceHandler(CWidget* sender, void* context)
{
    TraceCall* c = (TraceCall*)context;
    c->calls++;
    c->lastSender = sender;
    if (c->trace) c->trace->push_back("call:" + c->text);
    return 1;
}
inline CActionCallback Tracing(TraceCall* c) { return CActionCallback(&TraceHandler, c); }

inline std::string Join(const Trace& t)
{
    std::string s;
    for (const std::string& e : t) s += (s.empty() ? "" : " ") + e;
    return s;
}

// One line per widget: indentation, name, type record, rectangle and flags
// (v visible, e enabled, t transparent).
inline void DumpTree(CWidget* w, int depth, std::string& out)
{
    // Parents come before their children, two spaces deeper per level, so the text also fixes
    // child order.
    out += std::string(2 * depth, ' ') + Chars(w->GetName()) + ":" +
           Chars(w->GetType()->GetName()->GetString()) + Str(*w->GetRect()) + (w->IsVisible() ? "v" : "") +
           (w->IsEnabled() ? "e" : "") + (w->IsTransparent() ? "t" : "") + "\n";
    for (int i = 0; i < w->GetChildren()->GetCount(); i++) DumpTree((*w->GetChildren())[i], depth + 1, out);
}
inline std::string Dump(CWidget* w)
{
    std::string out;
    if (w) DumpTree(w, 0, out);
    return out;
}

inline void FreeTree(CWidget* w)
{
    if (!w) return;
    w->Release();
    delete w;
    // The capture is static and could still point into the tree just deleted.
    CWidget::SetCapture(nullptr);
}

#endif
