/*
 * Moves pictures from Put on the main thread through a queue to Run on the worker, which decodes
 * them without holding the lock and appends the results to the finished list, where Take finds
 * them by client. One mutex guards the queues, the finished list and the busy fields. Changes that
 * bring work or free shared room set wake under the lock, and Unlock turns that into a signal.
 */
#include "client/VorlPictureDecoder.h"

#include <new>

#include "client/VorlPictureClient.h"
#include "graphics/TarrowSurface.h"

namespace {

void FreeSurface(CTarrowSurface* surface)
{
    if (!surface) return;
    surface->Release();
    delete surface;
}

// A finished surface counts against the budget when its client shares it.
int64_t SharedBytes(const CVorlPictureDecoder::SFinished* f)
{
    return f->surface && f->client->GetRoom() == CVorlPictureClient::SHARED ? f->surface->byteSize : 0;
}

}  // namespace

CVorlPictureDecoder::CVorlPictureDecoder(ITarrowSurfaceOwner* surfaceOwner)
    : owner(surfaceOwner), finishedBytes(0), busyClient(nullptr), busy(0), busyCancelled(0), wake(0),
      running(0)
{
}

CVorlPictureDecoder::~CVorlPictureDecoder()
{
    // Done here and not left to the base class, because Run uses members that are gone once this
    // destructor ends.
    Shutdown();
}

int CVorlPictureDecoder::Begin()
{
    running = Start();
    return running;
}

void CVorlPictureDecoder::Shutdown()
{
    // The thread is stopped first so that it cannot add a finished entry after the lists are
    // emptied, and without the lock, which Run needs to complete its last picture.
    Stop();
    running = 0;
    Lock();
    queue.Clear();
    singles.Clear();
    DropFinished(nullptr);
    Unlock();
}

void CVorlPictureDecoder::Unlock()
{
    // The flag is read and reset while the lock is still held; signalling after its release keeps
    // the woken thread from running straight into a held lock.
    const int signal = wake;
    wake = 0;
    lock.Unlock();
    if (signal) Signal();
}

void CVorlPictureDecoder::Forget(int index, int free)
{
    SFinished* f = (SFinished*)finished.items[index];
    // Reads the client's room through its pointer, so a client's entries must be forgotten while
    // it still exists; its destructor cancels for that reason.
    const int64_t bytes = SharedBytes(f);
    if (bytes > 0) {
        finishedBytes -= bytes;
        wake = 1;
    }
    if (free) FreeSurface(f->surface);
    finished.RemoveAt(index);
    delete f;
}

TarrowResult CVorlPictureDecoder::Put(const CVorlPictureClient* client, int playerId, int kind, const void* bytes,
                                      int size, int fitWidth, int fitHeight)
{
    if (!running) return TARROW_ERR_EMPTY;
    if (!client || !bytes || size <= 0 || size > QUEUE_BUDGET) return TARROW_ERR_ARGUMENT;
    const int single = client->GetRoom() == CVorlPictureClient::SINGLE;
    if (single && size > TARROW_PICTURE_MAX_BYTES) return TARROW_ERR_ARGUMENT;
    TarrowResult result = TARROW_ERR_MEMORY;
    Lock();
    // The old pictures go before the new one is queued, so they are lost even if that Put fails.
    if (single) {
        // One picture at a time: whatever it had and has not taken goes.
        DropQueued(client);
        DropFinished(client);
        if (singles.Put(playerId, kind, bytes, size, client, fitWidth, fitHeight)) result = TARROW_OK;
    } else if (!queue.IsFull(size) && queue.Put(playerId, kind, bytes, size, client, fitWidth, fitHeight)) {
        // Over the budget the newcomer is refused: those that came first (the
        // top of a list) stay, and nothing is decoded on this thread for room.
        result = TARROW_OK;
    }
    // Work for the thread.
    if (result == TARROW_OK) wake = 1;
    Unlock();
    return result;
}

int CVorlPictureDecoder::Take(const CVorlPictureClient* client, SFinished& out)
{
    Lock();
    int taken = 0;
    for (int i = 0; i < finished.count && !taken; i++) {
        SFinished* f = (SFinished*)finished.items[i];
        if (f->client != client) continue;
        // Copied out before Forget deletes the entry; passing 0 leaves the surface alive for the
        // caller.
        out = *f;
        Forget(i, 0);
        taken = 1;
    }
    Unlock();
    return taken;
}

void CVorlPictureDecoder::Cancel(const CVorlPictureClient* client)
{
    Lock();
    DropQueued(client);
    DropFinished(client);
    Unlock();
}

void CVorlPictureDecoder::DropQueued(const CVorlPictureClient* client)
{
    queue.Clear(client);
    singles.Clear(client);
    // The worker is using this picture without the lock, so it is only marked here; Run discards
    // the result.
    if (busy && busyClient == client) busyCancelled = 1;
}

int CVorlPictureDecoder::IsIdle()
{
    lock.Lock();
    const int idle = queue.GetCount() == 0 && singles.GetCount() == 0 && !busy && finished.count == 0;
    lock.Unlock();
    return idle;
}

int64_t CVorlPictureDecoder::GetQueuedBytes()
{
    lock.Lock();
    const int64_t bytes = queue.GetBytes();
    lock.Unlock();
    return bytes;
}

int CVorlPictureDecoder::GetCount(const CVorlPictureClient* client)
{
    lock.Lock();
    // A cancelled picture under way is no longer counted for its client, though IsIdle still sees
    // the decoder as busy.
    int n = queue.GetCount(client) + singles.GetCount(client) + (busy && busyClient == client && !busyCancelled);
    for (int i = 0; i < finished.count; i++) n += ((SFinished*)finished.items[i])->client == client;
    lock.Unlock();
    return n;
}

void CVorlPictureDecoder::DropFinished(const CVorlPictureClient* client)
{
    // Runs backwards because Forget removes the entry at i and shifts only those already visited.
    for (int i = finished.count - 1; i >= 0; i--)
        if (!client || ((SFinished*)finished.items[i])->client == client) Forget(i, 1);
}

int CVorlPictureDecoder::TakeNext(CVorlAvatarQueue::SPicture& out)
{
    if (singles.Take(out)) return 1;
    // The budget is checked before decoding, so one surface may overshoot it: with 63 MiB waiting,
    // a 4 MiB picture is still decoded, and at 67 MiB shared pictures wait.
    return finishedBytes < FINISHED_BUDGET && queue.Take(out);
}

void CVorlPictureDecoder::Run()
{
    while (KeepRunning()) {
        CVorlAvatarQueue::SPicture picture;
        lock.Lock();
        const int got = TakeNext(picture);
        if (got) {
            // Set in the same locked stretch that took the picture, so a Cancel finds it either
            // queued or under way, never in between.
            busy = 1;
            busyClient = picture.client;
            busyCancelled = 0;
        }
        lock.Unlock();
        if (!got) {
            WaitForSignal();
            continue;
        }
        // Without an entry the picture is dropped unreported; if only the surface cannot be
        // allocated, the client still gets an entry with the memory error.
        SFinished* done = new (std::nothrow) SFinished();
        CTarrowSurface* surface = done ? new (std::nothrow) CTarrowSurface() : nullptr;
        int result = TARROW_ERR_MEMORY;
        if (surface) {
            result = surface->LoadUntrusted(owner, picture.bytes.data(), (int)picture.bytes.size(),
                                            TARROW_PICTURE_MAX_PIXELS, picture.fitWidth, picture.fitHeight);
            if (result == TARROW_OK && surface->GetWidth() <= 0) result = TARROW_ERR_FORMAT;
            if (result != TARROW_OK) {
                FreeSurface(surface);
                surface = nullptr;
            }
        }
        lock.Lock();
        busy = 0;
        if (done && !busyCancelled) {
            done->client = picture.client;
            done->playerId = picture.playerId;
            done->kind = picture.kind;
            done->result = result;
            done->surface = surface;
            const int before = finished.count;
            if (finished.Add(done) != before) {
                finishedBytes += SharedBytes(done);
                // The list owns both now; nulling them turns the frees below into no-ops.
                done = nullptr;
                surface = nullptr;
            }
        }
        lock.Unlock();
        // Cancelled, or no room to hand it over.
        FreeSurface(surface);
        delete done;
    }
}
