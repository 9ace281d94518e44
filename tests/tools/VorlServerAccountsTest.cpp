// The local platform server with many accounts in its database: player
// queries give the answers of a plain walk over every account, in rank
// order; stored password verifiers of an older form or cost still log in and
// are renewed at the next good login.
#include <stdio.h>
#include <time.h>

#include <string.h>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "core/TarrowString.h"
#include "net/VorlMessages.h"
#include "VorlServerFixture.h"
#include "VorlServerText.h"
#include "VorlWireText.h"

namespace {

typedef VorlTestClient::Bytes Bytes;

using VorlWireText::S;

// An account as the test put it into the database.
struct Account {
    int id;
    std::string name, location;
    int score;
};

// The starting values cannot pass for an answer: -1 is no total, and offset starts at -2 because
// -1 is an offset the test really asks for.
struct Reply {
    int total = -1, offset = -2;
    std::vector<std::tuple<int, int, int, std::string>> records;  // id, rank, flags, name
};

// Sends one player query, waits for message 20 and decodes it. Failures are recorded in the
// running test and leave the starting values, so the caller's check of the total fails too.
Reply Query(VorlTestClient& c, int filter, int offset, int count, const std::string& search)
{
    Reply reply;
    Bytes m;
    EXPECT_TRUE(c.SendPlayerQuery(filter, offset, count, search));
    if (!c.Expect(20, m)) {
        ADD_FAILURE() << "no reply";
        return reply;
    }
    // One slot more than the largest page asked for here, which is 50. Slots that stay null are
    // skipped below.
    CVorlPlayerRecord* slots[51] = {};
    int f = 0;
    EXPECT_EQ(VorlCodec::DecodePlayerQueryReply(m.data(), (int)m.size(), reply.total, reply.offset, f, slots, 51), 1);
    for (CVorlPlayerRecord* s : slots) {
        if (s) reply.records.emplace_back(s->id, s->stats.rank, s->flags, S(s->name));
        // The decoded records belong to the caller; deleting an unused null slot does nothing.
        delete s;
    }
    return reply;
}

}  // namespace

class VorlServerAccounts : public VorlServerFixture {};

// The accounts and relations are kept in memory and written to the database from the same values.
// The expected pages are then worked out from memory by a plain walk and compared with the
// server's replies, so a change to the data must reach both sides.
TEST_F(VorlServerAccounts, QueriesOverThousandsOfAccountsAnswerAsAWalkOverAll)
{
    Start({"--no-computer"});
    auto viewer = Player("viewer");
    const int me = viewer->playerId;
    // The server is down while the test writes to its database and starts again on the finished
    // data.
    EXPECT_EQ(server->Stop(), 0);

    // 3,000 accounts with names that share runs of letters, scores with
    // ties, three locations, and relations of every kind with the viewer.
    std::vector<Account> accounts = {{me, "viewer", "Oslo", 11}};
    const char* stems[] = {"ann", "Bob", "carl_", "dora-", "anna", "nn"};
    // Gives the viewer's row the same location and score as his entry in the list above.
    // Everything up to COMMIT is one transaction.
    std::string sql = "BEGIN; UPDATE accounts SET location = 'Oslo', score = 11 WHERE id = " + std::to_string(me) + ";";
    for (int i = 0; i < 3000; ++i) {
        Account a;
        a.id = me + 1 + i;
        a.name = stems[i % 6] + std::to_string(i);
        // The test for 5 comes first, so account 35 is in Oslo although 7 divides it too; accounts
        // 7 and 14 are in Rome.
        a.location = i % 5 == 0 ? "Oslo" : i % 7 == 0 ? "Rome" : "";
        // 7919 leaves 1 when divided by 37, so the scores run 0 to 36 over and over, and each is
        // shared by 81 or 82 accounts. Score 11 is the viewer's as well, which puts him in the
        // middle of a tie.
        a.score = (i * 7919) % 37;
        accounts.push_back(a);
        char row[256];
        snprintf(row, sizeof row,
                 "INSERT INTO accounts(id, name, email, salt, verifier_salt, verifier, location, wins, score, created)"
                 " VALUES(%d, '%s', '%s@example.org', 'ab', '', '', '%s', %d, %d, 0);",
                 a.id, a.name.c_str(), a.name.c_str(), a.location.c_str(), a.score / 3, a.score);
        sql += row;
    }
    std::set<std::tuple<int, int, int>> relations;  // a, b, kind: 1 a asked b, 2 buddies (a < b), 3 a's rival b
    for (int i = 0; i < 60; ++i) {
        // Steps of 37 reach from me + 1 to me + 2184, inside the 3,000 ids made above.
        const int other = me + 1 + i * 37;
        switch (i % 4) {
        case 0: relations.insert(std::make_tuple(me, other, 1)); break;
        // Buddies are stored once with the smaller id first; flagsOf looks them up in the same
        // order and would miss a swapped pair.
        case 1: relations.insert(std::make_tuple(std::min(me, other), std::max(me, other), 2)); break;
        case 2: relations.insert(std::make_tuple(me, other, 3)); break;
        default: relations.insert(std::make_tuple(other, me, 1)); break;
        }
    }
    relations.insert(std::make_tuple(me, me + 2, 3));  // a rival who is also a buddy
    relations.insert(std::make_tuple(me, me + 2, 2));
    for (const auto& r : relations)
        sql += "INSERT INTO relations(a, b, kind) VALUES(" + std::to_string(std::get<0>(r)) + ", " +
               std::to_string(std::get<1>(r)) + ", " + std::to_string(std::get<2>(r)) + ");";
    VorlTestSql(server->GetDatabase(), sql + "COMMIT;");

    Start({"--no-computer"});
    auto again = Player("viewer", false);
    ASSERT_EQ(again->playerId, me);

    // The reference: every account in rank order, each filter tested on each.
    std::sort(accounts.begin(), accounts.end(),
              [](const Account& x, const Account& y) { return x.score != y.score ? x.score > y.score : x.id < y.id; });
    auto has = [&](int a, int b, int kind) { return relations.count(std::make_tuple(a, b, kind)) != 0; };
    // Bit 1 marks the viewer himself and bit 2 a rival. The next two bits form one value: 4 for
    // buddies, 8 when the viewer asked, 12 when the other asked, so 12 does not mean a buddy with
    // an open request. Account me + 2 is both rival and buddy and gets 6, me + 1 gets 8, and me +
    // 112 gets 12.
    auto flagsOf = [&](int id) {
        int f = id == me ? 1 : 0;
        if (has(me, id, 3)) f |= 2;
        if (has(std::min(me, id), std::max(me, id), 2)) {
            f |= 4;
        } else if (has(me, id, 1)) {
            f |= 8;
        } else if (has(id, me, 1)) {
            f |= 12;
        }
        return f;
    };
    std::map<int, int> rankOfScore;  // 1 + the number of accounts with a higher score
    // emplace keeps the first position stored for a score, so tied accounts share the best rank.
    // The 81 accounts with score 36 have rank 1, those with 35 have rank 82, and score 11 comes to
    // 2026.
    for (size_t i = 0; i < accounts.size(); ++i) rankOfScore.emplace(accounts[i].score, (int)i + 1);
    auto rankOf = [&](int score) { return rankOfScore.at(score); };

    // The reference reads 1 as the viewer's location without himself, 4 as his rivals, 24 as
    // buddies and open requests, and 32 as the viewer alone. Combined bits narrow the result, as
    // in 25 and 5. It does not look at 2, which must therefore answer like 0.
    const int filters[] = {0, 1, 4, 24, 25, 5, 32, 2};
    // The capitals check that case is ignored. "_1" must be taken literally, as in "carl_14",
    // though an SQL LIKE would let the underscore stand for any character. "zzz" and "q" match no
    // name and must give a total of 0.
    const char* searches[] = {"", "a", "N", "an", "n1", "ANN", "nn1", "ann12", "_1", "-2", "a-29", "zzz", "q", "9"};
    // Pages at the top, deep down, past the end, and around the viewer's own
    // place (where a ranking without him must skip him).
    std::vector<std::pair<int, int>> pages = {{0, 10}, {10, 10}, {-1, 0}, {0, 50}, {2990, 20}, {395, 10}, {0, 20}};
    int compared = 0;
    for (int filter : filters)
        for (const char* search : searches) {
            std::string lower = VorlServerText::Lower(search);
            std::vector<const Account*> expected;
            if (filter & 32) {
                // The list is not changed after the sort, so pointers into it stay valid. The
                // search text plays no part with this filter: the total is 1 for each of them.
                expected.push_back(&*std::find_if(accounts.begin(), accounts.end(), [&](const Account& a) { return a.id == me; }));
            } else {
                for (const Account& a : accounts) {
                    if (!lower.empty() && VorlServerText::Lower(a.name).find(lower) == std::string::npos) continue;
                    if ((filter & 1) && (a.id == me || a.location != "Oslo")) continue;
                    if ((filter & 4) && !has(me, a.id, 3)) continue;
                    if ((filter & 24) && (flagsOf(a.id) & 12) == 0) continue;
                    expected.push_back(&a);
                }
            }
            size_t around = 0;
            while (around < expected.size() && expected[around]->score > 11) ++around;
            // Moves the last page to start ten places before the first account that does not beat
            // score 11. Without filter or search, 2025 accounts are ahead, so the page starts at
            // 2015 and the viewer, who has the lowest id in his tie, is its eleventh record.
            pages.back().first = std::max(0, (int)around - 10);
            for (const auto& p : pages) {
                const int page[2] = {p.first, p.second};
                SCOPED_TRACE("filter " + std::to_string(filter) + " search \"" + search + "\" offset " +
                             std::to_string(page[0]));
                const Reply r = Query(*again, filter, page[0], page[1], search);
                // The total counts all matches, not those on the page. It is asserted because a
                // wrong set of matches would make the page comparisons pointless.
                ASSERT_EQ(r.total, (int)expected.size());
                EXPECT_EQ(r.offset, page[0]);
                std::vector<std::tuple<int, int, int, std::string>> want;
                // A negative offset asks for the total alone and gets no records. A page past the
                // end is cut short: of 3,001 accounts, offset 2990 with count 20 gives 11.
                for (int i = std::max(page[0], 0); page[0] >= 0 && i < (int)expected.size() && (int)want.size() < page[1]; ++i)
                    want.emplace_back(expected[(size_t)i]->id, rankOf(expected[(size_t)i]->score),
                                      flagsOf(expected[(size_t)i]->id), expected[(size_t)i]->name);
                EXPECT_EQ(r.records, want);
                ++compared;
            }
        }
    // 784 comparisons; the check fails if an edit to the lists leaves some combinations out.
    EXPECT_EQ(compared, 8 * 14 * 7);
}

TEST_F(VorlServerAccounts, OlderVerifiersLogInAndAreRenewedAtTheNextGoodLogin)
{
    // The account "fresh" is made at cost 3, so that it is below the cost of 4 that the later
    // servers run with.
    Start({"--no-computer", "--password-cost", "3"});
    auto fresh = Player("fresh");
    EXPECT_EQ(server->Stop(), 0);
    const std::string db = server->GetDatabase();
    // A row as older servers stored it: MD5 of a second salt and the digest.
    const std::string digest = VorlWireText::Digest("pw-oldie", "5a17");
    const std::string second = "00112233445566778899aabbccddeeff";
    // The second salt goes in as its hex text, directly followed by the digest.
    const std::string md5 = VorlServerText::MD5Hex(second + digest);
    VorlTestSql(db, "INSERT INTO accounts(name, email, salt, verifier_salt, verifier, created) "
                    "VALUES('oldie', 'oldie@example.org', '5a17', '" + second + "', '" + md5 + "', 0);");
    // The two columns come back joined by "|". A row that starts with "|" thus has an empty
    // verifier_salt, as the new form does.
    auto verifier = [&](const std::string& name) {
        const std::vector<std::string> rows =
            VorlTestSql(db, "SELECT verifier_salt, verifier FROM accounts WHERE name = '" + name + "'");
        return rows.empty() ? std::string("missing") : rows[0];
    };
    EXPECT_EQ(verifier("fresh").substr(0, 8), "|$y$j7T$") << "new accounts get yescrypt of the chosen cost";

    struct Case {
        const char* what;
        const char* name;
        const char* prefixBefore;  // verifier_salt|verifier as stored before
        const char* prefixAfter;
    } cases[] = {
        {"the MD5 form", "oldie", "00112233", "|$y$j8T$"},
        {"a lower cost than the server's", "fresh", "|$y$j7T$", "|$y$j8T$"},
    };
    // Each case runs the server three times on the same database: a refused login, a good one that
    // renews the verifier, and another good one that must leave it alone. The row is read after
    // each stop, when the server can no longer change it.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::string before = verifier(k.name);
        EXPECT_EQ(before.compare(0, strlen(k.prefixBefore), k.prefixBefore), 0) << before;
        Start({"--no-computer", "--password-cost", "4"});
        VorlTestClient c;
        ASSERT_TRUE(c.Connect(server->GetLobbyPort()));
        ASSERT_TRUE(c.Hello());
        EXPECT_EQ(c.Login(k.name, "wrong"), -2);
        EXPECT_EQ(server->Stop(), 0);
        EXPECT_EQ(verifier(k.name), before) << "a refused login changes nothing";

        Start({"--no-computer", "--password-cost", "4"});
        ASSERT_TRUE(c.Connect(server->GetLobbyPort()));
        ASSERT_TRUE(c.Hello());
        // The password follows from the name; for "oldie" it is the text the digest above was made
        // from.
        const int id = c.Login(k.name, "pw-" + std::string(k.name));
        EXPECT_GT(id, 0);
        const std::string renewed = "player " + std::string(k.name) + " (" + std::to_string(id) + "): password verifier renewed";
        // The login's answer does not tell whether the verifier was renewed, so the log line is
        // waited for before the server is stopped.
        EXPECT_TRUE(server->WaitForLog(renewed));
        EXPECT_EQ(server->Stop(), 0);
        const std::string after = verifier(k.name);
        EXPECT_EQ(after.compare(0, strlen(k.prefixAfter), k.prefixAfter), 0) << after;
        EXPECT_EQ(after.find(digest), std::string::npos);

        // Renewed, it logs in again, and is not renewed twice.
        Start({"--no-computer", "--password-cost", "4"});
        ASSERT_TRUE(c.Connect(server->GetLobbyPort()));
        ASSERT_TRUE(c.Hello());
        EXPECT_GT(c.Login(k.name, "pw-" + std::string(k.name)), 0);
        EXPECT_EQ(server->Stop(), 0);
        EXPECT_EQ(verifier(k.name), after);
        const std::string log = server->ReadLog();
        // The first and last position agree only if the line occurs no more than once, so a second
        // renewal would show here.
        EXPECT_EQ(log.find(renewed), log.rfind(renewed));
    }
}
