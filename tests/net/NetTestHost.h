#ifndef TARROW_TESTS_NET_NETTESTHOST_H
#define TARROW_TESTS_NET_NETTESTHOST_H

// Stand-ins for the application around the network layer: the runnable list
// (Frame updates every runnable as the application's frame does) and the
// session's host with this game's values.

#include <string>
#include <vector>

#include "core/TarrowRunnable.h"
#include "net/ISocketEngineHost.h"
#include "net/IVorlSessionHost.h"

class CTestRunnables : public ISocketEngineHost {
public:
    void AddRunnable(ITarrowRunnable* r) override { runnables.push_back(r); }
    void RemoveRunnable(ITarrowRunnable* r) override
    {
        for (size_t i = 0; i < runnables.size(); i++) {
            if (runnables[i] == r) {
                runnables.erase(runnables.begin() + i);
                return;
            }
        }
    }
    // One frame: every runnable in registration order (a runnable that
    // leaves and rejoins the list meanwhile is updated again at the end).
    void Frame(float step)
    {
        for (size_t i = 0; i < runnables.size(); i++) runnables[i]->Update(step);
    }
    std::vector<ITarrowRunnable*> runnables;
};

class CTestSessionHost : public IVorlSessionHost {
public:
    void AddRunnable(ITarrowRunnable* r) override { list.AddRunnable(r); }
    void RemoveRunnable(ITarrowRunnable* r) override { list.RemoveRunnable(r); }
    int GetGameId() override { return 60; }
    int IsFullVersion() override { return 0; }
    CTarrowString GetGameVersion() override { return CTarrowString("1.16"); }
    CTarrowString GetGameKey() override { return CTarrowString("0123456789abcdef0123456789abcde"); }
    int GetMinPlayers() override { return 2; }
    int GetMaxPlayers() override { return 2; }
    CTarrowString GetResellerId() override { return reseller; }
    void GetDeviceInfo(CTarrowString info[6]) override
    {
        const char* values[6] = { "N900", "Nokia", "356938035643809", "Linux (Maemo)", "4.1", "" };
        for (int i = 0; i < 6; i++) info[i] = CTarrowString(values[i]);
    }
    int GetScreenWidth() override { return 800; }
    int GetScreenHeight() override { return 480; }
    CVorlNetConnection* GetNetConnection() override { return nullptr; }
    void OnServerNotice(CVorlNetworkSession*, int code, int toast, const CTarrowString& text) override
    {
        std::string t;
        for (int i = 0; i < text.GetLength(); i++) t += (char)text[i];
        notices.push_back("host notice " + std::to_string(code) + " " + std::to_string(toast) + " " + t);
    }

    CTestRunnables list;
    CTarrowString reseller;
    std::vector<std::string> notices;
};

#endif
