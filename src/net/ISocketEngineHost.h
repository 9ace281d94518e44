#ifndef TARROW_NET_ISOCKETENGINEHOST_H
#define TARROW_NET_ISOCKETENGINEHOST_H

class ITarrowRunnable;

// The application's per-frame runnable list as the network layer sees it.
// The platform application forwards both calls to its shell's runnable list;
// tests drive the runnables themselves.
class ISocketEngineHost {
public:
    virtual void AddRunnable(ITarrowRunnable* runnable) = 0;
    virtual void RemoveRunnable(ITarrowRunnable* runnable) = 0;

protected:
    ~ISocketEngineHost() {}
};

#endif
