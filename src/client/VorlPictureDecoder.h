#ifndef TARROW_CLIENT_VORLPICTUREDECODER_H
#define TARROW_CLIENT_VORLPICTUREDECODER_H

#include <stdint.h>

#include "client/VorlAvatarQueue.h"
#include "core/TarrowMutex.h"
#include "core/TarrowPtrList.h"
#include "core/TarrowThread.h"

class CTarrowSurface;
class ITarrowSurfaceOwner;

/*
 * Decodes pictures from the server (avatars, the advert's image) on a worker
 * thread of its own, so that no frame waits for one. The main thread puts a
 * copy of the bytes in (a CVorlAvatarQueue: a picture that its byte budget
 * cannot take beside those queued is refused, so the first to come stay),
 * the thread decodes them in that order (CTarrowSurface::LoadUntrusted, in
 * the owner's format, with the picture's fit box), and the main thread takes each finished surface
 * back to make its texture: the thread makes no GL call and touches nothing
 * but its queue, its finished list and the surfaces it makes. Pictures are
 * for a client (the object that put them, only compared, never used), whose
 * pictures Cancel drops, the one being decoded included: nothing goes back
 * to a client that cancelled. Finished surfaces wait up to FINISHED_BUDGET
 * bytes of pixels; the thread waits while they hold more.
 *
 * Put, Take, Cancel, Begin and Shutdown belong to the main thread.
 */
class CVorlPictureDecoder : public ITarrowThread {
public:
    // Pixel bytes of finished surfaces that may wait to be taken.
    enum { FINISHED_BUDGET = 64 << 20 };

    struct SFinished {
        const void* client = nullptr;
        int playerId = 0;
        int kind = 0;
        int result = 0;                      // LoadUntrusted's
        CTarrowSurface* surface = nullptr;   // the taker's on 1 (no texture yet), else null
    };

    // Surfaces are made for the owner (its pixel format), which outlives the thread.
    explicit CVorlPictureDecoder(ITarrowSurfaceOwner* owner);
    // Shutdown.
    ~CVorlPictureDecoder() override;

    // Starts the thread; 1, or 0 when it could not be made (Put then refuses).
    int Begin();
    // Stops and joins the thread (a decode under way ends first) and frees
    // every queued picture and finished surface. Begin may start it again.
    void Shutdown();

    // Queues a copy of the picture (CVorlAvatarQueue::Put; a newer one of the
    // same client, player and kind takes the place of the queued one); 1
    // queued, 0 refused (no thread, no bytes, no room in the budget).
    int Put(const void* client, int playerId, int kind, const void* bytes, int size, int fitWidth = 0,
            int fitHeight = 0);
    // The oldest finished picture of the client; 1 when one was taken.
    int Take(const void* client, SFinished& out);
    // Drops the client's queued and finished pictures; the one being
    // decoded for it is dropped when done.
    void Cancel(const void* client);
    // 1 when nothing is queued, under way or waiting to be taken.
    int IsIdle();
    // The client's pictures: queued, under way and finished but not taken.
    int GetCount(const void* client);

    void Run() override;

private:
    // Frees the finished entries of a client (null: all); the lock is held.
    void DropFinished(const void* client);

    ITarrowSurfaceOwner* owner;
    CTarrowMutex lock;               // guards everything below
    CVorlAvatarQueue queue;
    CTarrowPtrList finished;         // SFinished*, owned, oldest first
    int64_t finishedBytes;
    const void* busyClient;          // client of the picture under way
    int busy;
    int busyCancelled;
    int running;                     // the thread was started (main thread only)
};

#endif
