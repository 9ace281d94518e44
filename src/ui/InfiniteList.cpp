/*
 * Shows a long index range through a small set of live widgets that are cloned from a template and
 * then reused. OnUpdate drives it: the first passes wait for the template, later ones call Grow
 * until the window is full, and after that one recycling step per frame moves items from one end
 * to the other. firstIndex ties children to indices, and the vertical scroll offset is corrected
 * with each item put in or taken away at the front. Handlers may delete the list, so each step
 * reports whether it survived, and callers must return at once without touching a member when it
 * did not.
 */
#include "ui/InfiniteList.h"

#include <math.h>

#include "ui/LayoutMath.h"

WIDGET_DEFINE_TYPE(CInfiniteList, CGridLayout, "infinite_list")

namespace {

const int kDefaultRange = 268435456;   // 2^28
// Recycling starts when the view touches the first or last page, which leaves three pages between
// the two triggers. With a page size of 10 the window is 50 items.
const int kWindowPages = 5;

}

CInfiniteList::CInfiniteList()
    : minIndex(-kDefaultRange), maxIndex(kDefaultRange), firstIndex(0), pageSize(10), itemTemplate(nullptr),
      templatePending(1)
{
}

int CInfiniteList::Create(IWidgetHost* app, IWidgetResources* res, const CTarrowRect* r)
{
    const int result = CGridLayout::Create(app, res, r);
    if (result != TARROW_OK) {
        WriteError(result);
        return result;
    }
    minIndex = -kDefaultRange;
    maxIndex = kDefaultRange;
    firstIndex = 0;
    pageSize = 10;
    // A repeated Create drops the earlier template, and the list waits for a new one.
    if (itemTemplate) {
        itemTemplate->Release();
        delete itemTemplate;
    }
    itemTemplate = nullptr;
    templatePending = 1;
    mode = MODE_LIST;
    columns = 1;
    rows = 0;
    return TARROW_OK;
}

void CInfiniteList::Release()
{
    // Items are reported while they are still in the tree. If a handler deletes the list, the rest
    // of the release has already happened and nothing here may be touched.
    for (int i = 0; i < children.GetCount(); i++) {
        if (children[i] && !Forget(children[i])) return;
    }
    if (itemTemplate) {
        CWidget* t = itemTemplate;
        // The member is cleared before the template is released, so code reached from that Release
        // cannot find a half-released template.
        itemTemplate = nullptr;
        t->Release();
        delete t;
    }
    CGridLayout::Release();
}

CTarrowString CInfiniteList::IndexName(int64_t index)
{
    CTarrowString s;
    s.FormatInt(LayoutMath::Saturate(index));
    return s;
}

int CInfiniteList::Forget(CWidget* item)
{
    // The guard lives on the stack and outlasts the list, so it can still answer after the handler
    // has deleted this object.
    CGuard guard(this);
    onForgetItem.Call(item);
    return guard.Alive();
}

int CInfiniteList::Load(CWidget* item)
{
    CGuard guard(this);
    onLoadItem.Call(item);
    return guard.Alive();
}

CWidget* CInfiniteList::NewItem(int64_t index)
{
    // Naming the template first means that the clone can carry its index by the time the load
    // handler sees it.
    itemTemplate->SetName(IndexName(index));
    CGuard guard(this);
    CWidget* item = itemTemplate->Clone();
    if (!guard.Alive() || !item) {
        // The clone has no parent yet, so nobody else would free it.
        if (item) {
            item->Release();
            delete item;
        }
        return nullptr;
    }
    if (!Load(item)) {
        // The item was not in the tree that went away.
        item->Release();
        delete item;
        return nullptr;
    }
    return item;
}

CWidget* CInfiniteList::Reuse(CWidget* item, int64_t index)
{
    // Resetting the existing tree avoids a new clone; it fails when the item no longer has the
    // template's structure.
    if (!item->CopyTreeFrom(itemTemplate)) {
        // The application changed the item's structure: start afresh.
        item->Release();
        delete item;
        CGuard guard(this);
        item = itemTemplate->Clone();
        if (!guard.Alive() || !item) {
            if (item) {
                item->Release();
                delete item;
            }
            return nullptr;
        }
    }
    // The name is set after the reset and before the load, so the handler reads the new index and
    // not the one the item had before.
    item->SetName(IndexName(index));
    if (!Load(item)) {
        item->Release();
        delete item;
        return nullptr;
    }
    return item;
}

int CInfiniteList::Grow()
{
    CGuard guard(this);
    int added = 0;
    const int64_t window = (int64_t)kWindowPages * pageSize;
    // Needs 64 bits: from -2147483647 to 2147483647 there are 4294967295 indices. A maximum below
    // the minimum gives 0 or less, and the loop does not run.
    const int64_t range = (int64_t)maxIndex - minIndex + 1;
    int64_t count = children.GetCount();
    while (count < window && count < range) {
        // With a range of 0 to 99, a page size of 10 and a first index of 70, items 70 to 99 are
        // appended, then 69 down to 50 are put in front, which fills the window of 50.
        const int64_t next = (int64_t)firstIndex + count;
        if (next <= maxIndex && next >= minIndex) {
            CWidget* item = NewItem(next);
            if (!item) return -1;
            AddChild(item);
        } else if (firstIndex > minIndex && (int64_t)firstIndex - 1 <= maxIndex) {
            // The end of the range is reached: the rest of the window goes
            // before the first item, keeping what is on screen in place.
            CWidget* item = NewItem((int64_t)firstIndex - 1);
            if (!item) return -1;
            // Everything below moves down by the new item's height plus the spacing, so the offset
            // grows by the same amount: 40 high with a spacing of 4 adds 44.
            SetScrollY(LayoutMath::Saturate((int64_t)GetScrollY() + item->GetHeight() + spacingY));
            InsertChildFirst(item);
            firstIndex--;
        } else {
            break;
        }
        if (!guard.Alive()) return -1;
        added++;
        count = children.GetCount();
    }
    return added;
}

int CInfiniteList::RecycleBackward(int64_t shift)
{
    CGuard guard(this);
    for (int64_t i = 0; i < shift; i++) {
        const int n = children.GetCount();
        if (n == 0) break;
        CWidget* item = children[n - 1];
        if (!Forget(item)) return 0;
        RemoveChild(item);
        // firstIndex stays fixed during the loop and is lowered once at the end. From 20 with a
        // shift of 3, the items become 19, 18 and 17, and then the first index is 17.
        item = Reuse(item, (int64_t)firstIndex - i - 1);
        if (!item) return 0;
        SetScrollY(LayoutMath::Saturate((int64_t)GetScrollY() + item->GetHeight() + spacingY));
        InsertChildFirst(item);
        if (!guard.Alive()) return 0;
    }
    firstIndex = LayoutMath::Saturate((int64_t)firstIndex - shift);
    return 1;
}

int CInfiniteList::RecycleForward(int64_t shift)
{
    CGuard guard(this);
    const int64_t count = children.GetCount();
    for (int64_t i = 0; i < shift; i++) {
        if (children.GetCount() == 0) break;
        CWidget* item = children[0];
        // The height taken off is that of the item leaving, read before the handler or the
        // template reset can change it.
        SetScrollY(LayoutMath::Saturate((int64_t)GetScrollY() - item->GetHeight() - spacingY));
        if (!Forget(item)) return 0;
        RemoveChild(item);
        // Each round removes one item and adds one, so the starting count stays valid: first 0,
        // count 50 and shift 10 load indices 50 to 59.
        item = Reuse(item, (int64_t)firstIndex + count + i);
        if (!item) return 0;
        AddChild(item);
        if (!guard.Alive()) return 0;
    }
    firstIndex = LayoutMath::Saturate((int64_t)firstIndex + shift);
    return 1;
}

int CInfiniteList::OnUpdate(float dt)
{
    CGuard guard(this);
    if (templatePending) {
        // Without a template yet, the list stays pending and asks again on the next update. Items
        // are not made in the same pass that takes it.
        CWidget* t = TakeTemplate(CTarrowString("item_template"));
        if (t) {
            if (itemTemplate) {
                itemTemplate->Release();
                delete itemTemplate;
            }
            itemTemplate = t;
            const int h = t->GetHeight();
            if (pageSize == -1 && h != 0) {
                // Adding a half after the floor and then rounding gives one more than the whole
                // items that fit: a height of 480 with a template of 100 gives 4, then 4.5, then
                // 5.
                const long derived = lroundf(floorf((float)GetHeight() / (float)h) + 0.5f);
                pageSize = derived < 3 ? 3 : derived > INT32_MAX ? INT32_MAX : (int)derived;
            }
            templatePending = 0;
        }
    } else if (itemTemplate && pageSize > 0) {
        const int64_t count = children.GetCount();
        const int64_t window = (int64_t)kWindowPages * pageSize;
        const int64_t range = (int64_t)maxIndex - minIndex + 1;
        // An emptied list whose first index left the range starts again at its nearest end.
        if (count == 0 && range > 0) {
            if (firstIndex < minIndex) firstIndex = minIndex;
            if (firstIndex > maxIndex) firstIndex = maxIndex;
        }
        // Growing only while it can add something, else the list would stick
        // (a trimmed tail, or a first index past the maximum).
        int added = 0;
        if (count < window && count < range) {
            added = Grow();
            if (added < 0) return TARROW_OK;
        }
        // Recycling waits for a frame in which nothing was added. At least one page of children is
        // needed for the two index look-ups below to stay in range.
        if (added == 0 && count >= pageSize) {
            const CTarrowRect view = GetVisibleRect();
            const int64_t first = firstIndex;
            // The shift is cut short at the ends of the range. With minimum 0, first 5 and page
            // size 10, back is 5; with maximum 99, first 45 and count 50, ahead is 5.
            int64_t back = first - (first - pageSize > minIndex ? first - pageSize : (int64_t)minIndex);
            if (back > pageSize) back = pageSize;
            int64_t ahead = (int64_t)maxIndex + 1 - (first + count);
            if (ahead > pageSize) ahead = pageSize;
            // Going back is tested first, so at most one direction is served per frame.
            if (back > 0 && view.top < children[pageSize - 1]->GetRect()->bottom) {
                if (!RecycleBackward(back)) return TARROW_OK;
            } else if (ahead > 0 && children[count - pageSize]->GetRect()->top < view.bottom) {
                if (!RecycleForward(ahead)) return TARROW_OK;
            }
        }
    }
    const int result = CGridLayout::OnUpdate(dt);
    // A list deleted during the base update reports success, since its members can no longer be
    // read.
    if (!guard.Alive()) return TARROW_OK;
    if (result != TARROW_OK) {
        WriteError(result);
        return result;
    }
    return TARROW_OK;
}

void CInfiniteList::SetMinIndex(int index)
{
    if (index == minIndex) return;
    minIndex = index;
    if (templatePending || children.GetCount() == 0) return;
    CGuard guard(this);
    // Raising the minimum from 0 to 3 with first index 0 deletes items 0, 1 and 2, and firstIndex
    // follows each deletion so that child i keeps index first + i. Lowering it deletes nothing;
    // OnUpdate brings in the new indices.
    while (children.GetCount() > 0 && firstIndex < minIndex) {
        CWidget* item = children[0];
        if (!Forget(item)) return;
        DeleteChild(item);
        if (!guard.Alive()) return;
        firstIndex++;
    }
}

void CInfiniteList::SetMaxIndex(int index)
{
    if (index == maxIndex) return;
    maxIndex = index;
    if (templatePending || children.GetCount() == 0) return;
    CGuard guard(this);
    // Trimming the tail leaves firstIndex alone: first 0 with 50 children and a new maximum of 29
    // deletes 49 down to 30.
    while (children.GetCount() > 0 && (int64_t)firstIndex + children.GetCount() - 1 > maxIndex) {
        CWidget* item = children[children.GetCount() - 1];
        if (!Forget(item)) return;
        DeleteChild(item);
        if (!guard.Alive()) return;
    }
}

void CInfiniteList::SetPageSize(int n)
{
    if (n > 0) pageSize = n < 3 ? 3 : n;
    else if (templatePending) pageSize = -1;
}

void CInfiniteList::ClearItems()
{
    // Until it is taken, the template is itself a child, and clearing would delete it.
    if (templatePending) return;
    CGuard guard(this);
    while (children.GetCount() > 0) {
        CWidget* item = children[0];
        if (!Forget(item)) return;
        DeleteChild(item);
        if (!guard.Alive()) return;
    }
    firstIndex = 0;
    // A running fling ends first: carried on, it would move the list away
    // from its start again.
    if (flingTimeLeft > 0.0f && !EndFling()) return;
    ScrollTo(0, 0, 0.0f);
}
