/*
 * Runs one TCP link with a receiving and a sending thread and reports to an observer, mostly from
 * Update. Connect resolves and connects on the caller's thread and then starts both threads, so
 * Init, which makes the wake pipe, has to come first. Send copies blocks into a locked queue that
 * the sending thread empties. Both threads append data and statuses to one of two event queues;
 * Update swaps the queues under the lock and delivers the full one without it. Disconnect sets the
 * stopping flag, wakes both threads and joins them before the socket is closed.
 */
#include "net/SocketEngine.h"

#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <new>

#include "core/TarrowSleep.h"
#include "net/ISocketEngineHost.h"
#include "net/ISocketEngineObserver.h"

// Seconds without delivered data on a live link after which KeepAliveDue answers 1.
const float CSocketEngine::KEEP_ALIVE_SECONDS = 30.0f;

namespace {

const int STOP_WORD = -1;

// Reads every whole word waiting in the wake pipe: 1 when one was the stop word.
int DrainWakePipe(int fd)
{
    // The pipe does not block, so the loop ends as soon as it is empty. A write as small as one
    // word is atomic on a pipe, so no half word is read.
    int found = 0;
    int word;
    while (read(fd, &word, sizeof word) == (ssize_t)sizeof word) {
        if (word == STOP_WORD) found = 1;
    }
    return found;
}

}  // namespace

void CSocketEngine::CQueue::Drop()
{
    // Takes no lock; where threads may still append, the caller holds it. Status events carry null
    // bytes, which delete[] accepts.
    for (int i = 0; i < count; i++) delete[] items[i].bytes;
    count = 0;
}

CSocketEngine::CSocketEngine()
    : host(nullptr), observer(nullptr), stopping(0), failed(0), inFlight(0), current(0), queuedBytes(0),
      receiveThread(nullptr), sendThread(nullptr), socketFd(-1), wakeRead(-1), wakeWrite(-1),
      receiveWaitMs(RECEIVE_WAIT_MS), sendWaitMs(SEND_WAIT_MS), idleTime(0.0f), port(0), context(nullptr), generation(0), registered(0)
{
}

// Does not take the engine off the host's runnable list; only Close does that.
CSocketEngine::~CSocketEngine()
{
    // Owners call Close first; whatever is left must not outlive the engine.
    Disconnect(0, 0);
    if (wakeRead >= 0) close(wakeRead);
    if (wakeWrite >= 0) close(wakeWrite);
    sendQueue.Drop();
    events[0].Drop();
    events[1].Drop();
}

int CSocketEngine::Init(ISocketEngineHost* newHost, ISocketEngineObserver* newObserver)
{
    if (!newHost) return 0;
    // A second Init closes the first one, so the engine is not on a runnable list twice.
    if (host || wakeRead >= 0) Close();
    host = newHost;
    observer.store(newObserver);
    idleTime = 0.0f;
    host->AddRunnable(this);
    registered = 1;
    socketFd = -1;
    int ends[2];
    // Neither end blocks, so a full pipe cannot hang Disconnect and an empty one cannot hang
    // DrainWakePipe.
    if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) {
        // The engine stays registered although Init fails, so that Update can still deliver this
        // status. Connect then refuses, because wakeRead is below 0.
        QueueStatus(LINK_DOWN, NO_PIPE);
        return 0;
    }
    wakeRead = ends[0];
    wakeWrite = ends[1];
    return 1;
}

void CSocketEngine::SetWaits(int receiveMs, int sendMs)
{
    // Values of 0 or less keep the old wait; a negative one would make poll wait without limit.
    if (receiveMs > 0) receiveWaitMs = receiveMs;
    if (sendMs > 0) sendWaitMs = sendMs;
}

int CSocketEngine::GetQueuedEventCount()
{
    eventLock.Lock();
    // Counts the queue being filled now, not a batch that Update is delivering.
    const int count = events[current].GetCount();
    eventLock.Unlock();
    return count;
}

int CSocketEngine::GetQueuedBytes()
{
    eventLock.Lock();
    const int bytes = queuedBytes;
    eventLock.Unlock();
    return bytes;
}

int CSocketEngine::Backlogged()
{
    // Measured in bytes, so statuses, which have length 0, do not add to it. Update sets the sum
    // to 0 at the swap, before the batch is delivered.
    return GetQueuedBytes() >= RECEIVE_BACKLOG;
}

// Blocks the caller during name lookup and connect. Failures are queued and reach the observer
// with a later Update, while success is reported before the call returns. Events of the previous
// link are dropped first.
int CSocketEngine::Connect(const CTarrowString& hostText, int newPort, void* newContext)
{
    Disconnect(0, 0);
    DropEvents();
    port = newPort;
    context = newContext;
    idleTime = 0.0f;
    hostName = hostText;
    failed.store(0);

    if (newPort < 1 || newPort > 65535 || hostText.IsEmpty() || wakeRead < 0) {
        QueueStatus(SOCKET_ERROR, CONNECT_FAILED);
        return 0;
    }
    char* name = new (std::nothrow) char[hostText.GetLength() + 1];
    if (!name) {
        QueueStatus(SOCKET_ERROR, CONNECT_FAILED);
        return 0;
    }
    hostText.ToChars(name);
    addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    const int looked = getaddrinfo(name, nullptr, &hints, &found);
    delete[] name;
    if (looked != 0 || !found) {
        if (found) freeaddrinfo(found);
        QueueStatus(SOCKET_ERROR, CONNECT_FAILED);
        return 0;
    }
    // Only the first IPv4 address found is tried. The lookup had no service name, so the port is
    // filled in here.
    sockaddr_in address;
    memcpy(&address, found->ai_addr, sizeof address);
    freeaddrinfo(found);
    address.sin_family = AF_INET;
    address.sin_port = htons((uint16_t)newPort);

    socketFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (socketFd < 0) {
        socketFd = -1;
        QueueStatus(LINK_DOWN, NO_SOCKET);
        return 0;
    }
    int result;
    do {
        result = connect(socketFd, (const sockaddr*)&address, sizeof address);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        CloseSocket();
        QueueStatus(SOCKET_ERROR, CONNECT_FAILED);
        return 0;
    }

    receiveThread = new (std::nothrow) ReceiveThread();
    if (!receiveThread || receiveThread->Start(this) != 1) {
        delete receiveThread;
        receiveThread = nullptr;
        CloseSocket();
        QueueStatus(LINK_DOWN, THREAD_FAILED);
        return 0;
    }
    sendThread = new (std::nothrow) SendThread();
    if (!sendThread || sendThread->Start(this) != 1) {
        delete sendThread;
        sendThread = nullptr;
        // Undone by hand, because Disconnect does nothing without both threads. The flag is set
        // before the shutdown so that the receive thread takes the end of the stream for a stop
        // and reports no failure.
        stopping.store(1);
        shutdown(socketFd, SHUT_RDWR);
        receiveThread->Stop();
        delete receiveThread;
        receiveThread = nullptr;
        CloseSocket();
        DrainWakePipe(wakeRead);
        stopping.store(0);
        QueueStatus(LINK_DOWN, THREAD_FAILED);
        return 0;
    }
    ISocketEngineObserver* o = observer.load();
    if (o) o->OnSocketStatus(CONNECTED, 0);
    return 1;
}

void CSocketEngine::Send(const char* bytes, int length)
{
    if (length <= 0 || !bytes) return;
    // No link and no memory both leave copy null and end in the SEND_FAILED report below.
    char* copy = IsConnected() ? new (std::nothrow) char[length] : nullptr;
    if (copy) {
        memcpy(copy, bytes, length);
        SocketEvent entry = { copy, length, 0, 0 };
        sendLock.Lock();
        const bool wasEmpty = sendQueue.count == 0;
        const bool added = sendQueue.Add(entry) == TARROW_OK;
        // Signalled only when the queue was empty; with blocks still waiting the send thread goes
        // on by itself.
        if (added && wasEmpty) sendThread->Signal();
        sendLock.Unlock();
        if (added) return;
        delete[] copy;
    }
    ISocketEngineObserver* o = observer.load();
    if (o) o->OnSocketStatus(SOCKET_ERROR, SEND_FAILED);
}

int CSocketEngine::SendQueueLength()
{
    sendLock.Lock();
    // A block taken off the queue but still being written counts too; without it Disconnect could
    // cut that block short.
    const int n = sendQueue.count + inFlight;
    sendLock.Unlock();
    return n;
}

void CSocketEngine::Disconnect(int, int dropObserver)
{
    if (!HasLink() || stopping.load()) return;
    // The blocks queued so far, and the one being written, go out first.
    for (int i = 0; i < 101; i++) {
        // At most 101 rounds of 10 ms, about a second. It ends early when all is written or the
        // send thread has ended; what is left after that is dropped.
        if (SendQueueLength() == 0 || !sendThread->IsRunning()) break;
        sendThread->Signal();
        TE_Sleep(10);
    }
    ClearSendQueue();
    // Set before the stop word and the shutdown, so that a woken thread already sees it and leaves
    // without reporting an error.
    stopping.store(1);
    const int word = STOP_WORD;
    if (write(wakeWrite, &word, sizeof word) < 0) {
        // A full pipe already wakes the receive thread.
    }
    // Both threads leave their blocking calls; the number stays ours until
    // they are joined.
    shutdown(socketFd, SHUT_RDWR);
    sendThread->Stop();
    delete sendThread;
    sendThread = nullptr;
    receiveThread->Stop();
    delete receiveThread;
    receiveThread = nullptr;
    CloseSocket();
    // A stop word left by a thread that ended early must not end the next link's.
    DrainWakePipe(wakeRead);
    if (dropObserver) observer.store(nullptr);
    port = 0;
    hostName.Empty();
    failed.store(0);
    stopping.store(0);
}

// The threads use the pipe and the queues, so the link goes first. Undelivered events are dropped,
// and the engine needs Init again before another Connect.
void CSocketEngine::Close()
{
    Disconnect(0, 0);
    ClearSendQueue();
    DropEvents();
    if (registered && host) host->RemoveRunnable(this);
    registered = 0;
    if (wakeRead >= 0) close(wakeRead);
    if (wakeWrite >= 0) close(wakeWrite);
    wakeRead = wakeWrite = -1;
    port = 0;
    host = nullptr;
}

void CSocketEngine::Update(float step)
{
    if (IsConnected()) idleTime += step;
    eventLock.Lock();
    // With current at 0, queue 0 is delivered and the threads go on in queue 1.
    const int deliver = current;
    current ^= 1;
    queuedBytes = 0;
    const unsigned batch = generation;
    eventLock.Unlock();

    // Threads append only to the other queue now.
    CQueue& queue = events[deliver];
    for (int i = 0; i < queue.count; i++) {
        SocketEvent event = queue.items[i];
        // The block leaves the queue before the callback: if the observer closes or reconnects,
        // DropEvents frees the queued blocks, and this one must stay valid until the delete below.
        queue.items[i].bytes = nullptr;
        // Loaded anew for each event, since a callback may have dropped the observer; events
        // without one are freed undelivered.
        ISocketEngineObserver* o = observer.load();
        if (o) {
            if (event.kind == -1) {
                idleTime = 0.0f;
                o->OnSocketData(event.bytes, event.length);
            } else {
                o->OnSocketStatus(event.kind, event.code);
            }
        }
        delete[] event.bytes;
        // Closed or reconnected meanwhile: the rest of the batch was dropped.
        if (generation != batch) return;
    }
    queue.Drop();
}

int CSocketEngine::KeepAliveDue()
{
    // Asking also resets: after a 1 the next comes only after another 30 idle seconds.
    if (idleTime < KEEP_ALIVE_SECONDS) return 0;
    idleTime = 0.0f;
    return 1;
}

int CSocketEngine::HasLink() const
{
    // Stays true after a failure, so that Disconnect still joins the threads and closes the socket
    // of a failed link; IsConnected is the test for a usable one.
    return socketFd >= 0 && receiveThread && sendThread;
}

int CSocketEngine::IsConnected() const
{
    return !stopping.load() && !failed.load() && HasLink();
}

void CSocketEngine::QueueStatus(int kind, int code)
{
    QueueEvent(nullptr, 0, kind, code);
}

void CSocketEngine::QueueEvent(char* bytes, int length, int kind, int code)
{
    // Takes ownership of bytes and frees them when the queue cannot grow. Kind -1 marks data,
    // which Update passes to OnSocketData.
    SocketEvent event = { bytes, length, kind, code };
    eventLock.Lock();
    const bool added = events[current].Add(event) == TARROW_OK;
    if (added) queuedBytes += length;
    eventLock.Unlock();
    if (!added) delete[] bytes;
}

void CSocketEngine::DropEvents()
{
    eventLock.Lock();
    events[0].Drop();
    events[1].Drop();
    queuedBytes = 0;
    // Tells an Update that is in the middle of a batch to stop, as its remaining events are gone.
    generation++;
    eventLock.Unlock();
}

void CSocketEngine::ClearSendQueue()
{
    sendLock.Lock();
    sendQueue.Drop();
    sendLock.Unlock();
}

void CSocketEngine::CloseSocket()
{
    if (socketFd >= 0) close(socketFd);
    socketFd = -1;
}

// --- the threads ---

CSocketEngine::SendThread::~SendThread()
{
    ITarrowThread::Stop();
    delete[] buffer;
}

int CSocketEngine::LinkThread::Start(CSocketEngine* e)
{
    // Set before the thread starts, because Run reads it first, and cleared in Stop only after the
    // base class has stopped the thread.
    engine = e;
    return ITarrowThread::Start();
}

int CSocketEngine::LinkThread::Stop()
{
    const int result = ITarrowThread::Stop();
    engine = nullptr;
    return result;
}

void CSocketEngine::SendThread::Run()
{
    CSocketEngine* e = engine;
    while (KeepRunning() && !e->stopping.load()) {
        e->sendLock.Lock();
        if (e->sendQueue.count == 0) {
            e->sendLock.Unlock();
            WaitForSignal();
            continue;
        }
        // The block moves into the thread's own buffer, which grows to the largest block so far.
        // Writing then needs no lock, and Send does not wait for the network.
        SocketEvent block = e->sendQueue.items[0];
        if (block.length > capacity) {
            char* grown = new (std::nothrow) char[block.length];
            if (!grown) {
                e->sendQueue.Drop();
                e->sendLock.Unlock();
                e->MarkFailed();
                e->QueueStatus(SOCKET_ERROR, SEND_FAILED);
                return;
            }
            delete[] buffer;
            buffer = grown;
            capacity = block.length;
        }
        memcpy(buffer, block.bytes, block.length);
        delete[] block.bytes;
        e->sendQueue.RemoveFirst();
        // Set under the same lock as the removal, so SendQueueLength sees no moment in which the
        // block is in neither place.
        e->inFlight = 1;
        e->sendLock.Unlock();

        const int sent = e->stopping.load() ? 0 : SendBlock(block.length);
        e->sendLock.Lock();
        e->inFlight = 0;
        e->sendLock.Unlock();
        if (!sent) return;
        TE_Sleep(1);
    }
}

// Returns 1 when the whole block is written. On 0 it has either reported the failure itself or was
// stopped, so Run just ends.
int CSocketEngine::SendThread::SendBlock(int length)
{
    CSocketEngine* e = engine;
    int done = 0;
    int tries = 0;
    int kind = SOCKET_ERROR, code = SEND_FAILED;
    while (done < length) {
        if (e->stopping.load()) return 0;
        pollfd writable = { e->socketFd, POLLOUT, 0 };
        // The limit holds for each wait, not for the block, so a slow peer that keeps taking bytes
        // does not time out.
        const int ready = poll(&writable, 1, e->sendWaitMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) {
            kind = LINK_DOWN;
            code = WAIT_FAILED;
            break;
        }
        if (ready == 0) {
            kind = TIMEOUT;
            code = NOT_WRITABLE;
            break;
        }
        // The rest of a partly written block follows; a reset peer gives an
        // error here instead of a signal.
        const ssize_t n = send(e->socketFd, buffer + done, length - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            // Of 5000 bytes, a send that takes 3000 leaves 2000 to go from offset 3000. Progress
            // resets tries, so only SEND_TRIES fruitless sends in a row end the link.
            done += (int)n;
            tries = 0;
            continue;
        }
        if (++tries >= SEND_TRIES) break;
    }
    if (done == length) return 1;
    if (e->stopping.load()) return 0;
    e->MarkFailed();
    e->ClearSendQueue();
    e->QueueStatus(kind, code);
    return 0;
}

// --- receive thread ---

CSocketEngine::ReceiveThread::~ReceiveThread()
{
    ITarrowThread::Stop();
}

void CSocketEngine::ReceiveThread::Run()
{
    CSocketEngine* e = engine;
    int waits = 0;     // empty waits in a row
    int empties = 0;   // empty reads in a row
    // These stand unless a wait fails or times out, so a read error or a lack of memory is
    // reported as PEER_CLOSED too.
    int kind = LINK_DOWN, code = PEER_CLOSED;
    while (KeepRunning() && !e->stopping.load()) {
        if (e->Backlogged()) {
            // The peer waits until Update has taken what came; no idle wait.
            pollfd wake = { e->wakeRead, POLLIN, 0 };
            // Waits on the pipe alone: the unread socket would be ready at once and turn this into
            // a busy loop. Room made by Update is noticed after at most BACKLOG_WAIT_MS.
            if (poll(&wake, 1, BACKLOG_WAIT_MS) > 0 && DrainWakePipe(e->wakeRead)) return;
            if (!e->observer.load()) return;
            continue;
        }
        pollfd fds[2] = { { e->socketFd, POLLIN, 0 }, { e->wakeRead, POLLIN, 0 } };
        const int ready = poll(fds, 2, e->receiveWaitMs);
        if ((fds[1].revents & POLLIN) && DrainWakePipe(e->wakeRead)) return;
        if (!e->observer.load() || e->stopping.load()) return;
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) {
            code = WAIT_FAILED;
            break;
        }
        if (ready == 0) {
            // The link times out after IDLE_WAITS empty waits in a row, each of receiveWaitMs;
            // received data starts the count again.
            if (++waits < IDLE_WAITS) continue;
            kind = TIMEOUT;
            code = IDLE;
            break;
        }
        if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) break;
        // Hang-up and error are read as well, since recv still returns data that came before them.
        const ssize_t n = recv(e->socketFd, buffer, sizeof buffer, 0);
        if (e->stopping.load()) return;
        if (n == 0) {
            if (++empties < IDLE_WAITS) continue;
            break;
        }
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        char* block = new (std::nothrow) char[n];
        if (!block) break;
        memcpy(block, buffer, n);
        // The block now belongs to the event queue, which frees it after delivery or when it
        // cannot be added.
        e->QueueEvent(block, (int)n, -1, 0);
        waits = 0;
        empties = 0;
    }
    // An end asked for by Disconnect is not a failure and queues no status.
    if (e->stopping.load() || !KeepRunning()) return;
    e->MarkFailed();
    e->QueueStatus(kind, code);
}
