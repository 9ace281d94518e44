#ifndef TARROW_UI_ACTIONCALLBACK_H
#define TARROW_UI_ACTIONCALLBACK_H

class CWidget;

// Function of a callback: gets the sending widget and the callback's context.
typedef int (*TActionFunction)(CWidget* sender, void* context);

// A widget event or a named action: a function and a context, copied by value.
// Unbound (null function) after construction; firing an unbound one does nothing.
class CActionCallback {
public:
    TActionFunction fn;
    void* context;

    CActionCallback() : fn(nullptr), context(nullptr) {}
    CActionCallback(TActionFunction function, void* ctx) : fn(function), context(ctx) {}

    bool IsBound() const { return fn != nullptr; }
    // fn(sender, context) when bound, else 0. Safe when the call deletes the
    // object that holds this callback.
    int Call(CWidget* sender) const
    {
        TActionFunction f = fn;
        return f ? f(sender, context) : 0;
    }
};

#endif
