// What other players' asks tell a player, through real TCP on loopback: a
// crowd of accounts aiming challenges and buddy requests at one player whose
// link does not read never gets him dropped nor holds back his own replies,
// and he still hears of every challenge and request he can answer.
#include <map>

#include "core/TarrowString.h"
#include "net/VorlElement.h"
#include "net/VorlMessages.h"
#include "VorlServerFixture.h"
#include "VorlWireText.h"

namespace {

typedef VorlTestClient::Bytes Bytes;

enum AskKind { CHALLENGES, BUDDY_REQUESTS, LONG_CHALLENGES };

// An attacker's ask aimed at target, or its withdrawal.
Bytes Ask(int kind, const VorlTestClient& self, int target, bool withdraw)
{
    if (kind == BUDDY_REQUESTS) return self.RelationRequestMessage(target, 0, withdraw ? 1 : 0);
    if (withdraw) return self.ChallengeAnswerMessage(0, self.playerId);
    return VorlTestClient::ChallengeMessage(target, kind == LONG_CHALLENGES ? std::string(2000, 'x') : "");
}

// A message that tells a player of another player's challenge or buddy
// request (opens) or of its withdrawal, read with the client's decoders.
struct Told {
    int player = 0;      // the other player
    bool opens = false;
    size_t text = 0;     // a challenge's text, in characters
};

bool Read(const Bytes& m, int self, Told& told)
{
    const int number = VorlElement::ReadMessageTag(m.data(), (int)m.size());
    CTarrowString name, text, other;
    int a = 0, b = 0, c = 0, d = 0;
    if (number == 39 && VorlCodec::DecodeChallengeReceived(m.data(), (int)m.size(), a, b, name, text) == 1) {
        told = {b, true, (size_t)text.GetLength()};
        return true;
    }
    if (number == 40 && VorlCodec::DecodeChallengeAnswer(m.data(), (int)m.size(), a, b, c, d, name, text) == 1 &&
        a == 1) {
        told = {c, false, 0};
        return true;
    }
    if ((number == 21 || number == 22) &&
        VorlCodec::DecodeRelation(m.data(), (int)m.size(), a, b, c, d, text, other) == 1 && c == 0 &&
        ((number == 21 && d == 0) || (number == 22 && d == 3))) {
        told = {a == self ? b : a, number == 21, 0};
        return true;
    }
    return false;
}

// Appends message to bytes.
void Add(Bytes& bytes, const Bytes& message)
{
    bytes.insert(bytes.end(), message.begin(), message.end());
}

}  // namespace

class VorlServerOthersAsks : public VorlServerFixture, public ::testing::WithParamInterface<int> {};

// Twenty accounts (of two addresses) each send fifty asks and their
// withdrawals, as fast as the server reads them, at a player whose link has
// a small receive buffer and reads nothing meanwhile; each leaves one ask
// open at the end, and an honest player asks once among them. Then the
// player sends a keep-alive and reads: its reply comes behind no more than a
// few KiB (on the old server behind every notice), every withdrawal he hears
// of is of an ask he heard of and no ask comes twice, every ask still open
// reaches him, and he answers the honest one.
TEST_P(VorlServerOthersAsks, NeverFillALinkThatDoesNotReadNorHoldBackItsReplies)
{
    const int kind = GetParam();
    const int attackers = 20, pairs = 50, batch = 5;
    Start({"--no-computer", "--link-buffer", "65536", "--password-cost", "1", "--registrations-total-per-minute", "6000"});
    auto target = From("127.0.0.1");
    target->receiveBuffer = 4096;
    ASSERT_TRUE(target->Enter(server->GetLobbyPort(), "target", "pw-target", true));
    target->passPings = true;
    const int t = target->playerId;
    auto honest = PlayerFrom("127.0.3.1", "honest");
    std::vector<std::unique_ptr<VorlTestClient>> crowd;
    for (int i = 0; i < attackers; ++i) {
        crowd.push_back(PlayerFrom(i % 2 ? "127.0.2.2" : "127.0.2.1", "crowd" + std::to_string(i)));
        ASSERT_TRUE(crowd.back()->IsConnected());
        crowd.back()->passPings = true;
    }
    // Batches of pairs, each followed by a keep-alive whose reply says the server read them.
    Bytes m;
    for (int round = 0; round * batch < pairs; ++round) {
        const bool last = (round + 1) * batch >= pairs;
        for (auto& a : crowd) {
            Bytes b;
            for (int k = 0; k < batch; ++k) {
                Add(b, Ask(kind, *a, t, false));
                Add(b, Ask(kind, *a, t, true));
            }
            if (last) Add(b, Ask(kind, *a, t, false));  // left open
            Add(b, VorlTestClient::KeepAliveMessage(-1));
            ASSERT_TRUE(a->SendBytes(b));
        }
        for (auto& a : crowd) ASSERT_TRUE(a->Expect(44, m)) << "round " << round;
        if (round == 2) {
            ASSERT_TRUE(kind == BUDDY_REQUESTS ? honest->SendRelationRequest(t, 0, 0) : honest->SendChallenge(t));
        }
    }

    ASSERT_TRUE(target->SendMessage(VorlTestClient::KeepAliveMessage(-5)));
    size_t before = 0, longest = 0;
    bool replied = false;
    std::map<int, bool> open;
    std::map<int, int> faults;
    auto allOpen = [&] {
        int n = 0;
        for (const auto& o : open) n += o.second;
        return n == attackers + 1;
    };
    while (!(replied && allOpen()) && target->Next(m)) {
        if (VorlElement::ReadMessageTag(m.data(), (int)m.size()) == 44) replied = true;
        if (!replied) before += m.size();
        Told told;
        if (!Read(m, t, told)) continue;
        faults[told.player] += open[told.player] == told.opens;
        open[told.player] = told.opens;
        longest = std::max(longest, told.text);
    }
    ASSERT_TRUE(replied) << "the target's link was dropped";
    EXPECT_LE(before, 16u * 1024) << "bytes of others' asks ahead of his keep-alive's reply";
    EXPECT_TRUE(allOpen()) << "asks still open that he did not hear of";
    for (const auto& f : faults) EXPECT_EQ(f.second, 0) << "player " << f.first;
    if (kind == LONG_CHALLENGES) {
        EXPECT_EQ(longest, 255u) << "a challenge's text reaches its target cut";
    }

    // He answers the honest ask.
    if (kind == BUDDY_REQUESTS) {
        ASSERT_TRUE(target->SendRelationReply(honest->playerId, 0, 0));
        int a = 0, b = 0, c = 0, d = -1;
        CTarrowString text, name;
        ASSERT_TRUE(honest->Expect(22, m));  // his request pending
        ASSERT_TRUE(honest->Expect(22, m));
        ASSERT_EQ(VorlCodec::DecodeRelation(m.data(), (int)m.size(), a, b, c, d, text, name), 1);
        EXPECT_EQ(d, 0) << "accepted";
    } else {
        ASSERT_TRUE(target->SendChallengeAnswer(1, honest->playerId));
        EXPECT_TRUE(target->Expect(12, m)) << "the match of the honest challenge";
        EXPECT_TRUE(honest->Expect(12, m));
    }
}

std::string KindName(const ::testing::TestParamInfo<int>& info)
{
    const char* names[] = {"Challenges", "BuddyRequests", "LongChallenges"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Kinds, VorlServerOthersAsks, ::testing::Values(CHALLENGES, BUDDY_REQUESTS, LONG_CHALLENGES),
                         KindName);

class VorlServerAskFlood : public VorlServerFixture {};

// Asks that tell another player cost their sender more of his link's
// budget: 150 challenges and their withdrawals in one write keep his link
// over its budget until it is closed as flooding (on the old server it read
// them all within a second), while the player they were aimed at stays.
TEST_F(VorlServerAskFlood, ClosesItsSenderNotItsTarget)
{
    Start({"--no-computer"});
    auto target = Player("aimed");
    auto sender = Player("sender");
    Bytes b;
    for (int i = 0; i < 150; ++i) {
        Add(b, Ask(CHALLENGES, *sender, target->playerId, false));
        Add(b, Ask(CHALLENGES, *sender, target->playerId, true));
    }
    ASSERT_TRUE(sender->SendBytes(b));
    EXPECT_TRUE(sender->ClosedByServer());
    EXPECT_TRUE(server->WaitForLog("closed: flooding"));
    target->passPings = true;
    ASSERT_TRUE(target->SendBytes(KEEP_ALIVE));
    Bytes m;
    EXPECT_TRUE(target->Expect(44, m));
    EXPECT_TRUE(target->IsConnected());
}
