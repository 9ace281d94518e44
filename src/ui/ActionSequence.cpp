/*
 * Runs timed steps against one clock. The clock is negative while idle; Start sets it to 0, arms
 * the steps and calls Update, which advances it and makes one pass each over calls, sounds and
 * vibrations. A step is disarmed as it fires, so repeated passes do not fire it twice, and the run
 * stops once no armed step is left. A handler may stop, clear or doom the sequence in mid-pass, so
 * the passes reach list and clock through pointers, and deletion waits for the outermost Update.
 */
#include "ui/ActionSequence.h"

#include "TarrowSound/ITarrowSoundSource.h"
#include "ui/IWidgetDevice.h"
#include "ui/IWidgetHost.h"
#include "ui/IWidgetResources.h"

CActionSequence::CActionSequence()
    : application(nullptr), clock(-1.0f), calls(nullptr), sounds(nullptr), vibrations(nullptr), sender(nullptr),
      senderGuard(nullptr), updating(0), doomed(0)
{
}

CActionSequence::~CActionSequence() { ForgetSender(); }

int CActionSequence::Init(const CTarrowString& n)
{
    name = n;
    clock = -1.0f;
    ForgetSender();
    return TARROW_OK;
}

namespace {

// The list is created with its first step, so a kind without steps stays null and each loop over a
// list has to accept that.
template <class Step> int Append(CTarrowPtrList*& list, Step* step)
{
    if (!list) list = new CTarrowPtrList();
    list->Add(step);
    return TARROW_OK;
}

}

int CActionSequence::AddCall(float time, const CActionCallback& callback)
{
    // Written as a negated >= to refuse NaN too: with a NaN time, clock < time would be false and
    // the step would fire at once.
    if (!callback.fn || !(time >= 0.0f)) return TARROW_ERR_ARGUMENT;
    // Added unarmed, so a step added during a run waits for the next Start.
    return Append(calls, new CCallStep{ 0, time, callback });
}

int CActionSequence::AddSound(float time, ITarrowSoundSource* sound)
{
    if (!sound || !(time >= 0.0f)) return TARROW_ERR_ARGUMENT;
    return Append(sounds, new CSoundStep{ 0, time, sound });
}

int CActionSequence::AddVibrate(float time, int pattern)
{
    if (!(time >= 0.0f)) return TARROW_ERR_ARGUMENT;
    return Append(vibrations, new CVibrateStep{ 0, time, pattern });
}

CWidget* CActionSequence::GetSender() const { return SenderGone() ? nullptr : sender; }

void CActionSequence::ForgetSender()
{
    delete senderGuard;
    senderGuard = nullptr;
    sender = nullptr;
}

void CActionSequence::Arm(CTarrowPtrList* list)
{
    // Every step kind starts with {armed, time}.
    for (int i = 0; list && i < list->count; i++) ((CCallStep*)list->items[i])->armed = 1;
}

void CActionSequence::Start(CWidget* from)
{
    if (clock >= 0.0f) return;
    ForgetSender();
    sender = from;
    // Without a sender there is no guard, and SenderGone stays 0 for the whole run.
    if (from) senderGuard = new CWidget::CGuard(from);
    clock = 0.0f;
    Arm(calls);
    Arm(sounds);
    Arm(vibrations);
    // Must stay last: a handler fired here may get this sequence deleted.
    Update(0.0f);
}

int CActionSequence::OnTrigger(CWidget* sender, void* context)
{
    if (context) ((CActionSequence*)context)->Start(sender);
    return 1;
}

void CActionSequence::Stop()
{
    clock = -1.0f;
    ForgetSender();
}

namespace {

// One firing pass: each armed step that is due is disarmed and fired, in list
// order. fire returns 0 to go on, 1 when the run was stopped (the pass ends)
// and -1 when it must end (the pass gives -1). Otherwise 1 while a step waits.
template <class Step, class Fire> int FirePass(CTarrowPtrList* const* list, const float* clock, Fire fire)
{
    int pending = 0;
    // The list pointer is read again on each turn, because a handler that calls Clear sets it to
    // null, which ends the loop.
    for (int i = 0; *list && i < (*list)->count; i++) {
        Step* step = (Step*)(*list)->items[i];
        if (!step->armed) continue;
        if (*clock < step->time) {
            pending = 1;
            continue;
        }
        const int r = fire(step);
        if (r < 0) return -1;
        if (r > 0) return 0;
    }
    return pending;
}

}

int CActionSequence::FireCalls()
{
    return FirePass<CCallStep>(&calls, &clock, [this](CCallStep* step) {
        if (SenderGone()) return -1;
        // Has to come before the call, after which the step may no longer exist.
        step->armed = 0;
        // Copied: the handler may clear this sequence's steps.
        const CActionCallback cb = step->callback;
        cb.Call(sender);
        return clock < 0.0f ? 1 : 0;   // stopped by the handler
    });
}

int CActionSequence::UpdateCalls() { return FireCalls() > 0 ? 1 : 0; }

int CActionSequence::UpdateSounds()
{
    return FirePass<CSoundStep>(&sounds, &clock, [](CSoundStep* step) {
        step->armed = 0;
        step->sound->Play(0, 0, 0);
        return 0;
    });
}

int CActionSequence::UpdateVibrations()
{
    IWidgetDevice* device = application ? application->GetDevice() : nullptr;
    return FirePass<CVibrateStep>(&vibrations, &clock, [device](CVibrateStep* step) {
        // Without a device the step still counts as fired, so the run can end.
        step->armed = 0;
        if (device) device->Vibrate(step->pattern);
        return 0;
    });
}

void CActionSequence::Update(float dt)
{
    if (clock < 0.0f) return;
    updating++;
    // If the first dt is 0.5, a call at 0.3 and a sound at 0.1 come due together, and the call
    // fires first.
    clock += dt;
    int pending = 0;
    const int c = SenderGone() ? -1 : FireCalls();
    if (c < 0) {
        Stop();
    } else if (clock >= 0.0f) {
        pending = c;
        pending |= UpdateSounds();
        pending |= UpdateVibrations();
        if (!pending) Stop();
    }
    // A handler that stops and restarts the sequence nests a second Update in this one; only the
    // outermost may delete, since the outer ones still read members.
    if (--updating == 0 && doomed) {
        Clear();
        delete this;
    }
}

void CActionSequence::Clear()
{
    for (int i = 0; calls && i < calls->count; i++) delete (CCallStep*)calls->items[i];
    for (int i = 0; vibrations && i < vibrations->count; i++) delete (CVibrateStep*)vibrations->items[i];
    IWidgetResources* resources = application ? application->GetResources() : nullptr;
    for (int i = 0; sounds && i < sounds->count; i++) {
        CSoundStep* step = (CSoundStep*)sounds->items[i];
        // The sound is deleted here when there is no manager or the manager answers 0.
        if (!resources || resources->ReleaseSound(step->sound) == 0) delete step->sound;
        delete step;
    }
    delete calls;
    delete sounds;
    delete vibrations;
    calls = sounds = vibrations = nullptr;
    ForgetSender();
}
