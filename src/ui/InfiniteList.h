#ifndef TARROW_UI_INFINITELIST_H
#define TARROW_UI_INFINITELIST_H

#include <stdint.h>

#include "ui/GridLayout.h"

// A one-column list of an unbounded, index-addressed sequence of items of
// which it holds a window of 5 x page size. Items are cloned from the child
// "item_template" (taken on the first visible frame), named by their index in
// decimal, and reported through onloaditem when they appear and onforgetitem
// before they are deleted or reused (both with the item as the sender). As the
// view nears either end, up to one page of items per frame moves from the far
// end to the near one, and the scroll offset is corrected so that what is on
// screen stays put. Children are exactly the items, in index order: child i
// has index first + i.
//
// Index arithmetic is 64-bit, so any range in the int range works (the
// builder's default is plus and minus 2147483647). An item or list callback may
// release and delete the list's tree.
class CInfiniteList : public CGridLayout {
public:
    CInfiniteList();

    WIDGET_DECLARE_TYPE()
    // Forgets and deletes every item, first index 0, scrolls to the start.
    virtual void ClearItems();

    int Create(IWidgetHost* application, IWidgetResources* resources, const CTarrowRect* rect) override;
    void Release() override;
    int OnUpdate(float dt) override;

    void SetOnLoadItem(CActionCallback cb) { onLoadItem = cb; }
    void SetOnForgetItem(CActionCallback cb) { onForgetItem = cb; }
    CActionCallback* GetOnLoadItem() { return &onLoadItem; }
    CActionCallback* GetOnForgetItem() { return &onForgetItem; }
    int GetMinIndex() const { return minIndex; }
    // Items below the new minimum are forgotten and deleted.
    void SetMinIndex(int index);
    int GetMaxIndex() const { return maxIndex; }
    // Items above the new maximum are forgotten and deleted; min 0 and max -1
    // make an empty list.
    void SetMaxIndex(int index);
    int GetFirstIndex() const { return firstIndex; }
    void SetFirstIndex(int index) { firstIndex = index; }
    int GetPageSize() const { return pageSize; }
    // n > 0: at least 3; n <= 0 asks, before the template is taken, for a page
    // size derived from the list and template heights, and is ignored after.
    void SetPageSize(int n);
    CWidget* GetItemTemplate() const { return itemTemplate; }
    int IsTemplatePending() const { return templatePending; }

protected:
    // Items added at either end while the window and the range allow; -1 when
    // a callback deleted the list.
    int Grow();
    // Each returns 0 when a callback deleted the list.
    int RecycleBackward(int64_t shift);
    int RecycleForward(int64_t shift);
    int Forget(CWidget* item);
    // Resets a removed item from the template (or replaces it), names it and
    // loads it. Null when the list went away meanwhile (the item is gone too).
    CWidget* Reuse(CWidget* item, int64_t index);
    // A new item cloned from the template, loaded; null as above.
    CWidget* NewItem(int64_t index);
    int Load(CWidget* item);
    static CTarrowString IndexName(int64_t index);

    CActionCallback onLoadItem;
    CActionCallback onForgetItem;
    int minIndex;
    int maxIndex;
    int firstIndex;
    int pageSize;
    CWidget* itemTemplate;
    int templatePending;
};

#endif
