// The session's game link and lobby requests: from the lobby's MsgGameServer
// to the join, the match's messages and leaving; player queries.
#include "SessionFixture.h"

#include "net/VorlMessages.h"
#include "net/VorlPlayer.h"

using namespace ServerSays;
// Whole logs are compared with it, so a missing, an extra or a misplaced call fails the test as
// surely as a wrong one.
typedef std::vector<std::string> Calls;

// FindOpponent stores a flag of its own, but the join must carry the one in MsgGameServer. The
// address in that message is where the game link connects, so the scripted game server has to be
// listening already.
TEST_F(SessionLink, TheLobbysGameServerConnectsTheGameLinkAndJoinsWithItsFlag)
{
    LogIn();
    session.FindOpponent(1, 2);
    // Kind 7 with nine content bytes: 3C is the game number 60, followed by the two arguments 1
    // and 2.
    EXPECT_EQ(NextHex(lobbyServer, 0), "A7 09 80 01 3C 81 01 01 82 01 02");
    ASSERT_TRUE(lobbyServer.Send(0, GameServer(5, { 7, 9 }, 1, GameAddress())));
    ASSERT_TRUE(Logged("game 256"));
    // This match's flag, not the one stored before.
    EXPECT_EQ(NextHex(gameServer, 0), "BF 2E 12 80 01 01 81 01 05 82 01 02 83 01 01 84 01 07 85 01 3C");
    // Following the game server also closes the search, so no cancel has to be sent for it.
    EXPECT_EQ(session.IsSearchOpen(), 0);
    EXPECT_EQ(session.GetCurrentGameId(), 5u);
    EXPECT_EQ(session.GetLobby()->GetPlayerCount(), 2);
    // A second MsgGameServer on the lobby link while the game link is up is
    // ignored (handled once the ping behind it is echoed).
    ASSERT_TRUE(lobbyServer.Send(0, Join(GameServer(6, { 7 }, 0, GameAddress()), Ping(1))));
    // A link's messages are handled in order, so the echo proves that the second MsgGameServer has
    // been dealt with. Checking earlier would pass for the wrong reason.
    ASSERT_FALSE(Next(lobbyServer, 0).empty());
    // A wrongly opened second connection would need some frames to reach the game server, so the
    // count is taken after them.
    for (int i = 0; i < 20; i++) Frame();
    EXPECT_EQ(session.GetCurrentGameId(), 5u);
    EXPECT_EQ(session.GetLobby()->GetPlayerCount(), 2);
    EXPECT_EQ(gameServer.Count(), 1);
    EXPECT_EQ(log.calls, (Calls{ "game 256" }));
}

// Port 0, a port above 65535, no port and no host. The message is dropped whole: neither the link
// nor the player list changes.
TEST_F(SessionLink, GameServersAtBadAddressesAreNotFollowed)
{
    LogIn();
    for (const char* address : { "127.0.0.1:0", "127.0.0.1:70000", "127.0.0.1", ":1" }) {
        SCOPED_TRACE(address);
        ASSERT_TRUE(lobbyServer.Send(0, GameServer(5, { 7, 9 }, 1, address)));
    }
    // The echo comes after all four addresses have been handled, so the checks below cover each of
    // them.
    ASSERT_TRUE(lobbyServer.Send(0, Ping(1)));
    ASSERT_FALSE(Next(lobbyServer, 0).empty());
    for (int i = 0; i < 10; i++) Frame();
    EXPECT_EQ(gameServer.Count(), 0);
    EXPECT_TRUE(log.calls.empty());
    EXPECT_EQ(session.GetLobby()->GetPlayerCount(), 0);
}

// On the game link the same message kind means the start of the match instead of an address to
// connect to. A list that is refused leaves the two players from the lobby in place and reports
// nothing.
TEST_F(SessionLink, TheMatchStartsOnlyWithAGoodPlayerListOnTheGameLink)
{
    InGame();
    const Bytes whole = GameServer(5, { 7, 9 }, 1, GameAddress());
    // The last field is three bytes long: its tag, its length and one value byte.
    Bytes shortened(whole.begin(), whole.end() - 3);   // without [5]
    // The outer length must shrink too. Otherwise the assembler would wait for three more bytes
    // and take them from the next message, and the missing field would never be tested.
    shortened[1] -= 3;
    const Bytes cases[] = {
        GameServer(5, { 7 }, 1, GameAddress()),      // one player
        GameServer(5, { 7, 7 }, 1, GameAddress()),   // the same player twice
        shortened,
    };
    for (const Bytes& c : cases) ASSERT_TRUE(gameServer.Send(0, c));
    ASSERT_TRUE(gameServer.Send(0, Ping(1)));
    ASSERT_FALSE(Next(gameServer, 0).empty());
    for (int i = 0; i < 5; i++) Frame();
    EXPECT_TRUE(log.calls.empty());
    EXPECT_EQ(session.GetLobby()->GetPlayerCount(), 2);

    // After three refused lists a good one still starts the match, so a refusal does not spoil the
    // link.
    ASSERT_TRUE(gameServer.Send(0, GameServer(5, { 9, 7 }, 1, GameAddress())));
    ASSERT_TRUE(Logged("ready 7 1"));
    // The list now begins with 9, so slot 0 must hold 9: the lobby takes over the order of this
    // message.
    EXPECT_EQ(session.GetLobby()->GetPlayer(0)->id, 9);
    EXPECT_EQ(Narrow(session.GetLobby()->GetPlayer(0)->name), "Bob");
}

// The two links share message kinds but not their meaning. If the game link obeyed lobby kinds, a
// game server could move the lobby link, replace the player's id and token or end the login, so
// the state is checked at the end.
TEST_F(SessionLink, TheGameLinkCarriesOnlyGameMessages)
{
    InGame();
    CScriptedServer other;
    // Listen returns the port, and 0 when it fails.
    ASSERT_NE(other.Listen(), 0);
    // Lobby kinds from the game server: a redirect, a login reply, a hello refusal.
    ASSERT_TRUE(gameServer.Send(0, Redirect("127.0.0.1:" + std::to_string(other.Port()))));
    ASSERT_TRUE(gameServer.Send(0, LoginReply(99, "stolen")));
    ASSERT_TRUE(gameServer.Send(0, HelloReply(-1)));
    const uint8_t move[] = { 1, 2 };
    // Kind 13 carries the opponent's move as raw bytes, the same form in which SendGameData sends
    // one.
    ASSERT_TRUE(gameServer.Send(0, Message(13, [&](CVorlElementWriter& w) { w.OctetsField(0, move, 2); })));
    ASSERT_TRUE(Logged("data 01 02"));
    // Game 6 is not the current game 5, so this departure of player 9 is not reported.
    ASSERT_TRUE(gameServer.Send(0, Message(72, [](CVorlElementWriter& w) {
                    w.Integer64Field(0, 6);
                    w.IntegerField(1, 9);
                })));
    // The same message with the current game's id gives the single "left 9" in the log.
    ASSERT_TRUE(gameServer.Send(0, Message(72, [](CVorlElementWriter& w) {
                    w.Integer64Field(0, 5);
                    w.IntegerField(1, 9);
                })));
    ASSERT_TRUE(gameServer.Send(0, Message(45, [](CVorlElementWriter& w) {
                    w.IntegerField(0, 1);
                    w.StringField(1, CTarrowString("Good luck"));
                    w.IntegerField(2, 1);
                })));
    // The notice was sent last, so once it is logged everything before it on this link has been
    // handled.
    ASSERT_TRUE(Logged("notice 1 1 Good luck"));
    // Had the redirect been followed, the other server would need to be pumped to see the
    // connection.
    other.Pump(20);
    EXPECT_EQ(other.Count(), 0);
    EXPECT_EQ(log.calls, (Calls{ "data 01 02", "left 9", "notice 1 1 Good luck" }));
    // The status combines both links: 0x100 for the game link that is up plus 5 for the logged-in
    // lobby link.
    EXPECT_EQ(session.GetStatus(), 0x105);
    EXPECT_EQ(session.GetOwnPlayerId(), 7);
    EXPECT_EQ(Narrow(session.GetToken()), "tok");
}

// LeaveGame sends the same message for both arguments, but 1 keeps the link and the players while
// 0 also takes the link down. Leftovers of the old link must not reach the next match.
TEST_F(SessionLink, GameRequestsAndLeaving)
{
    InGame();
    const uint8_t move[] = { 1, 3 };
    session.SendGameData(move, 2);
    EXPECT_EQ(NextHex(gameServer, 0), "AD 04 80 02 01 03");
    CTarrowArray<int> players, places;
    players.Add(7);
    players.Add(9);
    places.Add(1);
    places.Add(2);
    session.ReportResult(players, places);
    // The content is 0x19 = 25 bytes: three integers of three bytes (game 5, game number 60 and 0)
    // and two lists of eight. The lists run in parallel, so player 7 has place 1 and player 9 has
    // place 2.
    EXPECT_EQ(NextHex(gameServer, 0), "AF 19 80 01 05 81 01 3C 82 01 00 A3 06 02 01 07 02 01 09 A4 06 02 01 01 02 01 02");
    // With 1 just the message goes out; the status and the player count below stay as they were.
    session.LeaveGame(1);
    EXPECT_EQ(NextHex(gameServer, 0), "BF 46 06 80 01 05 81 01 01");
    EXPECT_EQ(session.GetLobby()->GetPlayerCount(), 2);
    EXPECT_EQ(session.GetStatus(), 0x105);
    // The start of an element that the old link never completes.
    ASSERT_TRUE(gameServer.Send(0, Hex("AD 04 80")));
    // Assembler 1 belongs to the game link and 0 to the lobby link. The three bytes must really be
    // buffered before the link closes, or the check for a fresh stream would prove nothing.
    ASSERT_TRUE(Until([&] { return session.GetAssembler(1).GetBuffered() == 3; }))
        << session.GetAssembler(1).GetBuffered();
    session.LeaveGame(0);
    // No frame runs between the call and this check: LeaveGame reports the change before it
    // returns.
    EXPECT_EQ(log.calls, (Calls{ "game 0" }));
    EXPECT_EQ(session.GetLobby()->GetPlayerCount(), 0);
    // The message went out before the link closed.
    EXPECT_EQ(NextHex(gameServer, 0), "BF 46 06 80 01 05 81 01 00");
    ASSERT_TRUE(Until([&] { return gameServer.PeerClosed(0); }));

    // The next match joins with its own flag on a fresh stream.
    ASSERT_TRUE(lobbyServer.Send(0, GameServer(8, { 7, 9 }, 0, GameAddress())));
    ASSERT_TRUE(Logged("game 256"));
    EXPECT_EQ(NextHex(gameServer, 1), "BF 2E 12 80 01 01 81 01 08 82 01 02 83 01 00 84 01 07 85 01 3C");
    // If the three old bytes had survived, AD 04 80 AD 04 80 would be cut out as one element of
    // six bytes and this move would be lost.
    ASSERT_TRUE(gameServer.Send(1, Hex("AD 04 80 02 01 01")));
    ASSERT_TRUE(Logged("data 01 01"));
}

// Losing the game link removes its 0x100 from the status and leaves the lobby login at 5.
TEST_F(SessionLink, AGameLinkThatBreaksGoesDown)
{
    InGame();
    gameServer.Close(0);
    ASSERT_TRUE(Logged("game 0"));
    EXPECT_EQ(session.GetStatus(), 5);
    EXPECT_FALSE(session.GetGameEngine()->HasLink());
}

namespace {

// Writes each callback as "filter index total name imageSize", with "-" for a null record, so the
// order and the arguments can be compared as text. The object passed as context must outlive its
// queries.
struct QueryCalls {
    static void Record(void* context, int filter, int index, int total, const CVorlPlayerRecord* record,
                       const void*, int imageSize)
    {
        static_cast<QueryCalls*>(context)->calls.push_back(
            std::to_string(filter) + " " + std::to_string(index) + " " + std::to_string(total) + " " +
            (record ? Narrow(record->name) : std::string("-")) + " " + std::to_string(imageSize));
    }
    std::vector<std::string> calls;
};

// Builds the answer to a player query. Offset -1 answers a count query and 0 or more a page; an
// empty id list gives an empty list field. Player 9 is named Bob, any other Cid.
Bytes QueryReply(int total, int offset, int filter, const std::vector<int>& ids)
{
    return Message(20, [&](CVorlElementWriter& w) {
        w.IntegerField(0, total);
        w.IntegerField(1, offset);
        w.IntegerField(2, filter);
        // The list is field 3, and inside it stands one 0x30 sequence per player.
        w.Constructed(0xA3, [&](CVorlElementWriter& list) {
            for (int id : ids) {
                list.Constructed(0x30, [&](CVorlElementWriter& r) {
                    r.IntegerField(0, id);
                    r.StringField(1, CTarrowString(id == 9 ? "Bob" : "Cid"));
                    r.StringField(2, CTarrowString(""));
                    r.StringField(3, CTarrowString(""));
                    r.StringField(4, CTarrowString("here"));
                    r.IntegerField(5, 0);
                    r.StringField(6, CTarrowString(""));
                    // Field 7 nests six more integers, here simply 0 to 5.
                    r.Constructed(0xA7, [](CVorlElementWriter& s) {
                        for (int i = 0; i < 6; i++) s.IntegerField(i, i);
                    });
                });
            }
        });
    });
}

}  // namespace

// A pending query is known by its filter and its offset. Replies carry both and are matched by
// them, not by the order of sending; a second query with the same pair is refused until the first
// is answered.
TEST_F(SessionLink, CountQueriesOfDifferentFiltersDoNotCollide)
{
    LogIn();
    QueryCalls players, profile;
    const int64_t a = session.QueryPlayers(0, CTarrowString(""), 0, 0, -1, 0, QueryCalls::Record, &players);
    const int64_t b = session.QueryPlayers(32, CTarrowString(""), 0, 0, -1, 0, QueryCalls::Record, &profile);
    EXPECT_NE(a, -1);
    EXPECT_NE(b, -1);
    EXPECT_NE(a, b);
    // Filter 32 with offset -1 is still waiting for its reply, so asking again returns -1.
    EXPECT_EQ(session.QueryPlayers(32, CTarrowString(""), 0, 0, -1, 0, QueryCalls::Record, &profile), -1);
    // A search text too long for any message is refused and blocks no page.
    CTarrowString huge;
    // 9 << 20 is 9437184 units, so the text takes 18874368 bytes on the wire.
    const int units = 9 << 20;   // two bytes each on the wire
    TarrowChar* text = huge.AllocBuffer(units + 1);
    for (int i = 0; i < units; i++) text[i] = 0xE9;
    EXPECT_EQ(session.QueryPlayers(24, huge, 0, 0, 0, 10, QueryCalls::Record, &profile), -1);
    // The refused query must not stay registered, or its filter and offset would be blocked with
    // no reply ever to free them.
    EXPECT_EQ(session.GetPendingQueryCount(), 2);
    // FF is the offset -1. Field 3 is the search text, sent as an empty field instead of being
    // left out.
    EXPECT_EQ(NextHex(lobbyServer, 0), "B3 11 80 01 00 81 01 FF 82 01 00 83 00 84 01 00 85 01 00");
    EXPECT_EQ(NextHex(lobbyServer, 0), "B3 11 80 01 20 81 01 FF 82 01 00 83 00 84 01 00 85 01 00");
    for (int i = 0; i < 5; i++) Frame();
    EXPECT_TRUE(lobbyServer.Received(0).empty()) << "the refused query sent nothing";

    // The count query of filter 0 is still open, but offset 0 differs from -1, so this page is
    // accepted beside it.
    const int64_t page = session.QueryPlayers(0, CTarrowString(""), 0, 0, 0, 10, QueryCalls::Record, &players);
    EXPECT_NE(page, -1);
    // The second query is answered first.
    ASSERT_TRUE(lobbyServer.Send(0, QueryReply(1, -1, 32, {})));
    ASSERT_TRUE(lobbyServer.Send(0, QueryReply(40, -1, 0, {})));
    ASSERT_TRUE(lobbyServer.Send(0, QueryReply(40, 0, 0, { 9, 11 })));
    ASSERT_TRUE(lobbyServer.Send(0, QueryReply(40, 0, 0, { 9 })));   // no longer pending
    // A picture without bytes for a player waiting for his: no call (it
    // would read as a reply with no players at offset 9).
    ASSERT_TRUE(lobbyServer.Send(0, Message(85, [](CVorlElementWriter& w) {
                    w.IntegerField(0, 9);
                    w.IntegerField(1, 0);
                    w.OctetsField(2, "", 0);
                })));
    // Player 11 is on the page just delivered and still waits for a picture, so these three bytes
    // are passed on.
    ASSERT_TRUE(lobbyServer.Send(0, Message(85, [](CVorlElementWriter& w) {
                    w.IntegerField(0, 11);
                    w.IntegerField(1, 0);
                    w.OctetsField(2, "abc", 3);
                })));
    ASSERT_TRUE(Until([&] { return players.calls.size() >= 5; }));
    // Five calls are expected; the extra frames give a sixth the time to appear.
    for (int i = 0; i < 5; i++) Frame();
    EXPECT_EQ(profile.calls, (std::vector<std::string>{ "32 -1 1 - 0" }));
    // A count gives one call without a record. A page gives one such call for its head, then one
    // per player with the index counted from the offset. For a picture the index is the player's
    // id, 11, and the total is 0.
    EXPECT_EQ(players.calls, (std::vector<std::string>{ "0 -1 40 - 0", "0 0 40 - 0", "0 0 40 Bob 0", "0 1 40 Cid 0",
                                                         "0 11 0 - 3" }));
    EXPECT_EQ(session.GetPendingQueryCount(), 0);
}

TEST_F(SessionLink, LobbyRequestsAndReplies)
{
    LogIn();
    session.FindOpponent(1, 2);
    // A search is already open, so this one first cancels it: an A9 message comes between the two
    // A7 messages.
    session.FindOpponent(0, 2);
    EXPECT_EQ(NextHex(lobbyServer, 0), "A7 09 80 01 3C 81 01 01 82 01 02");
    EXPECT_EQ(NextHex(lobbyServer, 0), "A9 03 80 01 3C");
    EXPECT_EQ(NextHex(lobbyServer, 0), "A7 09 80 01 3C 81 01 00 82 01 02");
    // Challenges and adverts wait while a search is open.
    ASSERT_TRUE(lobbyServer.Send(0, Message(39, [](CVorlElementWriter& w) {
                    w.IntegerField(0, 0);
                    w.IntegerField(1, 9);
                    w.StringField(2, CTarrowString("Bob"));
                })));
    // Only field 3 is present, and the fields that are left out are logged as -1. This reply does
    // not close the search, as the cancel that follows still sends its message.
    ASSERT_TRUE(lobbyServer.Send(0, Hex("A8 03 83 01 FF")));
    ASSERT_TRUE(Logged("find -1 -1 -1"));
    session.CancelFindOpponent();
    EXPECT_EQ(NextHex(lobbyServer, 0), "A9 03 80 01 3C");
    // No search is open any more, so this sends nothing; the next message the server sees is the
    // relation.
    session.CancelFindOpponent();
    // Kind 4 sends nothing either, while kind 0 in the next call does. The own id 7 is filled in
    // by the session.
    session.SendRelation(9, 4, 0, CTarrowString(""));
    session.SendRelation(9, 0, 0, CTarrowString(""));
    EXPECT_EQ(NextHex(lobbyServer, 0), ToHex(Message(21, [](CVorlElementWriter& w) {
                  w.IntegerField(0, 9);
                  w.IntegerField(1, 7);
                  w.IntegerField(2, 0);
                  w.IntegerField(3, 0);
                  w.StringField(4, CTarrowString(""));
              })));
    ASSERT_TRUE(lobbyServer.Send(0, Message(39, [](CVorlElementWriter& w) {
                    w.IntegerField(0, 0);
                    w.IntegerField(1, 9);
                    w.StringField(2, CTarrowString("Bob"));
                })));
    // The kind is sent as 1 but told to the observer as 3, as the expected log shows.
    ASSERT_TRUE(lobbyServer.Send(0, Message(22, [](CVorlElementWriter& w) {
                    w.IntegerField(0, 9);
                    w.IntegerField(1, 7);
                    w.IntegerField(2, 1);
                    w.IntegerField(3, 0);
                    w.StringField(4, CTarrowString(""));
                    w.StringField(5, CTarrowString("Bob"));
                })));
    ASSERT_TRUE(lobbyServer.Send(0, Hex("AA 00")));
    ASSERT_TRUE(Logged("cancelled"));
    EXPECT_EQ(log.calls, (Calls{ "find -1 -1 -1", "challenge 9 Bob", "relation 9 3 0 |Bob", "cancelled" }));
    // The message holds the game number 60 and the 5; the -1 is not sent.
    session.RequestHistory(5, -1);
    EXPECT_EQ(NextHex(lobbyServer, 0), "BF 4A 06 80 01 3C 81 01 05");
    session.SendLogout();
    EXPECT_EQ(NextHex(lobbyServer, 0), "BF 3B 00");
}

// Where a read ends says nothing about where a message ends, so neither tiny nor very large pieces
// may change what is delivered.
TEST_F(SessionLink, TheLobbyStreamIsReassembledAcrossReads)
{
    LogIn();
    // One message byte by byte, then an advert of 100000 bytes in uneven pieces.
    for (uint8_t b : Ping(1)) {
        ASSERT_TRUE(lobbyServer.Send(0, Bytes{ b }));
        // A frame after each byte makes the session read it alone instead of together with the
        // next.
        Frame();
    }
    EXPECT_EQ(NextHex(lobbyServer, 0), ToHex(Ping(1)));
    Bytes image(99950, 0x42);
    const Bytes advert = Message(80, [&](CVorlElementWriter& w) {
        w.StringField(0, CTarrowString("Play more"));
        w.StringField(1, CTarrowString("http://example.com/"));
        w.OctetsField(2, image.data(), (int)image.size());
        w.IntegerField(3, 10);
        w.IntegerField(4, 500);
        w.IntegerListField(5, nullptr, 0);
        w.StringField(6, CTarrowString(""));
    });
    ASSERT_GT(advert.size(), 99990u);
    // The pieces grow as 1, 4, 13, 40, 121 and so on. The eleventh starts at byte 44281 and is cut
    // to what is left.
    for (size_t at = 0, step = 1; at < advert.size(); at += step, step = step * 3 + 1) {
        const size_t end = at + step < advert.size() ? at + step : advert.size();
        ASSERT_TRUE(lobbyServer.Send(0, Bytes(advert.begin() + at, advert.begin() + end)));
        Frame();
    }
    ASSERT_TRUE(Logged("advert Play more http://example.com/ 99950 10 500 0"));
    // The buffer has grown to exactly this message and keeps that size until a smaller one needs
    // it.
    EXPECT_EQ(session.GetAssembler(0).GetCapacity(), (int)advert.size());
}
