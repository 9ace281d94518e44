#include "client/VorlPictureDecoder.h"

#include <new>

#include "graphics/TarrowSurface.h"

namespace {

void FreeSurface(CTarrowSurface* surface)
{
    if (!surface) return;
    surface->Release();
    delete surface;
}

}  // namespace

CVorlPictureDecoder::CVorlPictureDecoder(ITarrowSurfaceOwner* surfaceOwner)
    : owner(surfaceOwner), finishedBytes(0), busyClient(nullptr), busy(0), busyCancelled(0), running(0)
{
}

CVorlPictureDecoder::~CVorlPictureDecoder()
{
    Shutdown();
}

int CVorlPictureDecoder::Begin()
{
    running = Start();
    return running;
}

void CVorlPictureDecoder::Shutdown()
{
    Stop();
    running = 0;
    lock.Lock();
    queue.Clear();
    DropFinished(nullptr);
    lock.Unlock();
}

int CVorlPictureDecoder::Put(const void* client, int playerId, int kind, const void* bytes, int size, int fitWidth,
                             int fitHeight)
{
    if (!running) return 0;
    lock.Lock();
    // Over the budget the newcomer is refused: those that came first (the
    // top of a list) stay, and nothing is decoded on this thread for room.
    const int queued = !queue.IsFull(size) && queue.Put(playerId, kind, bytes, size, client, fitWidth, fitHeight);
    lock.Unlock();
    if (queued) Signal();
    return queued;
}

int CVorlPictureDecoder::Take(const void* client, SFinished& out)
{
    lock.Lock();
    int taken = 0;
    for (int i = 0; i < finished.count; i++) {
        SFinished* f = (SFinished*)finished.items[i];
        if (f->client != client) continue;
        out = *f;
        if (f->surface) finishedBytes -= f->surface->byteSize;
        finished.RemoveAt(i);
        delete f;
        taken = 1;
        break;
    }
    lock.Unlock();
    // Room again for the thread, should it wait for it.
    if (taken) Signal();
    return taken;
}

void CVorlPictureDecoder::Cancel(const void* client)
{
    lock.Lock();
    queue.Clear(client);
    DropFinished(client);
    if (busy && busyClient == client) busyCancelled = 1;
    lock.Unlock();
}

int CVorlPictureDecoder::IsIdle()
{
    lock.Lock();
    const int idle = queue.GetCount() == 0 && !busy && finished.count == 0;
    lock.Unlock();
    return idle;
}

int CVorlPictureDecoder::GetCount(const void* client)
{
    lock.Lock();
    int n = queue.GetCount(client) + (busy && busyClient == client && !busyCancelled);
    for (int i = 0; i < finished.count; i++) n += ((SFinished*)finished.items[i])->client == client;
    lock.Unlock();
    return n;
}

void CVorlPictureDecoder::DropFinished(const void* client)
{
    for (int i = finished.count - 1; i >= 0; i--) {
        SFinished* f = (SFinished*)finished.items[i];
        if (client && f->client != client) continue;
        if (f->surface) finishedBytes -= f->surface->byteSize;
        FreeSurface(f->surface);
        delete f;
        finished.RemoveAt(i);
    }
}

void CVorlPictureDecoder::Run()
{
    while (KeepRunning()) {
        CVorlAvatarQueue::SPicture picture;
        lock.Lock();
        const int got = finishedBytes < FINISHED_BUDGET && queue.Take(picture);
        if (got) {
            busy = 1;
            busyClient = picture.client;
            busyCancelled = 0;
        }
        lock.Unlock();
        if (!got) {
            WaitForSignal();
            continue;
        }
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
        const int keep = done && !busyCancelled;
        if (keep) {
            done->client = picture.client;
            done->playerId = picture.playerId;
            done->kind = picture.kind;
            done->result = result;
            done->surface = surface;
            const int before = finished.count;
            if (finished.Add(done) != before) {
                if (surface) finishedBytes += surface->byteSize;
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
