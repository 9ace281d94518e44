// Match rules: every move pair, first to three, ties, odd opponent values,
// the move packet and the queue of opponent moves.
#include <gtest/gtest.h>

#include <vector>

#include "game/MatchScore.h"
#include "game/MoveQueue.h"

namespace {

// The result is seen from the own side: 1 won, 0 tied, -1 lost. { 1, 3, 1 } is rock against
// scissors. { 3, 4, 1 } shows a playable move winning over an opponent value outside the codes,
// and { 0, 7, -1 } shows no move losing to one.
struct RoundCase {
    GameMove own;
    GameMove opponent;
    int result;
};

// Every pair of 0 .. 3, plus opponent values outside the codes.
const RoundCase kRounds[] = {
    { 0, 0, 0 },  { 0, 1, -1 }, { 0, 2, -1 }, { 0, 3, -1 },
    { 1, 0, 1 },  { 1, 1, 0 },  { 1, 2, -1 }, { 1, 3, 1 },
    { 2, 0, 1 },  { 2, 1, 1 },  { 2, 2, 0 },  { 2, 3, -1 },
    { 3, 0, 1 },  { 3, 1, -1 }, { 3, 2, 1 },  { 3, 3, 0 },
    { 1, 7, 1 },  { 2, 255, 1 }, { 3, 4, 1 }, { 0, 7, -1 },
};

// A new score is built for every pair, so round 2 and a win count of 0 or 1 come from that single
// call. Ties advance the round too.
TEST(MatchScore, EveryPairDecidesOneRound)
{
    for (const RoundCase& c : kRounds) {
        CMatchScore score;
        SCOPED_TRACE(testing::Message() << "own " << c.own << " opponent " << c.opponent);
        EXPECT_EQ(c.result, score.PlayRound(c.own, c.opponent));
        EXPECT_EQ(2, score.GetRound());
        EXPECT_EQ(c.result == 1 ? 1 : 0, score.GetOwnWins());
        EXPECT_EQ(c.result == -1 ? 1 : 0, score.GetOpponentWins());
        EXPECT_FALSE(score.IsFinished());
        // -2 stands for undecided, which keeps it apart from -1, a lost match.
        EXPECT_EQ(-2, score.GetResult());
    }
}

// Ties use up rounds but bring neither side closer to three. In "tltltlt" the third loss is the
// sixth character, so the match ends with 6 rounds played and the last t is not used.
TEST(MatchScore, FirstToThreeWhateverTheTies)
{
    struct MatchCase {
        const char* rounds;   // per round: w own win, l loss, t tie
        int result;
        int rounds_played;
    } cases[] = {
        { "www", 1, 3 }, { "lll", -1, 3 }, { "wlwlw", 1, 5 }, { "lwlwl", -1, 5 },
        { "ttwtttwtw", 1, 9 }, { "tltltlt", -1, 6 }, { "wwllw", 1, 5 },
    };
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(c.rounds);
        CMatchScore score;
        int played = 0;
        // Stopping on IsFinished makes played the number of the deciding round, so a match that
        // ends too early fails the count below.
        for (const char* p = c.rounds; *p && !score.IsFinished(); p++, played++) {
            EXPECT_EQ(-2, score.GetResult());
            if (*p == 'w') score.PlayRound(MOVE_ROCK, MOVE_SCISSORS);
            if (*p == 'l') score.PlayRound(MOVE_ROCK, MOVE_PAPER);
            if (*p == 't') score.PlayRound(MOVE_PAPER, MOVE_PAPER);
        }
        EXPECT_EQ(c.rounds_played, played);
        EXPECT_TRUE(score.IsFinished());
        EXPECT_EQ(c.result, score.GetResult());
        // GetRound gives the round to come, and the deciding round advances it as well: three wins
        // in a row leave it at 4.
        EXPECT_EQ(played + 1, score.GetRound());
        // Rounds after the end keep the match finished.
        score.PlayRound(MOVE_NONE, MOVE_ROCK);
        EXPECT_TRUE(score.IsFinished());
    }
}

TEST(MatchScore, ResetStartsAtRoundOne)
{
    CMatchScore score;
    EXPECT_EQ(1, score.GetRound());
    for (int i = 0; i < 3; i++) score.PlayRound(MOVE_PAPER, MOVE_ROCK);
    // Proves that the match was won before Reset; otherwise a score that never moved could meet
    // the checks below.
    ASSERT_EQ(1, score.GetResult());
    score.Reset();
    EXPECT_EQ(1, score.GetRound());
    EXPECT_EQ(0, score.GetOwnWins());
    EXPECT_EQ(0, score.GetOpponentWins());
    EXPECT_EQ(-2, score.GetResult());
}

TEST(MoveNames, BeatsAndBeatenBy)
{
    EXPECT_EQ(MOVE_PAPER, MoveThatBeats(MOVE_ROCK));
    EXPECT_EQ(MOVE_SCISSORS, MoveThatBeats(MOVE_PAPER));
    EXPECT_EQ(MOVE_ROCK, MoveThatBeats(MOVE_SCISSORS));
    EXPECT_EQ(MOVE_SCISSORS, MoveBeatenBy(MOVE_ROCK));
    EXPECT_EQ(MOVE_ROCK, MoveBeatenBy(MOVE_PAPER));
    EXPECT_EQ(MOVE_PAPER, MoveBeatenBy(MOVE_SCISSORS));
    for (GameMove odd : { 0, 4, 7, 255, -1 }) {
        EXPECT_FALSE(IsPlayableMove(odd));
        // A value outside 1 .. 3 has no counterpart, so both lookups answer MOVE_NONE.
        EXPECT_EQ(MOVE_NONE, MoveThatBeats(odd));
        EXPECT_EQ(MOVE_NONE, MoveBeatenBy(odd));
    }
}

TEST(MovePacket, EncodesTwoBytes)
{
    // Filled with 9 so that a byte left unwritten matches neither the packet type nor a move.
    uint8_t out[2] = { 9, 9 };
    EncodeMovePacket(MOVE_SCISSORS, out);
    EXPECT_EQ(1, out[0]);
    EXPECT_EQ(3, out[1]);
    EncodeMovePacket(MOVE_NONE, out);
    EXPECT_EQ(0, out[1]);
}

TEST(MovePacket, QueueTakesOnlyMovePackets)
{
    struct PacketCase {
        std::vector<uint8_t> bytes;
        int queued;
        GameMove move;
    } cases[] = {
        { { 1, 2 }, 1, 2 },
        { { 1, 0 }, 1, 0 },
        { { 1, 200 }, 1, 200 },      // unsigned, kept as it comes
        { { 1, 3, 9, 9 }, 1, 3 },    // surplus bytes are ignored
        { { 2, 1 }, 0, 0 },
        { { 1 }, 0, 0 },             // short: nothing read past the end
        { {}, 0, 0 },
    };
    for (const PacketCase& c : cases) {
        CMoveQueue queue;
        // A one-byte packet is copied alone so ASan sees any read past it.
        std::vector<uint8_t> bytes(c.bytes);
        // The return value is 1 for a queued packet and 0 for a refused one. The empty case passes
        // a null pointer with length 0.
        EXPECT_EQ(c.queued, queue.PushPacket(bytes.empty() ? nullptr : bytes.data(), (int)bytes.size()));
        EXPECT_EQ(c.queued, queue.GetCount());
        GameMove move = -5;
        EXPECT_EQ(c.queued, queue.Pop(&move));
        if (c.queued) {
            EXPECT_EQ(c.move, move);
        }
    }
}

TEST(MoveQueue, FirstInFirstOutAcrossRounds)
{
    CMoveQueue queue;
    const uint8_t first[2] = { 1, 1 }, second[2] = { 1, 3 };
    queue.PushPacket(first, 2);
    queue.PushPacket(second, 2);
    GameMove move = 0;
    ASSERT_EQ(1, queue.Pop(&move));
    EXPECT_EQ(1, move);              // decides this round
    EXPECT_EQ(1, queue.GetCount());  // the next round's move waits
    ASSERT_EQ(1, queue.Pop(&move));
    EXPECT_EQ(3, move);
    EXPECT_EQ(0, queue.Pop(&move));
    queue.Push(2);
    queue.Clear();
    EXPECT_EQ(0, queue.GetCount());
}

}
