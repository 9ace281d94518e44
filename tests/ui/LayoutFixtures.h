#ifndef TARROW_TESTS_UI_LAYOUTFIXTURES_H
#define TARROW_TESTS_UI_LAYOUTFIXTURES_H

#include <string>
#include <vector>

#include "WidgetFixtures.h"
#include "ui/Widget.h"

// Shared pieces of the layout tests: a log of what widgets and callbacks saw,
// a widget that logs its input, and a screen (a heap root that a callback may
// release and delete).

inline std::vector<std::string>*& LayoutLog()
{
    static std::vector<std::string>* log = nullptr;
    return log;
}
inline void Log(const std::string& line)
{
    if (LayoutLog()) LayoutLog()->push_back(line);
}

// A callback that logs "<context> <sender's name>".
inline int LogCall(CWidget* sender, void* context)
{
    Log(std::string((const char*)context) + (sender ? " " + Chars(sender->GetName()) : std::string()));
    return 1;
}
inline CActionCallback Logged(const char* what) { return CActionCallback(&LogCall, (void*)what); }

// A widget that logs the input, drawing and rectangle changes that reach it, by name.
class Probe : public CWidget {
public:
    CWidget* NewInstance() override { return new Probe(); }
    int OnDraw(ITarrowGraphicsContext*, const CTarrowRect* s) override
    {
        if (logDraws) Log("draw " + Chars(name) + " " + Str(*s));
        draws++;
        return drawResult;
    }
    void OnKeyDown(int k) override { Log("key " + Chars(name) + " " + std::to_string(k)); }
    void OnChar(int c) override { Log("char " + Chars(name) + " " + std::to_string(c)); }
    void OnPointerDown(int b, int x, int y) override { Ev("down", b, x, y); }
    void OnPointerMove(int b, int x, int y) override { Ev("move", b, x, y); }
    void OnPointerUp(int b, int x, int y) override { Ev("up", b, x, y); }
    void OnPointerCancel() override { Log("cancel " + Chars(name)); }
    void OnRectChanged(const CTarrowRect* o, const CTarrowRect* n) override
    {
        rectChanges++;
        CWidget::OnRectChanged(o, n);
    }
    void Ev(const char* what, int b, int x, int y)
    {
        Log(std::string(what) + " " + Chars(name) + " " + std::to_string(b) + " " + std::to_string(x) + " " +
            std::to_string(y));
    }
    int drawResult = 1;
    int draws = 0;
    int rectChanges = 0;
    bool logDraws = true;
};

// Creates a widget of type T named n with rectangle r under parent (when given).
template <class T> T* Make(const char* n, CTarrowRect r, CWidget* parent = nullptr)
{
    T* w = new T();
    w->Create(nullptr, nullptr, &r);
    w->SetName(CTarrowString(n));
    if (parent) parent->AddChild(w);
    return w;
}

// A template as the layout builder leaves it: a plain widget of the same name
// holding the real widget, added to parent.
inline CWidget* WrapTemplate(CWidget* parent, const char* name, CWidget* real)
{
    CWidget* wrapper = Make<CWidget>(name, *real->GetRect());
    wrapper->AddChild(real);
    parent->AddChild(wrapper);
    return wrapper;
}

// An 800 x 480 root on the heap with the log attached; callbacks may delete it.
struct LayoutScreen {
    CWidget* root = nullptr;
    std::vector<std::string> log;

    LayoutScreen()
    {
        root = Make<CWidget>("root", R(0, 0, 800, 480));
        LayoutLog() = &log;
    }
    ~LayoutScreen()
    {
        Kill();
        LayoutLog() = nullptr;
        CWidget::SetCapture(nullptr);
    }
    void Kill()
    {
        if (!root) return;
        CWidget* r = root;
        root = nullptr;
        r->Release();
        delete r;
    }
    void Frame(float dt)
    {
        if (root) root->Update(dt);
    }
    void Down(int x, int y)
    {
        if (root) root->RoutePointerDown(0, x, y);
    }
    void Move(int x, int y)
    {
        if (root) root->RoutePointerMove(0, x, y);
    }
    void Up(int x, int y)
    {
        if (root) root->RoutePointerUp(0, x, y);
    }
    std::vector<std::string> Take()
    {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }
};

// A callback whose context is a LayoutScreen: releases and deletes its root.
inline int KillScreen(CWidget*, void* context)
{
    Log("kill");
    ((LayoutScreen*)context)->Kill();
    return 1;
}
inline CActionCallback Killer(LayoutScreen* s) { return CActionCallback(&KillScreen, s); }

typedef std::vector<std::string> Lines;

#endif
