// The local platform server's lobby, through real TCP on loopback.
#include <stdio.h>

#include "core/TarrowPtrList.h"
#include "core/TarrowString.h"
#include "net/VorlMessages.h"
#include "VorlServerFixture.h"
#include "VorlWireText.h"

namespace {

// Runs a live lobby server and talks to it with test clients, checking what comes back through the
// client's own codec. Each test starts the server with the options it needs, connects or logs in
// players, sends a request on one link and waits for the numbered reply there or on the other
// player's link. The Read helpers turn one awaited message into a small struct, and Query sends a
// player query and reads its reply in one step. The links are independent, so a test waits for one
// player's message, or for a short quiet spell, before another player's action that depends on it.
typedef VorlTestClient::Bytes Bytes;

using VorlWireText::S;

// A player-query reply read with the client's decoder and its ten slots.
struct QueryReply {
    // The offset starts at -2 because -1 is a real value, echoed by a count-only query, and the
    // total at -1 because 0 is a valid result. A reply that was never filled in thus differs from
    // an empty one.
    int total = -1, offset = -2, filter = -1;
    std::vector<CVorlPlayerRecord> records;
};

// False means that message 20 did not come in time or that the decoder returned something other
// than 1. The records are copied into the reply and the decoder's own are deleted before the
// result is judged, so a failed decode frees what it had filled in as well.
bool ReadQuery(VorlTestClient& c, QueryReply& reply)
{
    Bytes m;
    if (!c.Expect(20, m)) return false;
    // Starts as all nulls so that the loop can tell filled slots from unused ones. Ten is also the
    // limit passed to the decoder.
    CVorlPlayerRecord* slots[10] = {};
    const int r = VorlCodec::DecodePlayerQueryReply(m.data(), (int)m.size(), reply.total, reply.offset, reply.filter,
                                                    slots, 10);
    for (CVorlPlayerRecord* s : slots) {
        if (s) reply.records.push_back(*s);
        delete s;
    }
    return r == 1;
}

// Uses EXPECT because the ASSERT macros cannot return from a function with a result. After a
// failure the caller still gets a reply, with the starting values if nothing arrived. An offset of
// -1 with a count of 0 asks for the total alone.
QueryReply Query(VorlTestClient& c, int filter, int offset, int count, const std::string& search = "")
{
    QueryReply reply;
    EXPECT_TRUE(c.SendPlayerQuery(filter, offset, count, search));
    EXPECT_TRUE(ReadQuery(c, reply));
    return reply;
}

// The pointer leads into the reply's own vector, so the reply must outlive it. Null means that the
// id is not on that page.
const CVorlPlayerRecord* FindRecord(const QueryReply& r, int id)
{
    for (const CVorlPlayerRecord& rec : r.records)
        if (rec.id == id) return &rec;
    return nullptr;
}

// A relation message read with the client's decoder.
struct Relation {
    // Kind 0 is a buddy and 1 a rival. In the answers (message 22) value 0 means accepted, 1
    // rejected, 2 pending and 3 withdrawn. Since 0 has a meaning in both, they start at -1.
    int asking = 0, asked = 0, kind = -1, value = -1;
    std::string name;
};

// Requests (21) and answers (22) share one layout, so the caller picks the number and a single
// decoder serves both.
bool ReadRelation(VorlTestClient& c, int number, Relation& out)
{
    Bytes m;
    if (!c.Expect(number, m)) return false;
    CTarrowString text, name;
    const int r = VorlCodec::DecodeRelation(m.data(), (int)m.size(), out.asking, out.asked, out.kind, out.value, text, name);
    out.name = S(name);
    return r == 1;
}

// The outcomes the tests meet: 0 rejected, 1 withdrawn, 2 busy, 3 offline, 4 accepted. The
// player's id is part of the meaning: the receiver's own id says that the outcome is about
// himself, another id names the other side.
struct Answer {
    int outcome = -1, number1 = 0, player = 0, number3 = 0;
    std::string name;
};

bool ReadAnswer(VorlTestClient& c, Answer& out, double timeout = TestWait::kSeconds)
{
    Bytes m;
    if (!c.Expect(40, m, timeout)) return false;
    CTarrowString name, text;
    const int r = VorlCodec::DecodeChallengeAnswer(m.data(), (int)m.size(), out.outcome, out.number1, out.player,
                                                   out.number3, name, text);
    out.name = S(name);
    return r == 1;
}

}  // namespace

class VorlServerLobby : public VorlServerFixture {};

TEST_F(VorlServerLobby, RegistersAndLogsInWithSaltedDigestsOnly)
{
    Start();
    VorlTestClient c;
    ASSERT_TRUE(c.Connect(server->GetLobbyPort()));
    ASSERT_TRUE(c.Hello());
    EXPECT_GT(c.Register("alice", "alice@example.org", "secret-one"), 0);

    struct Case {
        const char* name;
        const char* email;
        // Not every refusal is zero or negative: the two address cases expect 999 and 997. The
        // exact code is compared, since a test for a positive number would take these for new
        // accounts.
        int code;
    } cases[] = {
        {"Alice", "other@example.org", 0},            // the name is taken, whatever its case
        {"bob_b", "ALICE@example.org", 1000 - 1},     // the address is taken
        {"bob_b", "bob-at-example.org", 1000 - 3},    // not an address
        {"bo", "bo@example.org", -2},                 // too short a name
        {"bob.b", "bob@example.org", -2},             // a character the client does not allow
    };
    // All rows use the same link, so this also checks that a refused registration leaves the link
    // usable. The name bob_b can appear twice because neither attempt creates it.
    for (const Case& k : cases) EXPECT_EQ(c.Register(k.name, k.email, "pw"), k.code) << k.name;

    // A registration without an e-mail check on this link is refused.
    VorlTestClient d;
    ASSERT_TRUE(d.Connect(server->GetLobbyPort()));
    ASSERT_TRUE(d.Hello());
    // Built by hand to leave out the e-mail check. Name and address break none of the rules in the
    // table above, which would give other codes, so the -1 below belongs to the missing check.
    ASSERT_TRUE(d.Send(3, [](CVorlElementWriter& w) {
        w.StringField(0, CTarrowString("mallory"));
        w.StringField(1, CTarrowString("0123456789abcdef0123456789abcdef"));
        w.StringField(2, CTarrowString("m@example.org"));
    }));
    Bytes m;
    ASSERT_TRUE(d.Expect(4, m));
    int code = 0;
    CTarrowString text;
    ASSERT_EQ(VorlCodec::DecodeRegisterReply(m.data(), (int)m.size(), code, text), 1);
    EXPECT_EQ(code, -1);

    EXPECT_EQ(d.Login("alice", "wrong"), -2);
    EXPECT_EQ(d.Login("nobody", "x"), -200);        // empty salt: no such player
    const int id = d.Login("ALICE", "secret-one");  // names are found whatever their case
    EXPECT_GT(id, 0);
    EXPECT_EQ(d.token.size(), 32u);

    VorlTestClient e;
    ASSERT_TRUE(e.Connect(server->GetLobbyPort()));
    ASSERT_TRUE(e.Hello());
    EXPECT_EQ(e.Login("alice", "secret-one"), -7);  // already logged in elsewhere
    d.SendLogout();
    d.Close();
    // Besides checking that no late login reply arrives, the wait gives the server time to handle
    // the logout, which travels on another link. Without it the next login could still be answered
    // with -7.
    EXPECT_TRUE(e.Quiet(6, 0.2));
    EXPECT_EQ(e.Login("alice", "secret-one"), id);

    // Neither the password, nor the digest the client sent, nor the token
    // is in the database or the log.
    ASSERT_TRUE(d.Connect(server->GetLobbyPort()));
    // The salt has to be fetched while the server still runs. With it the test computes the same
    // digest that a login would send, so that it can search for it below.
    ASSERT_TRUE(d.Hello());
    d.Send(57, [](CVorlElementWriter& w) { w.StringField(0, CTarrowString("alice")); });
    ASSERT_TRUE(d.Expect(58, m));
    CTarrowString salt, second;
    ASSERT_EQ(VorlCodec::DecodeSaltReply(m.data(), (int)m.size(), salt, second), 1);
    const std::string digest = VorlTestDigest("secret-one", S(salt));
    const std::string token = e.token;
    EXPECT_EQ(server->Stop(), 0);
    // SQLite keeps recent writes in the -wal file until they are moved into the main one, so a
    // search of the main file alone could miss a secret.
    const std::string db = VorlTestReadFile(server->GetDatabase()) + VorlTestReadFile(server->GetDatabase() + "-wal");
    const std::string log = server->ReadLog();
    for (const std::string& secret : {std::string("secret-one"), digest, token}) {
        EXPECT_EQ(db.find(secret), std::string::npos) << secret;
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
    // Shows that the log was really read: the searches above would also succeed on an empty
    // string.
    EXPECT_NE(log.find("alice"), std::string::npos);

    // The account survives a restart.
    Start();
    VorlTestClient f;
    ASSERT_TRUE(f.Connect(server->GetLobbyPort()));
    ASSERT_TRUE(f.Hello());
    // The same id, not just a successful login, shows that the stored account was found again.
    EXPECT_EQ(f.Login("alice", "secret-one"), id);
}

TEST_F(VorlServerLobby, PlayerQueriesCountPageSearchAndFilter)
{
    // The exact totals below count the twelve test players and nobody else. The verbose option is
    // needed for the query lines looked up in the log.
    Start({"--no-computer", "--verbose"});
    std::unique_ptr<VorlTestClient> players[12];
    for (int i = 0; i < 12; ++i) {
        char name[16];
        // Gives even00, odd01, even02 and so on up to odd11: six names of each sort.
        snprintf(name, sizeof name, "%s%02d", i % 2 ? "odd" : "even", i);
        players[i] = Player(name);
    }
    VorlTestClient& me = *players[0];

    QueryReply count = Query(me, 0, -1, 0);
    EXPECT_EQ(count.total, 12);
    EXPECT_EQ(count.offset, -1);
    EXPECT_TRUE(count.records.empty());

    // Twelve players in pages of ten make one page of 10 and one of 2. The total stays 12 on both,
    // as it counts matches and not the records sent.
    QueryReply first = Query(me, 0, 0, 10);
    QueryReply second = Query(me, 0, 10, 10);
    EXPECT_EQ(first.total, 12);
    EXPECT_EQ(first.records.size(), 10u);
    EXPECT_EQ(second.offset, 10);
    EXPECT_EQ(second.records.size(), 2u);
    for (const CVorlPlayerRecord& r : first.records) {
        EXPECT_EQ(r.flags & 1, 1) << "everyone is online";
        EXPECT_EQ(r.stats.rank, 1);
        EXPECT_EQ(FindRecord(second, r.id), nullptr) << "pages do not overlap";
    }

    QueryReply odd = Query(me, 0, 0, 10, "ODD");
    EXPECT_EQ(odd.total, 6);
    for (const CVorlPlayerRecord& r : odd.records) EXPECT_EQ(S(r.name).substr(0, 3), "odd");
    // With --verbose, one log line per query, naming who asked and what.
    const std::string log = server->ReadLog();
    // The search was sent as "ODD" but is logged in lower case. The first line is the second page
    // asked for above.
    for (const char* line : { "player query from even00: filter 0 offset 10 count 10 search \"\", 12 matching",
                              "player query from even00: filter 0 offset 0 count 10 search \"odd\", 6 matching" })
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;

    // Filter 32 yields the asking player's own record, and the reply repeats the filter.
    QueryReply own = Query(me, 32, 0, 1);
    ASSERT_EQ(own.records.size(), 1u);
    EXPECT_EQ(own.records[0].id, me.playerId);
    EXPECT_EQ(S(own.records[0].name), "even00");
    EXPECT_EQ(own.filter, 32);

    EXPECT_EQ(Query(me, 24, -1, 0).total, 0);  // no buddies yet
    EXPECT_EQ(Query(me, 4, -1, 0).total, 0);   // no rivals yet

    // A player who logs out is listed without the status bit.
    players[1]->SendLogout();
    players[1]->Close();
    // Leaves time for the logout to be handled before the next query, and checks that nobody is
    // sent a query reply unasked.
    EXPECT_TRUE(me.Quiet(20, 0.2));
    // The count of 12 is more than the ten slots ReadQuery offers, but the full name matches a
    // single player.
    QueryReply after = Query(me, 0, 0, 12, "odd01");
    ASSERT_EQ(after.records.size(), 1u);
    EXPECT_EQ(after.records[0].flags & 1, 0);
}

// The order of the cases matters. Rejecting or withdrawing leaves carol and dave free for the next
// challenge, while accepting gives both a match, which the busy cases at the end rely on.
// Accepting must therefore come last of the three.
TEST_F(VorlServerLobby, ChallengesAreAcceptedRejectedWithdrawnAndRefused)
{
    Start({"--no-computer"});
    auto carol = Player("carol");
    auto dave = Player("dave");
    auto erin = Player("erin");
    Bytes m;

    // Rejected: the challenger hears who rejected.
    carol->SendChallenge(dave->playerId);
    ASSERT_TRUE(dave->Expect(39, m));
    int number = 0, challenger = 0;
    CTarrowString name, text;
    ASSERT_EQ(VorlCodec::DecodeChallengeReceived(m.data(), (int)m.size(), number, challenger, name, text), 1);
    EXPECT_EQ(challenger, carol->playerId);
    EXPECT_EQ(S(name), "carol");
    // The first argument is 0 to reject and 1 to accept, the second the player whose challenge is
    // meant. A challenger who passes his own id withdraws.
    dave->SendChallengeAnswer(0, challenger);
    Answer a;
    ASSERT_TRUE(ReadAnswer(*carol, a));
    EXPECT_EQ(a.outcome, 0);
    EXPECT_EQ(a.player, dave->playerId);
    EXPECT_EQ(a.name, "dave");

    // Withdrawn: the challenger answers his own id; the challenged player's
    // dialog is closed with an outcome that shows nothing.
    carol->SendChallenge(dave->playerId);
    ASSERT_TRUE(dave->Expect(39, m));
    carol->SendChallengeAnswer(0, carol->playerId);
    ASSERT_TRUE(ReadAnswer(*dave, a));
    EXPECT_EQ(a.outcome, 1);
    EXPECT_NE(a.player, dave->playerId);
    dave->SendChallengeAnswer(1, carol->playerId);  // too late: nothing starts
    // An acceptance that still counted would send carol an answer (40) and dave a game server
    // (12), so both links are watched. Dave's wait can be shorter because carol's has already
    // passed.
    EXPECT_TRUE(carol->Quiet(40, 0.3));
    EXPECT_TRUE(dave->Quiet(12, 0.1));

    // Offline.
    erin->SendLogout();
    erin->Close();
    // The logout must be handled first, or the challenge could still reach erin as an online
    // player.
    EXPECT_TRUE(carol->Quiet(40, 0.2));
    carol->SendChallenge(erin->playerId);
    ASSERT_TRUE(ReadAnswer(*carol, a));
    EXPECT_EQ(a.outcome, 3);
    EXPECT_NE(a.player, carol->playerId);

    // Accepted: the challenger is told for himself (outcome 4, his own id)
    // and both get the game server.
    carol->SendChallenge(dave->playerId);
    ASSERT_TRUE(dave->Expect(39, m));
    dave->SendChallengeAnswer(1, carol->playerId);
    ASSERT_TRUE(ReadAnswer(*carol, a));
    EXPECT_EQ(a.outcome, 4);
    EXPECT_EQ(a.player, carol->playerId);
    Bytes g1, g2;
    ASSERT_TRUE(carol->Expect(12, g1));
    // Dave's copy is only checked for its arrival; carol's is decoded.
    ASSERT_TRUE(dave->Expect(12, g2));
    CVorlGameServerInfo info;
    ASSERT_EQ(VorlCodec::DecodeGameServer(g1.data(), (int)g1.size(), info), 1);
    EXPECT_EQ(info.players.count, 2);
    // The decoder allocates the player entries and the caller has to delete them.
    VorlDeleteRecords<CVorlPlayerEntry>(info.players);

    // Busy: a player with a match is not challenged, and cannot challenge.
    auto frank = Player("frank");
    frank->SendChallenge(dave->playerId);
    ASSERT_TRUE(ReadAnswer(*frank, a));
    EXPECT_EQ(a.outcome, 2);
    // Busy comes with either id: here dave's, since the challenged player has the match, and below
    // carol's own, since it is the challenger who has one.
    EXPECT_EQ(a.player, dave->playerId);
    carol->SendChallenge(frank->playerId);
    ASSERT_TRUE(ReadAnswer(*carol, a));
    EXPECT_EQ(a.outcome, 2);
    EXPECT_EQ(a.player, carol->playerId);
    EXPECT_TRUE(frank->Quiet(39, 0.1));
}

TEST_F(VorlServerLobby, BuddyRequestsRepliesAndRivals)
{
    Start({"--no-computer"});
    auto gina = Player("gina");
    auto hank = Player("hank");
    Relation r;

    // Asked: the asker hears "pending", the other player the request.
    gina->SendRelationRequest(hank->playerId, 0, 0);
    ASSERT_TRUE(ReadRelation(*gina, 22, r));
    EXPECT_EQ(r.asked, hank->playerId);   // [0]: the answering player
    EXPECT_EQ(r.kind, 0);
    EXPECT_EQ(r.value, 2);
    ASSERT_TRUE(ReadRelation(*hank, 21, r));
    EXPECT_EQ(r.asking, gina->playerId);
    EXPECT_EQ(r.value, 0);
    EXPECT_EQ(r.name, "gina");
    // Filter 24 lists open requests too, and the two bits under 0xC tell them apart: 0x8 for the
    // one who asked, 0xC for the one who has to answer, 0x4 for both once accepted. An empty list
    // makes at(0) throw, which fails the test.
    EXPECT_EQ(Query(*gina, 24, 0, 10).records.at(0).flags & 0xC, 0x8);
    EXPECT_EQ(Query(*hank, 24, 0, 10).records.at(0).flags & 0xC, 0xC);

    // Accepted: the asker hears it, both list each other as buddies.
    hank->SendRelationReply(gina->playerId, 0, 0);
    ASSERT_TRUE(ReadRelation(*gina, 22, r));
    EXPECT_EQ(r.asked, hank->playerId);
    EXPECT_EQ(r.value, 0);
    EXPECT_EQ(r.name, "hank");
    EXPECT_EQ(Query(*gina, 24, 0, 10).records.at(0).flags & 0xC, 0x4);
    EXPECT_EQ(Query(*hank, 24, 0, 10).records.at(0).flags & 0xC, 0x4);

    // Rival: one-sided, confirmed to the one who adds it.
    hank->SendRelationRequest(gina->playerId, 1, 0);
    ASSERT_TRUE(ReadRelation(*hank, 22, r));
    EXPECT_EQ(r.asked, gina->playerId);
    EXPECT_EQ(r.kind, 1);
    EXPECT_EQ(r.value, 0);
    EXPECT_EQ(Query(*hank, 4, -1, 0).total, 1);
    EXPECT_EQ(Query(*gina, 4, -1, 0).total, 0);
    EXPECT_TRUE(gina->Quiet(22, 0.1));

    // A rejected request, and a withdrawn one.
    auto ivan = Player("ivan");
    ivan->SendRelationRequest(gina->playerId, 0, 0);
    ASSERT_TRUE(ReadRelation(*gina, 21, r));
    gina->SendRelationReply(ivan->playerId, 0, 1);
    // Ivan gets two answers, first pending (2) and then the rejection (1). If the first were not
    // read here, the check below would see 2.
    ASSERT_TRUE(ReadRelation(*ivan, 22, r));  // pending
    ASSERT_TRUE(ReadRelation(*ivan, 22, r));
    EXPECT_EQ(r.value, 1);
    ivan->SendRelationRequest(hank->playerId, 0, 0);
    ASSERT_TRUE(ReadRelation(*hank, 21, r));
    // Hank hears of the withdrawal as an answer (22) with value 3, not as another request.
    ivan->SendRelationRequest(hank->playerId, 0, 1);
    ASSERT_TRUE(ReadRelation(*hank, 22, r));
    EXPECT_EQ(r.value, 3);
    EXPECT_EQ(Query(*hank, 24, -1, 0).total, 1);  // gina only

    // A relation in another player's name is not taken.
    ASSERT_TRUE(ivan->Send(21, [&](CVorlElementWriter& w) {
        w.IntegerField(0, hank->playerId);
        w.IntegerField(1, gina->playerId);
        w.IntegerField(2, 1);
        w.IntegerField(3, 0);
        w.StringField(4, CTarrowString());
    }));
    EXPECT_TRUE(hank->Quiet(21, 0.2));
    EXPECT_EQ(Query(*gina, 4, -1, 0).total, 0);

    // Relations persist.
    EXPECT_EQ(server->Stop(), 0);
    Start({"--no-computer"});
    // The account exists from before the restart, hence the false that the calls for new players
    // leave out. Gina does not log in again, so both counts also show that relations list players
    // who are offline.
    auto again = Player("hank", false);
    EXPECT_EQ(Query(*again, 24, -1, 0).total, 1);
    EXPECT_EQ(Query(*again, 4, -1, 0).total, 1);
}

TEST_F(VorlServerLobby, PingsNoticesAndAdverts)
{
    const std::string image = folder + "/advert.png";
    FILE* f = fopen(image.c_str(), "wb");
    ASSERT_TRUE(f);
    // The hex escape ends at the P, which is no hex digit. The bytes are no real image, so getting
    // them back unchanged shows that the server passes the file on as it is.
    fputs("\x89PNG not really", f);
    // Closing writes the buffered bytes out before the server starts and reads the file.
    fclose(f);
    Start({"--no-computer", "--notice", "Welcome to the test lobby", "--advert", image, "--advert-link",
           "http://example.org/"});
    VorlTestClient c;
    // Hands pings to the test instead of answering them, so that message 44 can be awaited below.
    c.passPings = true;
    ASSERT_TRUE(c.Connect(server->GetLobbyPort()));
    ASSERT_TRUE(c.Hello());
    // A keep-alive is answered in kind, which the client does not answer.
    ASSERT_TRUE(c.SendBytes({0xBF, 0x2C, 0x03, 0x80, 0x01, 0xFF}));
    Bytes m;
    ASSERT_TRUE(c.Expect(44, m));
    EXPECT_EQ(m, (Bytes{0xBF, 0x2C, 0x03, 0x80, 0x01, 0xFF}));
    // An echo of a probe is not answered.
    ASSERT_TRUE(c.SendBytes({0xBF, 0x2C, 0x03, 0x80, 0x01, 0x05}));
    EXPECT_TRUE(c.Quiet(44, 0.2));

    ASSERT_GT(c.Register("jill", "jill@example.org", "pw"), 0);
    ASSERT_GT(c.Login("jill", "pw"), 0);
    // The notice and the advert follow the login without being asked for.
    ASSERT_TRUE(c.Expect(45, m));
    int number = -1, toast = -1;
    CTarrowString text;
    ASSERT_EQ(VorlCodec::DecodeServerNotice(m.data(), (int)m.size(), number, text, toast), 1);
    EXPECT_EQ(S(text), "Welcome to the test lobby");
    EXPECT_NE(toast, 0);
    ASSERT_TRUE(c.Expect(80, m));
    CTarrowString advertText, link, text6;
    // The decoder allocates the image bytes and the test owns them, hence the delete[] at the end.
    uint8_t* bytes = nullptr;
    int size = 0, display = 0, delay = 0;
    CTarrowArray<int> durations;
    ASSERT_EQ(VorlCodec::DecodeAdvert(m.data(), (int)m.size(), advertText, link, bytes, size, display, delay, durations,
                                      text6),
              1);
    EXPECT_EQ(S(link), "http://example.org/");
    EXPECT_EQ(delay, 5000);  // the countdown runs from 5
    EXPECT_EQ(std::string((const char*)bytes, (size_t)size), "\x89PNG not really");
    delete[] bytes;
}

TEST_F(VorlServerLobby, ConsoleNoticesAndAdvertsReachThePlayersOnline)
{
    Start({"--no-computer", "--console"});
    auto una = Player("una1");
    auto vera = Player("vera");
    ASSERT_TRUE(server->Console("toast Maintenance at noon"));
    // Both players are checked, since one console line has to reach everyone online.
    for (VorlTestClient* c : {una.get(), vera.get()}) {
        Bytes m;
        ASSERT_TRUE(c->Expect(45, m));
        int number = -1, toast = -1;
        CTarrowString text;
        ASSERT_EQ(VorlCodec::DecodeServerNotice(m.data(), (int)m.size(), number, text, toast), 1);
        EXPECT_EQ(S(text), "Maintenance at noon");
        EXPECT_EQ(toast, 1);
    }
    ASSERT_TRUE(server->Console("notice A modal one"));
    Bytes m;
    ASSERT_TRUE(una->Expect(45, m));
    int number = -1, toast = -1;
    CTarrowString text;
    ASSERT_EQ(VorlCodec::DecodeServerNotice(m.data(), (int)m.size(), number, text, toast), 1);
    // The same message carries both console commands; this number alone tells a toast (1) from a
    // modal notice (0).
    EXPECT_EQ(toast, 0);
    ASSERT_TRUE(server->Console("quit"));
    EXPECT_TRUE(una->ClosedByServer());
}

TEST_F(VorlServerLobby, SilentLinksAreProbedAndDropped)
{
    // Probes after a third of the time-out: an answer has two thirds of it
    // to come, however busy the machine.
    const double idle = 10.0;
    // With 10 seconds a probe goes out after about 3.3, which leaves about 6.7 for the answer.
    Start({"--no-computer", "--idle-timeout", std::to_string(idle)});
    // One client answers the probes (the test client echoes pings of 0 or
    // more, as the client does); one reads nothing and sends nothing.
    VorlTestClient answers, mute;
    ASSERT_TRUE(answers.Connect(server->GetLobbyPort()));
    ASSERT_TRUE(answers.Hello());
    ASSERT_TRUE(mute.Connect(server->GetLobbyPort()));
    ASSERT_TRUE(mute.Hello());
    answers.passPings = false;
    mute.passPings = true;  // its waits below answer nothing
    // Waits 15 seconds, past the full time-out, while this client answers probes as it reads.
    // Nothing is read from the other link meanwhile, so that one runs out.
    EXPECT_TRUE(answers.Quiet(2, 1.5 * idle));
    EXPECT_TRUE(answers.IsConnected());
    // A second greeting shows that the server still serves this link; an open socket alone would
    // not prove it.
    EXPECT_TRUE(answers.Hello());
    EXPECT_TRUE(mute.ClosedByServer());
    // The line may be written slightly after the link closes, so the count below has to wait for
    // it.
    EXPECT_TRUE(server->WaitForLog("closed: silent"));
    EXPECT_EQ(server->CountInLog("closed: silent"), 1) << "only the link that does not answer";
}

TEST_F(VorlServerLobby, ChallengesEndWhenTheChallengedPlayerSearchesOrLeaves)
{
    Start({"--no-computer"});
    auto yara = Player("yara");
    auto zeke = Player("zeke");
    Bytes m;
    Answer a;
    struct Case {
        const char* what;
        // Leaving for a quick match looks like a busy player (2), logging out like an offline one
        // (3). The logout must stay the last row, because zeke does not log in again.
        int outcome;
    } cases[] = {{"the challenged player starts a quick match", 2}, {"the challenged player logs out", 3}};
    for (const Case& k : cases) {
        ASSERT_TRUE(yara->SendChallenge(zeke->playerId));
        // Zeke may act only once the challenge has reached him. The two links have no common
        // order, so his search or logout could otherwise be handled before the challenge.
        ASSERT_TRUE(zeke->Expect(39, m)) << k.what;
        if (k.outcome == 2) {
            ASSERT_TRUE(zeke->SendFindOpponent(0));
        } else {
            ASSERT_TRUE(zeke->SendLogout());
        }
        ASSERT_TRUE(ReadAnswer(*yara, a)) << k.what;
        EXPECT_EQ(a.outcome, k.outcome) << k.what;
        EXPECT_EQ(a.player, zeke->playerId) << k.what;
        EXPECT_EQ(a.name, "zeke") << k.what;
        if (k.outcome == 2) {
            ASSERT_TRUE(zeke->SendCancelFind());
            // Waiting for the reply to the cancel makes sure that zeke is no longer searching when
            // the next row challenges him.
            ASSERT_TRUE(zeke->Expect(10, m));
        }
    }
}
