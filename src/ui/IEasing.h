#ifndef TARROW_UI_IEASING_H
#define TARROW_UI_IEASING_H

// An easing curve: progress t in 0 to 1 to eased progress.
class IEasing {
public:
    virtual ~IEasing() {}
    virtual float Ease(float t) = 0;
    // A new copy, owned by the caller.
    virtual IEasing* Clone() = 0;
};

#endif
