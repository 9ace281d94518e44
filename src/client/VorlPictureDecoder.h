#ifndef TARROW_CLIENT_VORLPICTUREDECODER_H
#define TARROW_CLIENT_VORLPICTUREDECODER_H

#include <stdint.h>

#include "client/VorlAvatarQueue.h"
#include "core/TarrowMutex.h"
#include "core/TarrowPtrList.h"
#include "core/TarrowThread.h"

class CTarrowSurface;
class CVorlPictureClient;
class ITarrowSurfaceOwner;

/*
 * Decodes pictures from the server (avatars, the advert's image) on a worker
 * thread of its own, so that no frame waits for one. Pictures belong to
 * clients (CVorlPictureClient: each list, screen or advert holds one, puts
 * its pictures and takes them back through it, and cancels them when it
 * ends). The main thread puts a copy of the bytes in; the thread decodes
 * them in that order (CTarrowSurface::LoadUntrusted, in the owner's format,
 * with the picture's fit box), and the main thread takes each finished
 * surface back to make its texture: the thread makes no GL call and touches
 * nothing but its queues, its finished list and the surfaces it makes.
 *
 * Shared clients' pictures wait within QUEUE budget bytes (a picture that
 * does not fit beside those queued is refused with 7: the client keeps the
 * request and puts it again when there is room), and their finished
 * surfaces within FINISHED_BUDGET bytes of pixels: the thread waits while
 * they hold more. A single client's one picture has room of its own beside
 * both and goes first. Every path that frees room (a take, a cancel, a
 * finished picture dropped) wakes the thread. Nothing goes back to a client
 * that cancelled, not even the picture under way.
 *
 * Begin, Shutdown, IsIdle, GetQueuedBytes and the clients' operations belong
 * to the main thread.
 */
class CVorlPictureDecoder : public ITarrowThread {
public:
    // Pixel bytes of shared clients' finished surfaces that may wait to be taken.
    enum { FINISHED_BUDGET = 64 << 20 };
    // Bytes that shared clients' queued pictures may hold together.
    enum { QUEUE_BUDGET = CVorlAvatarQueue::BUDGET };

    struct SFinished {
        const CVorlPictureClient* client = nullptr;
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
    // 1 when nothing is queued, under way or waiting to be taken.
    int IsIdle();
    // Bytes that shared clients' queued pictures hold now.
    int64_t GetQueuedBytes();

    void Run() override;

private:
    friend class CVorlPictureClient;

    // The client's operations (CVorlPictureClient's, which see). A newer
    // picture of the same client, player and kind takes the place of the
    // queued one.
    TarrowResult Put(const CVorlPictureClient* client, int playerId, int kind, const void* bytes, int size,
                     int fitWidth, int fitHeight);
    int Take(const CVorlPictureClient* client, SFinished& out);
    void Cancel(const CVorlPictureClient* client);
    int GetCount(const CVorlPictureClient* client);

    // Takes the lock for a change that may free room.
    void Lock() { lock.Lock(); }
    // Lets the lock go, and wakes the thread when room or work came meanwhile.
    void Unlock();
    // The one place that takes a finished entry out: its surface is freed
    // (when free is set) and the room it held is given back; the lock is held.
    void Forget(int index, int free);
    // Forgets the finished entries of a client (null: all); the lock is held.
    void DropFinished(const CVorlPictureClient* client);
    // Drops a client's queued pictures and the one under way; the lock is held.
    void DropQueued(const CVorlPictureClient* client);
    // The next picture the thread may decode; the lock is held.
    int TakeNext(CVorlAvatarQueue::SPicture& out);

    ITarrowSurfaceOwner* owner;
    CTarrowMutex lock;               // guards everything below
    CVorlAvatarQueue queue;          // shared clients' pictures
    CVorlAvatarQueue singles;        // single clients' pictures, in room of their own
    CTarrowPtrList finished;         // SFinished*, owned, oldest first
    int64_t finishedBytes;           // pixels of shared clients' finished surfaces
    const CVorlPictureClient* busyClient;   // client of the picture under way
    int busy;
    int busyCancelled;
    int wake;                        // room or work came since the lock was taken
    int running;                     // the thread was started (main thread only)
};

#endif
