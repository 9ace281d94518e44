#ifndef TARROW_CORE_TARROWNOTIFY_H
#define TARROW_CORE_TARROWNOTIFY_H

// Receiver of a numbered notification.
class ITarrowNotify {
public:
    virtual ~ITarrowNotify() {}

    virtual void Notify(int code) = 0;
};

#endif
