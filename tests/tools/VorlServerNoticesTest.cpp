// The notices of other players' asks that wait for a lobby link: a
// withdrawal takes back its ask that was never sent, a new ask takes the
// place of the same player's waiting one, and however fast a player asks a
// link holds at most one notice of each kind from him.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "VorlServerNotices.h"

namespace {

typedef CVorlServerNotices N;

const int A = 11, B = 12, LINK = 3, OTHER_LINK = 4;

// What waits for the link, in order: (from, kind) of each notice.
std::vector<std::pair<int, int>> Waiting(N& notices, int link)
{
    std::vector<std::pair<int, int>> out;
    N copy = notices;
    while (const N::Notice* n = copy.First(link)) {
        out.emplace_back(n->from, n->kind);
        copy.PopFirst(link);
    }
    return out;
}

}  // namespace

TEST(VorlServerNotices, AWithdrawalTakesBackItsAskAndEachPlayerHoldsOneOfEachKind)
{
    struct Step {
        int from, kind;
        bool queued;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::vector<std::pair<int, int>> waiting;
    } cases[] = {
        {"a challenge withdrawn before it was sent: neither is", {{A, N::CHALLENGE, true}, {A, N::WITHDRAWAL, false}},
         {}},
        {"a request withdrawn before it was sent: neither is",
         {{A, N::BUDDY_REQUEST, true}, {A, N::BUDDY_WITHDRAWAL, false}}, {}},
        {"the withdrawal of one sent waits, and so does the next challenge behind it",
         {{A, N::WITHDRAWAL, true}, {A, N::CHALLENGE, true}, {A, N::WITHDRAWAL, false}, {A, N::CHALLENGE, true}},
         {{A, N::WITHDRAWAL}, {A, N::CHALLENGE}}},
        {"a new challenge takes the place of the one that waits, behind the others",
         {{A, N::CHALLENGE, true}, {B, N::CHALLENGE, true}, {A, N::CHALLENGE, true}},
         {{B, N::CHALLENGE}, {A, N::CHALLENGE}}},
        {"a withdrawal takes back only its own kind of the same player",
         {{A, N::BUDDY_REQUEST, true}, {A, N::CHALLENGE, true}, {B, N::CHALLENGE, true}, {A, N::BUDDY_WITHDRAWAL, false},
          {B, N::WITHDRAWAL, false}},
         {{A, N::CHALLENGE}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        N notices;
        for (size_t i = 0; i < k.steps.size(); ++i) {
            N::Notice n;
            n.from = k.steps[i].from;
            n.kind = k.steps[i].kind;
            EXPECT_EQ(notices.Add(LINK, n), k.steps[i].queued) << i;
        }
        EXPECT_EQ(Waiting(notices, LINK), k.waiting);
        EXPECT_EQ(notices.GetCount(), k.waiting.size());
        EXPECT_EQ(notices.Links(), k.waiting.empty() ? std::vector<int>() : std::vector<int>{LINK});
    }
}

// A player who asks and withdraws a thousand times leaves one withdrawal
// and one ask waiting, the bytes of the last; links hold their own notices
// and a link forgotten holds none.
TEST(VorlServerNotices, AsksAsFastAsAPlayerLikesStayBounded)
{
    N notices;
    N::Notice sent;
    sent.from = A;
    sent.kind = N::WITHDRAWAL;
    notices.Add(LINK, sent);  // of a challenge already sent
    for (int i = 0; i < 1000; ++i)
        for (int kind : {N::CHALLENGE, N::WITHDRAWAL, N::BUDDY_REQUEST, N::BUDDY_WITHDRAWAL}) {
            N::Notice n;
            n.from = A;
            n.kind = kind;
            n.bytes = {(uint8_t)(i & 0xFF)};
            notices.Add(LINK, n);
        }
    N::Notice last;
    last.from = A;
    last.kind = N::CHALLENGE;
    last.bytes = {0x42};
    notices.Add(LINK, last);
    notices.Add(OTHER_LINK, last);
    EXPECT_EQ(Waiting(notices, LINK), (std::vector<std::pair<int, int>>{{A, N::WITHDRAWAL}, {A, N::CHALLENGE}}));
    notices.PopFirst(LINK);
    ASSERT_NE(notices.First(LINK), nullptr);
    EXPECT_EQ(notices.First(LINK)->bytes, std::vector<uint8_t>{0x42});
    EXPECT_EQ(notices.GetCount(), 2u);
    EXPECT_EQ(notices.Links(), (std::vector<int>{LINK, OTHER_LINK}));
    notices.Forget(LINK);
    EXPECT_EQ(notices.First(LINK), nullptr);
    EXPECT_EQ(notices.GetCount(), 1u);
    EXPECT_EQ(notices.Links(), std::vector<int>{OTHER_LINK});
}
