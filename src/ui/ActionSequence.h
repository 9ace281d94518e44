#ifndef TARROW_UI_ACTIONSEQUENCE_H
#define TARROW_UI_ACTIONSEQUENCE_H

#include "core/TarrowPtrList.h"
#include "core/TarrowString.h"
#include "ui/ActionCallback.h"
#include "ui/Widget.h"

class IWidgetHost;
class ITarrowSoundSource;

// A timed list of steps that a widget event starts: call an action, play a
// sound, vibrate the device. Times are seconds after the start; a step fires
// once per run, when the clock has reached its time. Within one update every
// due call fires before any due sound, every due sound before any due
// vibration. A run ends when no step is left waiting; a start during a run is
// ignored.
//
// The run remembers its sender (the widget whose event started it) without
// owning it: once that widget is released or deleted, the run ends and no
// further step fires. A step's handler may tear its screen down, sequences
// included (CActionSequenceList::DeleteAll): a sequence that is updating
// then deletes itself when its update returns. Main thread only.
class CActionSequence {
public:
    struct CCallStep {
        int armed;
        float time;
        CActionCallback callback;
    };
    // Holds one reference to the sound, from the resource manager.
    struct CSoundStep {
        int armed;
        float time;
        ITarrowSoundSource* sound;
    };
    struct CVibrateStep {
        int armed;
        float time;
        int pattern;
    };

    CActionSequence();
    // Frees the name; owners call Clear first.
    ~CActionSequence();
    CActionSequence(const CActionSequence&) = delete;
    CActionSequence& operator=(const CActionSequence&) = delete;

    // Name copied, idle.
    int Init(const CTarrowString& name);
    // Gives the resource manager that takes sounds back and the device that vibrates.
    void SetApplication(IWidgetHost* application) { this->application = application; }
    IWidgetHost* GetApplication() const { return application; }
    const CTarrowString& GetName() const { return name; }

    // 2 for a negative time or a missing target; AddSound takes over the
    // caller's reference on success.
    int AddCall(float time, const CActionCallback& callback);
    int AddSound(float time, ITarrowSoundSource* sound);
    int AddVibrate(float time, int pattern);

    // Arms every step and fires those due at time 0 before returning.
    // Nothing while running. The sequence may be gone when it returns (see above).
    void Start(CWidget* sender);
    // The registry's callback of a sequence (context: the sequence); Start, 1.
    static int OnTrigger(CWidget* sender, void* context);
    void Update(float dt);
    // One firing pass over one kind of step; 1 while a step of that kind waits.
    int UpdateCalls();
    int UpdateSounds();
    int UpdateVibrations();
    // Idle; steps kept.
    void Stop();
    // Deletes every step (sounds go back to the resource manager), idle.
    void Clear();

    int IsRunning() const { return clock >= 0.0f; }
    float GetClock() const { return clock; }
    // The sender of the current run; null when idle or once it is gone.
    CWidget* GetSender() const;
    int GetCallCount() const { return calls ? calls->count : 0; }
    int GetSoundCount() const { return sounds ? sounds->count : 0; }
    int GetVibrateCount() const { return vibrations ? vibrations->count : 0; }
    const CCallStep* GetCall(int i) const { return (const CCallStep*)(*calls)[i]; }
    const CSoundStep* GetSound(int i) const { return (const CSoundStep*)(*sounds)[i]; }
    const CVibrateStep* GetVibrate(int i) const { return (const CVibrateStep*)(*vibrations)[i]; }

private:
    friend class CActionSequenceList;

    // The call pass; -1 when the sender went away (the run must end).
    int FireCalls();
    void ForgetSender();
    int SenderGone() const { return senderGuard && !senderGuard->Alive(); }
    static void Arm(CTarrowPtrList* list);

    IWidgetHost* application;
    CTarrowString name;
    float clock;
    CTarrowPtrList* calls;
    CTarrowPtrList* sounds;
    CTarrowPtrList* vibrations;
    CWidget* sender;
    CWidget::CGuard* senderGuard;
    int updating;   // depth of Update calls in progress
    int doomed;     // deleted by DeleteAll while updating: delete when the update returns
};

#endif
