#ifndef TARROW_NET_SOCKETENGINE_H
#define TARROW_NET_SOCKETENGINE_H

#include <atomic>

#include "core/TarrowArray.h"
#include "core/TarrowMutex.h"
#include "core/TarrowRunnable.h"
#include "core/TarrowString.h"
#include "core/TarrowThread.h"

class ISocketEngineHost;
class ISocketEngineObserver;

/*
===============================================================================

    One TCP link to a server, with a send thread and a receive thread.

    The main thread hands the engine whole byte blocks to send; once per frame
    Update delivers, in order, everything that happened on the link to the
    observer: received bytes as they came off the socket (no framing) and
    status events. Only a successful Connect (CONNECTED) and a Send without a
    live link (SOCKET_ERROR, SEND_FAILED) are reported at once, on the
    caller's thread. Once RECEIVE_BACKLOG bytes wait for Update, the receive
    thread reads no more until it has delivered them: the peer is held back
    by TCP instead of the program's memory growing with what it sends, and
    one frame handles at most about that much.

    Status events (kind, code):
        LINK_DOWN      NO_SOCKET       no socket could be made
                       THREAD_FAILED   a thread could not be started
                       NO_PIPE         the wake pipe could not be made (Init)
                       WAIT_FAILED     pselect failed
                       PEER_CLOSED     the peer closed, a read failed, or no
                                       memory for received bytes
        CONNECTED      0
        SOCKET_ERROR   CONNECT_FAILED  host unknown or the connect failed
                       SEND_FAILED     no live link, or a block could not be
                                       written in 5 tries
        TIMEOUT        NOT_WRITABLE    the socket was not writable in time
                       IDLE            nothing received for 4 waits in a row

    Lifecycle: Init (registered with the host, pipe made) -> Connect (socket
    and both threads) -> Disconnect (unlinked, still registered) -> Close
    (unregistered) -> Init again or delete. Connect and Disconnect block the
    calling thread: Connect for the name lookup and the TCP connect,
    Disconnect while the send queue drains (at most about a second) and the
    threads are joined.

    Threads: the send lock guards the send queue, the event lock the index of
    the current event queue and appends to it; neither is held while the
    observer runs, and no code holds both.

===============================================================================
*/
class CSocketEngine : public ITarrowRunnable {
public:
    enum Kind { LINK_DOWN = 0, CONNECTED = 1, SOCKET_ERROR = 2, TIMEOUT = 3 };
    enum Code {
        NO_SOCKET = 1,
        CONNECT_FAILED = 2,
        THREAD_FAILED = 4,
        WAIT_FAILED = 5,
        IDLE = 6,
        PEER_CLOSED = 7,
        NO_PIPE = 8,
        NOT_WRITABLE = 9,
        SEND_FAILED = 10
    };

    // Seconds without received data after which KeepAliveDue reports 1.
    static const float KEEP_ALIVE_SECONDS;
    // Receive waits (ms) before a wait counts as empty, and waits in a row
    // before IDLE; send waits for writability (ms) and tries per block.
    static constexpr int RECEIVE_WAIT_MS = 30000;
    static constexpr int IDLE_WAITS = 4;
    static constexpr int SEND_WAIT_MS = 1000;
    static constexpr int SEND_TRIES = 5;
    static constexpr int RECEIVE_BUFFER = 65536;
    // Received bytes not yet delivered at which reading pauses, and how often
    // (ms) a paused receive thread looks whether Update has taken them.
    static constexpr int RECEIVE_BACKLOG = 8 << 20;
    static constexpr int BACKLOG_WAIT_MS = 2;

    // One entry of the send queue {bytes, length, 0, 0}, or of an event
    // queue: status {null, 0, kind, code} or data {bytes, length, -1, 0}.
    struct SocketEvent {
        char* bytes;
        int length;
        int kind;
        int code;
    };

    // What both threads share: the engine they serve while they run.
    class LinkThread : public ITarrowThread {
    public:
        LinkThread() : engine(nullptr) {}
        // Keeps the engine, then starts the thread.
        int Start(CSocketEngine* engine);
        // Stops (joins) the thread, then forgets the engine.
        int Stop();

    protected:
        CSocketEngine* engine;
    };

    class SendThread : public LinkThread {
    public:
        SendThread() : buffer(nullptr), capacity(0) {}
        ~SendThread() override;
        void Run() override;

    private:
        // Writes the whole block: 1, or 0 after queueing the failure.
        int SendBlock(int length);

        char* buffer;      // grown to the largest block, never shrunk
        int capacity;
    };

    class ReceiveThread : public LinkThread {
    public:
        ~ReceiveThread() override;
        void Run() override;

    private:
        char buffer[RECEIVE_BUFFER];
    };

    CSocketEngine();
    ~CSocketEngine() override;

    // 0 without a host. Registers the engine with the host, makes the wake
    // pipe (queues NO_PIPE and returns 0 when it cannot) and returns 1.
    int Init(ISocketEngineHost* host, ISocketEngineObserver* observer);
    // Blocking. Resolves the host (IPv4), connects, starts both threads and
    // reports CONNECTED before returning 1; else queues the failure and
    // returns 0. A link still up is disconnected first, and events left from
    // an earlier link are dropped. Ports outside 1..65535 fail to connect.
    // The context is kept and not used.
    int Connect(const CTarrowString& host, int port, void* context);
    // Copies the block into the send queue; nothing for length <= 0; reports
    // SOCKET_ERROR, SEND_FAILED at once without a live link.
    void Send(const char* bytes, int length);
    // Lets the send queue drain (up to about a second), then shuts the
    // socket down, joins both threads and closes it. dropObserver non-zero
    // forgets the observer. No event is reported; events queued before stay
    // for the next Update. Nothing happens without a link.
    void Disconnect(int unused, int dropObserver);
    // Disconnects, drops every queued block and undelivered event, leaves
    // the host's runnable list and closes the wake pipe.
    void Close();
    // Delivers the events of the last frame (main thread, once per frame).
    void Update(float step) override;
    // 1 once KEEP_ALIVE_SECONDS of link-up frame time passed since the last
    // received data or the last 1; the idle time then starts again.
    int KeepAliveDue();
    // 1 while a link is up and both of its threads still run.
    int IsConnected() const;
    // 1 while a socket and its threads exist (also after a thread ended
    // after an error), that is until Disconnect.
    int HasLink() const;
    void QueueStatus(int kind, int code);
    void ClearSendQueue();

    // Shortened waits for tests (milliseconds; 0 or less keeps a value).
    void SetWaits(int receiveWaitMs, int sendWaitMs);
    // Events the link's threads queued that no Update has delivered yet (for
    // tests, which wait on it instead of sleeping).
    int GetQueuedEventCount();
    // Bytes of the data events among them.
    int GetQueuedBytes();
    ISocketEngineObserver* GetObserver() const { return observer.load(); }
    int GetPort() const { return port; }
    float GetIdleTime() const { return idleTime; }

private:
    class CQueue : public CTarrowArray<SocketEvent> {
    public:
        void RemoveFirst() { RemoveIndex(0); }
        // Frees every block and empties the queue (storage kept).
        void Drop();
    };

    void QueueEvent(char* bytes, int length, int kind, int code);
    // 1 while RECEIVE_BACKLOG or more received bytes wait for Update.
    int Backlogged();
    // Frees both event queues; a delivery in progress stops.
    void DropEvents();
    // A thread ended after an error: the link is no longer live.
    void MarkFailed() { failed.store(1); }
    void CloseSocket();
    int SendQueueLength();

    ISocketEngineHost* host;
    std::atomic<ISocketEngineObserver*> observer;
    std::atomic<int> stopping;
    std::atomic<int> failed;
    CQueue sendQueue;
    int inFlight;                 // 1 while the send thread writes a block (send lock)
    int current;                  // the event queue threads append to
    CQueue events[2];
    int queuedBytes;              // data bytes in the current event queue (event lock)
    ReceiveThread* receiveThread;
    SendThread* sendThread;
    CTarrowMutex eventLock;
    CTarrowMutex sendLock;
    int socketFd;
    int wakeRead;                 // wake pipe, -1 when not made
    int wakeWrite;
    int receiveWaitMs;
    int sendWaitMs;
    float idleTime;
    int port;
    CTarrowString hostName;
    void* context;
    unsigned generation;          // changes when queued events are dropped
    int registered;
};

#endif
