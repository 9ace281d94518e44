// The socket engine on loopback against a scripted peer: connect, delivery
// through Update, failures and their events, time-outs, and the cycle of
// connect, disconnect and close.
#include "net/ISocketEngineObserver.h"
#include "net/SocketEngine.h"

#include "NetTestHost.h"
#include "ScriptedServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

struct Recorder : ISocketEngineObserver {
    void OnSocketStatus(int kind, int code) override
    {
        statuses.push_back({ kind, code });
        if (closeOnStatus) engine->Close();
    }
    void OnSocketData(const char* bytes, int length) override
    {
        data.insert(data.end(), bytes, bytes + length);
        chunks++;
        if (closeOnData) engine->Close();
    }
    bool Has(int kind, int code) const
    {
        for (auto& s : statuses) {
            if (s.first == kind && s.second == code) return true;
        }
        return false;
    }
    std::vector<std::pair<int, int>> statuses;
    Bytes data;
    int chunks = 0;
    bool closeOnData = false;
    bool closeOnStatus = false;
    CSocketEngine* engine = nullptr;
};

// An engine registered with a runnable list, a peer listening.
struct Link : ::testing::Test {
    void SetUp() override
    {
        ASSERT_NE(server.Listen(), 0);
        ASSERT_EQ(engine.Init(&runnables, &observer), 1);
        observer.engine = &engine;
    }
    void TearDown() override { engine.Close(); }
    int Connect() { return engine.Connect(CTarrowString("127.0.0.1"), server.Port(), nullptr); }
    // The peer's side, then a frame that moves no frame time.
    void Step()
    {
        server.Pump(2);
        runnables.Frame(0.0f);
    }
    bool Until(const std::function<bool()>& done) { return TestWait::Until(done, [&] { Step(); }); }
    // Connected with the peer's side accepted.
    void Linked()
    {
        ASSERT_EQ(Connect(), 1);
        ASSERT_TRUE(Until([&] { return server.Count() == 1; }));
    }

    CScriptedServer server;
    CTestRunnables runnables;
    Recorder observer;
    CSocketEngine engine;
};

}  // namespace

TEST_F(Link, ConnectReportsAtOnceAndDataArrivesInOrderThroughUpdate)
{
    ASSERT_EQ(Connect(), 1);
    // Reported inside Connect, on this thread.
    ASSERT_EQ(observer.statuses.size(), 1u);
    EXPECT_EQ(observer.statuses[0], std::make_pair(1, 0));
    EXPECT_TRUE(engine.IsConnected());
    ASSERT_TRUE(Until([&] { return server.Count() == 1; }));

    // Byte by byte (each read off the socket before the next is sent), then
    // one element of 100000 bytes.
    Bytes expected;
    for (int i = 0; i < 64; i++) {
        const Bytes one = { (uint8_t)i };
        ASSERT_TRUE(server.Send(0, one));
        expected.push_back((uint8_t)i);
        ASSERT_TRUE(TestWait::Until([&] { return engine.GetQueuedEventCount() > i; })) << i;
    }
    Bytes big(100000);
    for (size_t i = 0; i < big.size(); i++) big[i] = (uint8_t)(i * 7);
    ASSERT_TRUE(server.Send(0, big));
    expected.insert(expected.end(), big.begin(), big.end());
    ASSERT_TRUE(Until([&] { return observer.data.size() >= expected.size(); }));
    EXPECT_TRUE(observer.data == expected);
    EXPECT_GT(observer.chunks, 2);
}

TEST_F(Link, LargeBlocksGoOutWholeAndInOrder)
{
    Linked();
    // Larger than the socket buffers, so single writes are cut short.
    Bytes first(4 << 20), second(1000);
    for (size_t i = 0; i < first.size(); i++) first[i] = (uint8_t)(i * 13 + 1);
    for (size_t i = 0; i < second.size(); i++) second[i] = (uint8_t)(255 - i);
    engine.Send((const char*)first.data(), (int)first.size());
    engine.Send((const char*)second.data(), (int)second.size());
    engine.Send("", 0);
    ASSERT_TRUE(Until([&] { return server.Received(0).size() >= first.size() + second.size(); }));
    EXPECT_TRUE(server.Received(0) == Join(first, second));
    EXPECT_EQ(observer.statuses.size(), 1u);
}

TEST_F(Link, PeerCloseEndsTheLinkAndLaterSendsFailAtOnce)
{
    Linked();
    server.Close(0);
    ASSERT_TRUE(Until([&] { return observer.Has(0, 7); }));
    // The receive thread has ended: the link is no longer live.
    EXPECT_FALSE(engine.IsConnected());
    EXPECT_TRUE(engine.HasLink());
    observer.statuses.clear();
    engine.Send("\x01\x02", 2);
    ASSERT_EQ(observer.statuses.size(), 1u);
    EXPECT_EQ(observer.statuses[0], std::make_pair(2, 10));
    engine.Disconnect(0, 0);
    EXPECT_FALSE(engine.HasLink());
}

TEST_F(Link, SendToAResetPeerReportsInsteadOfKillingTheProgram)
{
    Linked();
    server.Close(0, true);
    usleep(20000);
    // Writes into the reset connection: without MSG_NOSIGNAL SIGPIPE ends the test program.
    for (int i = 0; i < 50 && engine.IsConnected(); i++) {
        engine.Send("\xBF\x2C\x03\x80\x01\xFF", 6);
        Step();
    }
    ASSERT_TRUE(Until([&] { return observer.Has(0, 7) || observer.Has(2, 10); }));
    EXPECT_FALSE(engine.IsConnected());
}

TEST_F(Link, ConnectFailuresAreQueuedForTheNextUpdate)
{
    // A port nobody listens on any more.
    int freePort;
    {
        CScriptedServer gone;
        freePort = gone.Listen();
    }
    struct Case {
        const char* host;
        int port;
    };
    const Case cases[] = { { "127.0.0.1", freePort }, { "127.0.0.1", 0 }, { "127.0.0.1", 65536 },
                           { "127.0.0.1", -1 },       { "", 5000 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.host) + ":" + std::to_string(c.port));
        observer.statuses.clear();
        EXPECT_EQ(engine.Connect(CTarrowString(c.host), c.port, nullptr), 0);
        EXPECT_TRUE(observer.statuses.empty());
        EXPECT_FALSE(engine.IsConnected());
        runnables.Frame(0.016f);
        ASSERT_EQ(observer.statuses.size(), 1u);
        EXPECT_EQ(observer.statuses[0], std::make_pair(2, 2));
    }
}

TEST_F(Link, SendWithoutALinkFailsAtOnceAndEmptySendsDoNothing)
{
    engine.Send("\x01", 1);
    ASSERT_EQ(observer.statuses.size(), 1u);
    EXPECT_EQ(observer.statuses[0], std::make_pair(2, 10));
    engine.Send("\x01", 0);
    engine.Send(nullptr, 5);
    EXPECT_EQ(observer.statuses.size(), 1u);
    // Disconnect without a link changes nothing.
    engine.Disconnect(0, 1);
    EXPECT_EQ(engine.GetObserver(), &observer);
}

TEST_F(Link, ShortenedWaitsReportIdleAndTheIdleTimeDrivesKeepAlive)
{
    EXPECT_EQ(engine.KeepAliveDue(), 0);
    runnables.Frame(31.0f);
    EXPECT_EQ(engine.KeepAliveDue(), 0) << "no link, no idle time";
    // On a link with the usual waits, which no pause of this test outlasts.
    Linked();
    runnables.Frame(29.0f);
    EXPECT_EQ(engine.KeepAliveDue(), 0);
    runnables.Frame(1.0f);
    EXPECT_EQ(engine.KeepAliveDue(), 1);
    EXPECT_EQ(engine.KeepAliveDue(), 0);
    // Received data restarts the idle time.
    runnables.Frame(20.0f);
    ASSERT_TRUE(server.Send(0, Hex("01")));
    ASSERT_TRUE(Until([&] { return !observer.data.empty(); }));
    runnables.Frame(15.0f);
    EXPECT_EQ(engine.KeepAliveDue(), 0);
    // The next link's waits last 20 ms: four empty ones in a row end it.
    engine.Disconnect(0, 0);
    engine.SetWaits(20, 20);
    ASSERT_EQ(Connect(), 1);
    ASSERT_TRUE(Until([&] { return observer.Has(3, 6); }));
    EXPECT_FALSE(engine.IsConnected());
}

TEST_F(Link, EventsQueuedBeforeDisconnectAreStillDelivered)
{
    Linked();
    ASSERT_TRUE(server.Send(0, Hex("0A 0B 0C")));
    // The receive thread has queued the bytes.
    ASSERT_TRUE(TestWait::Until([&] { return engine.GetQueuedEventCount() > 0; }));
    engine.Disconnect(0, 0);
    EXPECT_FALSE(engine.HasLink());
    EXPECT_TRUE(observer.data.empty());
    runnables.Frame(0.016f);
    EXPECT_EQ(ToHex(observer.data), "0A 0B 0C");
    EXPECT_EQ(observer.statuses.size(), 1u) << "a disconnect reports nothing";
}

TEST_F(Link, AnObserverThatClosesTheEngineDropsTheRestOfTheBatch)
{
    Linked();
    observer.closeOnData = true;
    // Each chunk read off the socket (and queued) before the next is sent.
    for (int i = 0; i < 5; i++) {
        ASSERT_TRUE(server.Send(0, Hex("01 02 03")));
        ASSERT_TRUE(TestWait::Until([&] { return engine.GetQueuedEventCount() > i; })) << i;
    }
    server.Close(0);
    // Everything the link brought is queued: the receive thread has ended
    // (after the last chunk) and queued the close behind the data.
    ASSERT_TRUE(TestWait::Until([&] { return !engine.IsConnected() && engine.GetQueuedEventCount() >= 2; }));
    runnables.Frame(0.016f);
    // One chunk reached the observer; the others and the close event were freed unseen.
    EXPECT_EQ(observer.chunks, 1);
    EXPECT_EQ(observer.statuses.size(), 1u);
    EXPECT_TRUE(runnables.runnables.empty());
    runnables.Frame(0.016f);
    EXPECT_EQ(observer.chunks, 1);
}

TEST_F(Link, HundredCyclesOfConnectDisconnectAndClose)
{
    for (int i = 0; i < 100; i++) {
        if (i > 0) {
            ASSERT_EQ(engine.Init(&runnables, &observer), 1);
        }
        ASSERT_EQ(Connect(), 1);
        engine.Send("\xBF\x2C\x03\x80\x01\xFF", 6);
        if (i % 3 == 0) Step();
        if (i % 5 == 1) server.Pump(1);
        engine.Disconnect(0, 0);
        EXPECT_FALSE(engine.HasLink());
        engine.Close();
        EXPECT_TRUE(runnables.runnables.empty());
        server.Pump(0);
    }
    // Every disconnect let the queued ping out first.
    TestWait::Until([&] { return server.Count() >= 100; }, [&] { server.Pump(5); });
    ASSERT_EQ(server.Count(), 100);
    for (int i = 0; i < 100; i++) {
        ASSERT_TRUE(TestWait::Until([&] { return server.PeerClosed(i); }, [&] { server.Pump(5); }));
        EXPECT_EQ(ToHex(server.Received(i)), "BF 2C 03 80 01 FF") << i;
    }
}

namespace {

// Bytes the peer sends from a thread of its own, since it is held back.
struct Flood {
    Flood(CScriptedServer& server, size_t size) : bytes(size) {
        for (size_t i = 0; i < bytes.size(); i++) bytes[i] = (uint8_t)(i * 31 + i / 65536);
        peer = std::thread([this, &server] { sent = server.Send(0, bytes); });
    }
    ~Flood() {
        if (peer.joinable()) peer.join();
    }
    Bytes bytes;
    std::atomic<bool> sent{ false };
    std::thread peer;
};

// Far more than the backlog and the socket buffers together.
const size_t kFloodBytes = 48u << 20;
const int kMostPerFrame = CSocketEngine::RECEIVE_BACKLOG + CSocketEngine::RECEIVE_BUFFER;

}  // namespace

TEST_F(Link, ABacklogHoldsThePeerBackAndEachFrameDeliversAtMostIt) {
    Linked();
    Flood flood(server, kFloodBytes);
    // Without an Update the receive thread reads up to the backlog, then
    // leaves the rest to the peer.
    ASSERT_TRUE(TestWait::Until([&] { return engine.GetQueuedBytes() >= CSocketEngine::RECEIVE_BACKLOG; }));
    TestWait::Until([] { return false; }, 0.2);
    EXPECT_LT(engine.GetQueuedBytes(), kMostPerFrame);
    EXPECT_FALSE(flood.sent.load());

    size_t most = 0;
    ASSERT_TRUE(TestWait::Until([&] {
        const size_t before = observer.data.size();
        runnables.Frame(0.0f);
        most = std::max(most, observer.data.size() - before);
        return observer.data.size() >= kFloodBytes;
    }));
    flood.peer.join();
    EXPECT_TRUE(flood.sent.load());
    EXPECT_TRUE(observer.data == flood.bytes) << "bytes lost or out of order";
    EXPECT_LE(most, (size_t)kMostPerFrame);
    EXPECT_TRUE(engine.IsConnected());
    EXPECT_EQ(observer.statuses.size(), 1u);
}

TEST_F(Link, ADisconnectEndsAReceiveThreadHeldByTheBacklog)
{
    Linked();
    Flood flood(server, kFloodBytes);
    ASSERT_TRUE(TestWait::Until([&] { return engine.GetQueuedBytes() >= CSocketEngine::RECEIVE_BACKLOG; }));
    engine.Disconnect(0, 0);
    EXPECT_FALSE(engine.HasLink());
    // The peer's send fails once the link is gone.
    flood.peer.join();
    EXPECT_FALSE(flood.sent.load());
    // What was read before stays for the next Update.
    runnables.Frame(0.0f);
    EXPECT_GE(observer.data.size(), (size_t)CSocketEngine::RECEIVE_BACKLOG);
    EXPECT_TRUE(std::equal(observer.data.begin(), observer.data.end(), flood.bytes.begin()));
}
