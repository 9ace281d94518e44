/*
 * Runs a queue of messages through one timed box, with elapsed as both clock and state: below 0 is
 * idle, from 0 up it is the time the current message has been showing. Enqueue shows a message at
 * once when idle; otherwise Update starts the next one when the current runs out. PlaceBox turns
 * elapsed into a position, and Dismiss works by moving elapsed forward. The current message is
 * kept as a copy in shown, because its queue entry is deleted while a layout rebuild may still
 * need it.
 */
#include "client/VorlToastNotification.h"

#include <math.h>

#include <new>

#include "ui/ActionSequenceList.h"
#include "ui/ImageWidget.h"
#include "ui/TextWidget.h"
#include "ui/Widget.h"

namespace {

const float kDefaultSeconds = 3.0f;
const float kSlide = 0.5f;

}

CVorlToastNotification::CVorlToastNotification()
    : root(nullptr), actions(nullptr), elapsed(-1.0f), duration(kDefaultSeconds), dismissed(0), capturesInput(0)
{
}

CVorlToastNotification::~CVorlToastNotification()
{
    Release();
}

TarrowResult CVorlToastNotification::Init(CVorlApplication* app)
{
    application = app;
    int w = 0, h = 0;
    GetScreenSize(&w, &h);
    BuildLayout(w, h);
    return TARROW_OK;
}

void CVorlToastNotification::DeleteQueue()
{
    for (int i = 0; i < queue.GetCount(); i++) delete (CVorlToastEntry*)queue[i];
    // Emptying the list keeps a second Release, such as the destructor's, from deleting the
    // entries again.
    queue.RemoveAll();
}

void CVorlToastNotification::Release()
{
    DeleteQueue();
    FreeLayout(&root, &actions);
}

int CVorlToastNotification::OnResize(int width, int height)
{
    BuildLayout(width, height);
    return 1;
}

CImageWidget* CVorlToastNotification::FindImage(const char* name)
{
    CWidget* w = root ? root->FindChild(CTarrowString(name), -1) : nullptr;
    return w && w->IsKindOf(CImageWidget::GetClassType()) ? (CImageWidget*)w : nullptr;
}

TarrowResult CVorlToastNotification::BuildLayout(int width, int height)
{
    FreeLayout(&root, &actions);
    actions = new (std::nothrow) CActionSequenceList();
    if (!actions) return TARROW_ERR_MEMORY;
    TarrowResult result = TARROW_OK;
    root = BuildFromFile("toast-notification.xml", actions, nullptr, width, height, &result);
    // After a failed load root is null; FindImage, Update and Draw check for that.
    if (!root) return result;
    // A message on screen goes into the new widgets as well.
    if (!IsIdle()) Present(&shown);
    PlaceBox(width, height, !IsIdle());
    return result;
}

// With a height of 600, a box 100 high and a duration of 3 s: 0.25 s gives y 550 on the way up,
// 0.5 s to 2.5 s gives 500, 2.75 s gives 550 on the way out and 3 s gives 600, just below the
// edge. Without slide, the idle elapsed of -1 gives 600 + 200 = 800.
void CVorlToastNotification::PlaceBox(int width, int height, int slide)
{
    CImageWidget* box = FindImage("toast-box");
    if (!box) return;
    const int bw = box->GetWidth();
    const int bh = box->GetHeight();
    const float e = elapsed;
    const float d = duration;
    float y;
    if (!slide) {
        y = floorf((float)height + (float)bh * (-2.0f * e) + 0.5f);
    } else if (e <= kSlide) {
        y = floorf((float)height - 2.0f * e * (float)bh + 0.5f);
    } else if (e <= d - kSlide) {
        y = (float)(height - bh);
    } else {
        y = floorf((float)height - (float)bh * (1.0f - 2.0f * (e - (d - kSlide))) + 0.5f);
    }
    box->MoveTo((width - bw) / 2, (int)y);
}

int CVorlToastNotification::InBox(int x, int y)
{
    CImageWidget* box = FindImage("toast-box");
    if (!box) return 0;
    int lx = x, ly = y;
    box->ConvertFrom(nullptr, &lx, &ly);
    // The far edges count as inside: a box 100 wide accepts lx from 0 to 100.
    return lx >= 0 && ly >= 0 && lx <= box->GetWidth() && ly <= box->GetHeight();
}

int CVorlToastNotification::OnPointerDown(int, int x, int y)
{
    if (IsIdle()) return 0;
    return InBox(x, y);
}

int CVorlToastNotification::OnPointerUp(int, int x, int y)
{
    if (IsIdle() || !InBox(x, y)) return 0;
    Dismiss();
    return 1;
}

void CVorlToastNotification::Dismiss()
{
    // A duration of 0.5 s or less also returns here, so elapsed is not set below 0, which would
    // mean idle.
    if (IsIdle() || dismissed || elapsed >= duration - kSlide) return;
    elapsed = duration - kSlide;
    dismissed = 1;
}

void CVorlToastNotification::Draw()
{
    ITarrowGraphicsContext* target = GetTarget();
    if (root && target && !IsIdle()) root->DrawRoot(target);
}

int CVorlToastNotification::Enqueue(CTarrowSurface* icon, const CTarrowString& text, float seconds)
{
    CVorlToastEntry* entry = new (std::nothrow) CVorlToastEntry();
    if (!entry) return 1;
    entry->icon = icon;
    entry->text = text;
    entry->seconds = seconds;
    const int before = queue.GetCount();
    // An unchanged count means the list did not take the entry, so it must be deleted here.
    if (queue.Add(entry) == before) {
        delete entry;
        return 1;
    }
    if (IsIdle()) {
        Show(entry);
        // The entry was added at the end, so the last index is removed. It is dropped even when
        // Show returned 0.
        queue.RemoveAt(queue.GetCount() - 1);
        delete entry;
    }
    return 1;
}

int CVorlToastNotification::Present(const CVorlToastEntry* entry)
{
    CImageWidget* defaultIcon = FindImage("toast-icon-default");
    CImageWidget* customIcon = FindImage("toast-icon-custom");
    // Checked before any change, so a 0 leaves the widgets as they were. Past this point root is
    // not null, as both widgets were found through it.
    if (!defaultIcon || !customIcon) return 0;
    if (entry->icon) {
        customIcon->SetSurface(entry->icon);
        defaultIcon->SetVisible(0);
        customIcon->SetVisible(1);
    } else {
        defaultIcon->SetVisible(1);
        customIcon->SetVisible(0);
    }
    CWidget* text = root->FindChild(CTarrowString("toast-text"), -1);
    if (text && text->IsKindOf(CTextWidget::GetClassType())) ((CTextWidget*)text)->SetText(entry->text);
    return 1;
}

int CVorlToastNotification::Show(const CVorlToastEntry* entry)
{
    // The timing fields change only after Present succeeds, so a failure while idle leaves the
    // toast idle.
    if (!entry || !Present(entry)) return 0;
    shown.icon = entry->icon;
    shown.text = entry->text;
    shown.seconds = entry->seconds;
    capturesInput = 1;
    duration = entry->seconds > 0.0f ? entry->seconds : kDefaultSeconds;
    elapsed = 0.0f;
    return 1;
}

void CVorlToastNotification::Update(float dt)
{
    if (IsIdle()) return;
    elapsed += dt;
    if (root) root->Update(dt);
    if (elapsed > duration) {
        dismissed = 0;
        capturesInput = 0;
        elapsed = -1.0f;
        shown = CVorlToastEntry();
        if (queue.GetCount() > 0) {
            CVorlToastEntry* next = (CVorlToastEntry*)queue[0];
            // Show copies what it needs, so the entry can be deleted afterwards.
            Show(next);
            queue.RemoveAt(0);
            delete next;
        }
        return;
    }
    int w = 0, h = 0;
    GetScreenSize(&w, &h);
    PlaceBox(w, h, 1);
}
