// The session's lobby link: hello, login, their refusals and time-outs,
// redirects, pings and keep-alive, against scripted servers on loopback.
#include "SessionFixture.h"

#include "net/VorlMessages.h"

using namespace ServerSays;
typedef std::vector<std::string> Calls;

// The status numbers do not rise in order: 2 is connecting, 1 connected, 3 hello accepted, 4 login
// sent, 5 logged in and 0 no link. The salt has to be fetched before the login, because the digest
// is made from it.
TEST_F(SessionLink, LoginGoesThroughTheStatusesInOrder)
{
    host.reseller = CTarrowString("");
    ASSERT_EQ(ConnectLobby(lobbyServer), 1);
    // Connected and MsgHello sent before Connect returned.
    EXPECT_EQ(log.calls, (Calls{ "lobby 2", "lobby 1" }));
    const Bytes hello = Next(lobbyServer, 0);
    // More than 127 content bytes need the long length form, which is why 81 follows the tag
    // below.
    ASSERT_GT(hello.size(), 130u);
    EXPECT_EQ(ToHex(Bytes(hello.begin(), hello.begin() + 2)), "A0 81");
    const std::string text(hello.begin(), hello.end());
    EXPECT_NE(text.find("standalone-id:60;full-version:0;standalone-version:1.16;opengl:1;user-agent:"),
              std::string::npos);
    EXPECT_NE(text.find("Ovi"), std::string::npos);
    EXPECT_NE(text.find("356938035643809"), std::string::npos);

    ASSERT_TRUE(lobbyServer.Send(0, HelloReply(0, "", 4)));
    ASSERT_TRUE(Logged("lobby 3"));
    // The release is the last argument of the hello reply; before that reply the query has no such
    // part.
    EXPECT_EQ(Narrow(session.GetLinkQuery()), "&game=60&release=4&rid=Ovi");
    ASSERT_EQ(session.RequestSalt(CTarrowString("ann"), &log), 1);
    // 03 is the length of the name and 61 6E 6E spells "ann".
    EXPECT_EQ(NextHex(lobbyServer, 0), "BF 39 05 80 03 61 6E 6E");
    ASSERT_TRUE(lobbyServer.Send(0, SaltReply("xyz")));
    ASSERT_TRUE(Logged("salt xyz"));
    // Salt request and login share one observer slot. The salt reply empties it before the login
    // fills it again.
    EXPECT_EQ(session.GetPendingLoginObserver(), nullptr);

    CTarrowString digest;
    // Login is given this digest of password and salt; the plain password is never passed to the
    // session.
    CVorlNetworkSession::HashPassword(digest, CTarrowString("secret"), CTarrowString("xyz"));
    ASSERT_EQ(session.Login(CTarrowString("ann"), digest, &log), 1);
    const Bytes login = Next(lobbyServer, 0);
    ASSERT_FALSE(login.empty());
    EXPECT_EQ(login[0], 0xA5);
    ASSERT_TRUE(lobbyServer.Send(0, LoginReply(7, "tok", "Ann")));
    ASSERT_TRUE(Logged("loggedIn 7 Ann tok"));
    // Status 5 is reported before loggedIn, so an observer told of the login already finds the
    // session in its final status.
    EXPECT_EQ(log.calls, (Calls{ "lobby 2", "lobby 1", "lobby 3", "salt xyz", "lobby 4", "lobby 5",
                                 "loggedIn 7 Ann tok" }));
    EXPECT_EQ(session.GetOwnPlayerId(), 7);
    EXPECT_EQ(Narrow(session.GetToken()), "tok");
    EXPECT_EQ(session.GetStatus(), 5);
    EXPECT_EQ(session.GetPendingLoginObserver(), nullptr);
}

// A negative id in the login reply is an error. It ends this attempt only: the link stays up, the
// observer slot is emptied and the next login can follow at once.
TEST_F(SessionLink, EveryLoginErrorGivesItsTextAndKeepsTheOwnIdentity)
{
    ASSERT_EQ(ConnectLobby(lobbyServer), 1);
    ASSERT_FALSE(Next(lobbyServer, 0).empty());
    ASSERT_TRUE(lobbyServer.Send(0, HelloReply(0)));
    ASSERT_TRUE(Logged("lobby 3"));
    struct Case {
        int id;
        const char* expected;
    };
    // The server's own text is shown for -1 and -8; the other ids have fixed texts. An id without
    // a text of its own, such as -20, gets the general one.
    const Case cases[] = {
        { -1, "server says no" },
        { -2, "Please check your player name and password." },
        { -3, "Please check your player name and password." },
        { -4, "Player is banned." },
        { -5, "Something went wrong, please try again." },
        { -6, "Something went wrong, please try again." },
        { -7, "You are already logged in." },
        { -8, "server says no" },
        { -20, "Something went wrong, please try again." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        log.calls.clear();
        ASSERT_EQ(session.Login(CTarrowString("ann"), CTarrowString("d"), &log), 1);
        ASSERT_FALSE(Next(lobbyServer, 0).empty());
        // The refusal carries a text in the token's place and a name, and neither may end up as
        // the own identity.
        ASSERT_TRUE(lobbyServer.Send(0, LoginReply(c.id, "server says no", "Mallory")));
        ASSERT_TRUE(Logged(std::string("failed ") + c.expected));
        EXPECT_EQ(session.GetOwnPlayerId(), 0);
        EXPECT_TRUE(session.GetToken().IsEmpty());
        EXPECT_TRUE(session.GetOwnName().IsEmpty());
        EXPECT_EQ(session.GetPendingLoginObserver(), nullptr);
    }
    // A reply without a pending observer changes nothing; an empty salt is a failure.
    log.calls.clear();
    // The ping in the same block is echoed after the late reply was handled, so its silence can be
    // checked.
    ASSERT_TRUE(lobbyServer.Send(0, Join(LoginReply(9, "late"), Ping(1))));
    ASSERT_FALSE(Next(lobbyServer, 0).empty());
    ASSERT_EQ(session.RequestSalt(CTarrowString("bob"), &log), 1);
    ASSERT_FALSE(Next(lobbyServer, 0).empty());
    ASSERT_TRUE(lobbyServer.Send(0, SaltReply("")));
    ASSERT_TRUE(Logged("failed Please check your player name and password."));
    // One entry for both steps: the late reply for player 9 logged nothing.
    EXPECT_EQ(log.calls, (Calls{ "failed Please check your player name and password." }));
    EXPECT_EQ(session.GetOwnPlayerId(), 0);
    // One pending login observer at a time; the same one may ask again.
    CSessionLog other;
    ASSERT_EQ(session.RequestSalt(CTarrowString("a"), &log), 1);
    // The slot is taken by log, so another observer is turned away with 0 and nothing is sent.
    EXPECT_EQ(session.RequestSalt(CTarrowString("b"), &other), 0);
    EXPECT_EQ(session.RequestSalt(CTarrowString("c"), &log), 1);
    // 61 and 63 are "a" and "c"; the refused "b" would have been 62 between them.
    EXPECT_EQ(NextHex(lobbyServer, 0), "BF 39 03 80 01 61");
    EXPECT_EQ(NextHex(lobbyServer, 0), "BF 39 03 80 01 63");
    EXPECT_EQ(session.GetPendingLoginObserver(), &log);
}

// A negative hello reply and one that cannot be decoded both make the session close the link
// itself. It goes to status 0 first and tells the observer the reason afterwards.
TEST_F(SessionLink, ARefusedHelloEndsTheLink)
{
    struct Case {
        const char* name;
        Bytes reply;
        const char* expected;
    };
    // In the last case the outer length 4 is right, so the element is delivered, but its field
    // announces five bytes and only two follow.
    const Case cases[] = {
        { "refused without a text", HelloReply(-1), "failed Unknown error" },
        { "refused with a text", HelloReply(-3, "Please update"), "update Please update" },
        { "not decodable", Hex("A2 04 80 05 61 62"), "failed Unknown error" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.calls.clear();
        // Every case opens a new connection, and the number of earlier ones is its index.
        const int connection = lobbyServer.Count();
        ASSERT_EQ(ConnectLobby(lobbyServer), 1);
        ASSERT_FALSE(Next(lobbyServer, connection).empty());
        ASSERT_TRUE(lobbyServer.Send(connection, c.reply));
        ASSERT_TRUE(Logged(c.expected));
        EXPECT_EQ(log.calls, (Calls{ "lobby 2", "lobby 1", "lobby 0", c.expected }));
        EXPECT_FALSE(session.GetLobbyEngine()->HasLink());
        ASSERT_TRUE(Until([&] { return lobbyServer.PeerClosed(connection); }));
    }
}

// The time-outs add up the seconds given to Frame, not real time, so long waits can be played
// through at once. A missing hello reply costs the link; a missing login reply does not.
TEST_F(SessionLink, HelloAndLoginTimeOutInFrameTime)
{
    // A server that never answers the hello.
    ASSERT_EQ(ConnectLobby(lobbyServer), 1);
    ASSERT_FALSE(Next(lobbyServer, 0).empty());
    log.calls.clear();
    // 39 seconds are still within the limit. The next two frames reach 41 and pass it, whatever
    // the rounding of the sum.
    for (int i = 0; i < 39; i++) Frame(1.0f);
    EXPECT_TRUE(log.calls.empty());
    Frame(1.0f);
    Frame(1.0f);
    EXPECT_EQ(log.calls, (Calls{ "lobby 0", "failed Could not log in." }));

    // A server that never answers the login: one failure, the link stays.
    ASSERT_EQ(ConnectLobby(lobbyServer), 1);
    ASSERT_FALSE(Next(lobbyServer, 1).empty());
    ASSERT_TRUE(lobbyServer.Send(1, HelloReply(0)));
    ASSERT_TRUE(Logged("lobby 3"));
    ASSERT_EQ(session.Login(CTarrowString("ann"), CTarrowString("d"), &log), 1);
    // Drops the "lobby 4" that Login has just logged.
    log.calls.clear();
    // Exactly 40 seconds are not yet too long; the fifth frame makes it 50 and fails the login.
    for (int i = 0; i < 4; i++) Frame(10.0f);
    EXPECT_TRUE(log.calls.empty());
    Frame(10.0f);
    EXPECT_EQ(log.calls, (Calls{ "failed Could not log in." }));
    // Another 100 seconds must not repeat the failure.
    for (int i = 0; i < 10; i++) Frame(10.0f);
    EXPECT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(session.GetStatus(), 4);
    // A late reply is still handled.
    ASSERT_TRUE(lobbyServer.Send(1, LoginReply(7, "tok")));
    // The observer stays registered after the time-out, so it must live on until a reply comes or
    // the session lets go of it.
    ASSERT_TRUE(Logged("loggedIn 7 Ann tok"));
}

// The redirect closes the old link and connects to the new address while the old block is still
// being handled. What remains of that block belongs to a server that no longer counts.
TEST_F(SessionLink, ARedirectMovesTheLinkAndIgnoresTheRestOfTheOldStream)
{
    LogIn();
    CScriptedServer other;
    ASSERT_NE(other.Listen(), 0);
    // The old server's hello reply after the redirect, in the same block, must not count.
    const Bytes block = Join(Redirect("127.0.0.1:" + std::to_string(other.Port())), HelloReply(0));
    ASSERT_TRUE(lobbyServer.Send(0, block));
    // This second server is not driven by the fixture, so the wait pumps it by hand. Frames of 0
    // seconds keep the time-outs from running meanwhile.
    ASSERT_TRUE(TestWait::Until([&] { return other.Count() == 1; }, [&] { Frame(0.0f); other.Pump(1); }));
    EXPECT_EQ(log.calls, (Calls{ "lobby 0", "lobby 2", "lobby 1" }));
    ASSERT_TRUE(TestWait::Until([&] { return !other.Received(0).empty(); }, [&] { Frame(0.0f); other.Pump(1); }));
    EXPECT_EQ(other.Received(0)[0], 0xA0);
    ASSERT_TRUE(Until([&] { return lobbyServer.PeerClosed(0); }));
    for (int i = 0; i < 10; i++) Frame();
    // Had the old server's hello reply counted, the status would be 3 by now.
    EXPECT_EQ(session.GetStatus(), 1);
    ASSERT_TRUE(other.Send(0, HelloReply(0)));
    ASSERT_TRUE(TestWait::Until([&] { return session.GetStatus() == 3; }, [&] { Frame(0.0f); other.Pump(1); }));
}

TEST_F(SessionLink, RedirectsToBadAddressesLeaveNoLink)
{
    // Ports must be checked before they are narrowed to 16 bits: 70000 would become 4464 and 65536
    // would become 0.
    const char* addresses[] = { "127.0.0.1:0", "127.0.0.1:70000", "127.0.0.1:65536", "127.0.0.1", ":5000",
                                "127.0.0.1:-5", "127.0.0.1:x" };
    for (const char* address : addresses) {
        SCOPED_TRACE(address);
        const int connection = lobbyServer.Count();
        ASSERT_EQ(ConnectLobby(lobbyServer), 1);
        ASSERT_FALSE(Next(lobbyServer, connection).empty());
        log.calls.clear();
        ASSERT_TRUE(lobbyServer.Send(connection, Redirect(address)));
        ASSERT_TRUE(Logged("lobby 0"));
        for (int i = 0; i < 5; i++) Frame();
        EXPECT_EQ(log.calls, (Calls{ "lobby 0" }));
        // The one new connection is the test's own; the redirect added none.
        EXPECT_EQ(lobbyServer.Count(), connection + 1);
    }
    // A text of more than 255 units is not followed either.
    ASSERT_EQ(ConnectLobby(lobbyServer), 1);
    // The seven addresses above used the connections 0 to 6.
    ASSERT_FALSE(Next(lobbyServer, 7).empty());
    // The host part has 252 characters, so with the colon and a port of five digits the text has
    // 258.
    ASSERT_TRUE(lobbyServer.Send(7, Redirect(std::string(250, 'a') + ".b:" + std::to_string(lobbyServer.Port()))));
    ASSERT_TRUE(Until([&] { return session.GetStatus() == 0; }));
    for (int i = 0; i < 5; i++) Frame();
    EXPECT_EQ(lobbyServer.Count(), 8);
}

// Keep-alives carry -1 and are not answered. If both ends echoed them, one ping would go back and
// forth for ever.
TEST_F(SessionLink, PingsAreEchoedOnlyFromZeroUpAndIdleLinksArePinged)
{
    InGame();
    // Echoed unchanged on the link it came from.
    ASSERT_TRUE(lobbyServer.Send(0, Ping(-1)));
    ASSERT_TRUE(lobbyServer.Send(0, Ping(5)));
    // Ping 5 was sent second but is the first thing to come back, so -1 was passed over.
    EXPECT_EQ(NextHex(lobbyServer, 0), ToHex(Ping(5)));
    ASSERT_TRUE(gameServer.Send(0, Join(Ping(-1), Ping(0))));
    EXPECT_EQ(NextHex(gameServer, 0), ToHex(Ping(0)));
    for (int i = 0; i < 10; i++) Frame();
    EXPECT_TRUE(lobbyServer.Received(0).empty());
    EXPECT_TRUE(gameServer.Received(0).empty());

    // 30 s of frame time without data: MsgPing -1 on both links.
    for (int i = 0; i < 29; i++) Frame(1.0f);
    // 29.5 seconds are not enough; the three half seconds that follow lead to 31.
    Frame(0.5f);
    EXPECT_TRUE(lobbyServer.Received(0).empty());
    for (int i = 0; i < 3; i++) Frame(0.5f);
    EXPECT_EQ(NextHex(lobbyServer, 0), "BF 2C 03 80 01 FF");
    EXPECT_EQ(NextHex(gameServer, 0), "BF 2C 03 80 01 FF");
}

// Losing a link that was up is reported by its status alone. A connect that fails also shows a
// notice through the host, and Connect returns 0.
TEST_F(SessionLink, LinkFailuresEndInStateZeroAndAFailedConnectShowsTheNetworkError)
{
    LogIn();
    lobbyServer.Close(0);
    ASSERT_TRUE(Logged("lobby 0"));
    EXPECT_TRUE(host.notices.empty());
    int freePort;
    {
        // Listening for a moment yields a port that was free; the server is gone at the end of the
        // block, so nobody answers there.
        CScriptedServer gone;
        freePort = gone.Listen();
    }
    log.calls.clear();
    EXPECT_EQ(session.Connect(CTarrowString("127.0.0.1"), freePort, &log), 0);
    ASSERT_TRUE(Logged("lobby 0"));
    EXPECT_EQ(log.calls, (Calls{ "lobby 2", "lobby 0" }));
    ASSERT_EQ(host.notices.size(), 1u);
    EXPECT_EQ(host.notices[0], "host notice -1 0 Network error, could not connect to server. Please check your "
                               "internet connection settings.");
    // Requests without a link: the login is refused in state 0.
    EXPECT_EQ(session.Login(CTarrowString("ann"), CTarrowString("d"), &log), 0);
}

TEST_F(SessionLink, ObserversAreToldOnceEachTimeTheyWereAddedAndOnlyOfChanges)
{
    EXPECT_EQ(Narrow(session.GetLinkQuery()), "&game=60&rid=Ovi");
    CSessionLog twice;
    // Added twice, it holds two entries and hears each change twice.
    session.AddStatusObserver(&twice);
    session.AddStatusObserver(&twice);
    LogIn();
    EXPECT_EQ(twice.calls, (Calls{ "lobby 2", "lobby 2", "lobby 1", "lobby 1", "lobby 3", "lobby 3", "lobby 4",
                                   "lobby 4", "lobby 5", "lobby 5" }));
    session.RemoveStatusObserver(&twice);
    twice.calls.clear();
    // The status is 5 already, so setting it again tells nobody.
    session.SetLobbyStatus(5);
    session.SetStatus(5);
    EXPECT_TRUE(log.calls.empty());
    // Connecting again while logged in: down, connecting, connected.
    ASSERT_EQ(ConnectLobby(lobbyServer), 1);
    EXPECT_EQ(log.calls, (Calls{ "lobby 0", "lobby 2", "lobby 1" }));
    // Removing takes out one of its two entries.
    EXPECT_EQ(twice.calls, (Calls{ "lobby 0", "lobby 2", "lobby 1" }));
    // The second entry has to go as well, because the session outlives this local observer and
    // would keep a pointer to it.
    session.RemoveStatusObserver(&twice);
}
