#ifndef TARROW_UI_EXPANDABLE_H
#define TARROW_UI_EXPANDABLE_H

#include "core/TarrowArray.h"
#include "ui/Button.h"

// A button whose size steps through states (a target width and height each).
// A state change animates the widget's own rectangle from its current size to
// the target over the transition time (quadratic ease-in, from the top-left
// corner); with a time of 0 the next update jumps there. Children always fill
// it and are drawn clipped to it. Made with CreateWithLists, not Create.
class CExpandable : public CButton {
public:
    CExpandable();

    WIDGET_DECLARE_TYPE()
    // Null lists are empty; an empty list keeps the current size on its axis.
    virtual int CreateWithLists(IWidgetHost* application, IWidgetResources* resources, const CTarrowRect* rect,
                                const CTarrowArray<int>* widths, const CTarrowArray<int>* heights);

    int Draw(ITarrowGraphicsContext* gc, const CTarrowRect* screen) override;
    void Release() override;
    CWidget* NewInstance() override { return new CExpandable(); }
    void OnRectChanged(const CTarrowRect* oldRect, const CTarrowRect* newRect) override;
    void OnChildAdded(CWidget* child) override;
    void OnChildRemoved(CWidget* child) override;
    int OnUpdate(float dt) override;
    void CopyFrom(CWidget* source) override;

    // The index is taken modulo the state count; negative indexes count from the end.
    void SetState(int index);
    int GetState() const { return state; }
    int GetStateCount() const;
    int GetStateHeight() const;
    void SetTransitionTime(float seconds) { transitionTime = seconds; }
    float GetTransitionTime() const { return transitionTime; }
    int IsTransitioning() const { return remaining > 0.0f || finishPending; }
    void SetOnBeginExpand(CActionCallback cb) { onBeginExpand = cb; }
    void SetOnEndExpand(CActionCallback cb) { onEndExpand = cb; }
    CActionCallback* GetOnBeginExpand() { return &onBeginExpand; }
    CActionCallback* GetOnEndExpand() { return &onEndExpand; }
    void LayoutChildren();

protected:
    int TargetWidth() const;
    int TargetHeight() const;
    static void CopyList(CTarrowArray<int>& to, const CTarrowArray<int>* from);

    int state;
    int startWidth;
    int startHeight;
    float remaining;
    float widthDelta;
    float heightDelta;
    float transitionTime;
    CTarrowArray<int> widths;
    CTarrowArray<int> heights;
    CActionCallback onBeginExpand;
    CActionCallback onEndExpand;
    int finishPending;   // a change with no transition time, done on the next update
};

#endif
