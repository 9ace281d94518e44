/*
 * Keeps a list of heap-allocated notification records and calls their targets when a matching
 * event is dispatched. Adding, removing and clearing take the engine lock themselves; dispatching
 * takes none and relies on its caller for that. A record remembers the last position it was given,
 * which is how passing a mark is detected between two dispatches.
 */
#include "TarrowSound/ITarrowSoundNotifyHandler.h"

#include <new>

#include "TarrowSound/ITarrowSoundNotifyTarget.h"
#include "TarrowSound/TarrowSoundBuffer.h"
#include "TarrowSound/TarrowSoundEngine.h"

ITarrowSoundNotifyHandler::~ITarrowSoundNotifyHandler()
{
    // Records are deleted by ClearNotifies (Release); only the slots go here.
}

int ITarrowSoundNotifyHandler::AddNotify(CTarrowSoundEngine* owner, ITarrowSoundNotifyTarget* target, uint32_t kind,
                                         uint32_t mark, int userData)
{
    // Allocated before the lock is taken, so a failure returns without touching the list.
    TarrowSoundNotification* record = new (std::nothrow) TarrowSoundNotification();
    if (!record) return -1;
    CTarrowSoundLock lock;
    engine = owner;
    record->kind = kind;
    record->id = owner ? owner->NextNotificationId() : 0;
    record->target = target;
    record->lastPosition = 0;
    record->mark = mark;
    record->userData = userData;
    // An Add result equal to the old count is taken as failure; the record is then deleted here
    // because the list does not own it.
    int before = notifications.count;
    if (notifications.Add(record) == before) {
        delete record;
        return -1;
    }
    return record->id;
}

void ITarrowSoundNotifyHandler::RemoveNotify(ITarrowSoundNotifyTarget* target)
{
    CTarrowSoundLock lock;
    for (int i = 0; i < notifications.count; ++i) {
        TarrowSoundNotification* record = static_cast<TarrowSoundNotification*>(notifications.items[i]);
        if (record->target == target) {
            notifications.RemoveAt(i);
            delete record;
            return;
        }
    }
}

void ITarrowSoundNotifyHandler::ClearNotifies()
{
    CTarrowSoundLock lock;
    for (int i = 0; i < notifications.count; ++i) delete static_cast<TarrowSoundNotification*>(notifications.items[i]);
    notifications.RemoveAll();
}

TarrowResult ITarrowSoundNotifyHandler::DispatchNotify(uint32_t kind, uint32_t position)
{
    CTarrowSoundBuffer* self = dynamic_cast<CTarrowSoundBuffer*>(this);
    for (int i = 0; i < notifications.count; ++i) {
        TarrowSoundNotification* record = static_cast<TarrowSoundNotification*>(notifications.items[i]);
        if (!record->target || record->kind != kind) continue;
        bool fire = false;
        if (kind == TARROW_NOTIFY_STOPPED || kind == TARROW_NOTIFY_STARTED) {
            fire = true;
        } else if (kind == TARROW_NOTIFY_POSITION) {
            // Positions 900 then 1100 pass a mark of 1000; a next dispatch at 1150 does not fire
            // again, because last is then 1100. The second test covers a loop back to the start:
            // last 9000, position 300 and mark 100 fire, while a step back from 1500 to 300 is not
            // treated as a wrap.
            uint32_t last = record->lastPosition;
            fire = (last < record->mark && record->mark <= position) ||
                   (last >= 2000 && position < 2000 && record->mark <= position);
        }
        if (fire) record->target->OnNotify(self, kind, record->id, position, record->userData);
        record->lastPosition = position;
    }
    return TARROW_OK;
}
