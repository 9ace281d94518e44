// The rules of a match as the local server plays them, without sockets: the
// state machine's transitions, fed with joins, moves, departures and times.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "VorlServerMatch.h"

namespace {

typedef CVorlServerMatch M;

// The actions asked for since the last call, as words: "start", "round2",
// "move0:3" (slot 0 is sent 3), "left1:0" (slot 1 hears that slot 0 left),
// "drop0" (slot 0's link is closed), "finished".
std::string Acts(M& m)
{
    std::string text;
    for (const M::Action& a : m.TakeActions()) {
        if (!text.empty()) text += " ";
        switch (a.kind) {
        case M::START: text += "start"; break;
        case M::ROUND: text += "round" + std::to_string(a.value); break;
        case M::MOVE: text += "move" + std::to_string(a.slot) + ":" + std::to_string(a.value); break;
        case M::TELL_LEFT: text += "left" + std::to_string(a.slot) + ":" + std::to_string(a.value); break;
        case M::DROP: text += "drop" + std::to_string(a.slot); break;
        case M::FINISHED: text += "finished"; break;
        }
    }
    return text;
}

M::Timing Timing()
{
    M::Timing t;
    t.joinTime = 20;
    t.seatWindow = 1;
    t.moveTime = 45;
    return t;
}

// Two players joined at 0 and 0.5; started at 1.5.
M Started(bool computer = false)
{
    M m("ann", computer ? "Computer" : "bob", computer, Timing(), 0);
    EXPECT_EQ(m.Join(0, 0), M::JOINED);
    if (!computer) {
        EXPECT_EQ(m.Join(1, 0.5), M::JOINED);
    }
    m.Tick(1.5);
    EXPECT_EQ(m.GetState(), M::PLAYING);
    EXPECT_EQ(Acts(m), "start round1");
    return m;
}

}  // namespace

TEST(VorlServerMatch, RoundsAreDecidedAsTheGameDecidesThem)
{
    struct Case {
        int first, second, result;
    } cases[] = {
        {1, 2, -1}, {2, 3, -1}, {3, 1, -1}, {2, 1, 1}, {3, 2, 1}, {1, 3, 1}, {2, 2, 0},
        {0, 0, 0}, {0, 2, -1}, {1, 0, 1},
        // A value that is no move: the side that sent a move of the game decides.
        {1, 7, 1}, {7, 1, -1}, {0, 7, -1}, {7, 0, 1}, {7, 7, 0}, {7, 9, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.first) + " against " + std::to_string(k.second));
        EXPECT_EQ(VorlServerPlayRound(k.first, k.second), k.result);
    }
}

TEST(VorlServerMatch, TheSeatsListenForTheWindowAfterTheLastJoinThenItStarts)
{
    M m("ann", "bob", false, Timing(), 0);
    EXPECT_EQ(m.GetState(), M::SEATING);
    EXPECT_EQ(m.NextDeadline(), 20);
    EXPECT_EQ(m.GetStartedAt(), -1);
    EXPECT_EQ(m.Join(1, 3), M::JOINED);
    EXPECT_EQ(m.GetState(), M::SEATING);
    EXPECT_EQ(m.Join(0, 4), M::JOINED);
    EXPECT_EQ(m.GetState(), M::WINDOW);
    EXPECT_EQ(m.NextDeadline(), 5);
    m.Tick(4.9);
    EXPECT_EQ(Acts(m), "");
    m.Tick(5);
    EXPECT_EQ(m.GetState(), M::PLAYING);
    EXPECT_EQ(Acts(m), "start round1");
    EXPECT_EQ(m.GetStartedAt(), 5);
    EXPECT_EQ(m.NextDeadline(), 50) << "the first round's time to choose";
    // The seats are closed now: a join is refused and changes nothing.
    EXPECT_EQ(m.Join(0, 6), M::REFUSED);
    EXPECT_EQ(m.GetState(), M::PLAYING);

    // Without a window the match starts at the last join.
    M at0("ann", "bob", false, [] { M::Timing t = Timing(); t.seatWindow = 0; return t; }(), 0);
    at0.Join(0, 1);
    at0.Join(1, 2);
    EXPECT_EQ(Acts(at0), "start round1");
}

// Before the start every end counts for no one; the players whose own
// doing ended it are to blame, never one whose opponent went away or who
// joined and stayed.
TEST(VorlServerMatch, BeforeTheStartEveryEndCountsForNoOne)
{
    struct Case {
        const char* what;
        void (*steps)(M&);
        const char* acts;
        const char* why;
        const char* blamed;  // "ann", "bob", "both" or ""
    } cases[] = {
        {"a second link joins as a seat's player in the window",
         [](M& m) {
             m.Join(0, 0);
             m.Join(1, 0.5);
             EXPECT_EQ(m.Join(0, 0.7), M::CONTESTED);
         },
         "left1:0 left0:1 finished", "a second link joined as ann", ""},
        {"a second link joins as a seat's player before the other joined",
         [](M& m) {
             m.Join(0, 0);
             EXPECT_EQ(m.Join(0, 0.7), M::CONTESTED);
         },
         "left0:1 finished", "a second link joined as ann", ""},
        {"a seat not joined in time",
         [](M& m) {
             m.Join(1, 0);
             m.Tick(19.9);
             m.Tick(20);
         },
         "left1:0 finished", "not joined in time", "ann"},
        {"neither seat joined in time", [](M& m) { m.Tick(20); }, "finished", "not joined in time", "both"},
        {"a joined player leaves in the window",
         [](M& m) {
             m.Join(0, 0);
             m.Join(1, 0.5);
             m.Leave(1, "peer closed", 0.8);
         },
         "left0:1 finished", "bob left before the start (peer closed)", "bob"},
        {"a player goes away before joining",
         [](M& m) { m.Leave(0, "went offline", 2); }, "finished", "ann left before the start (went offline)", "ann"},
        {"a player goes away before joining, the other joined",
         [](M& m) {
             m.Join(1, 0);
             m.Leave(0, "went offline", 2);
         },
         "left1:0 finished", "ann left before the start (went offline)", "ann"},
        {"a joined player leaves before the other joined",
         [](M& m) {
             m.Join(1, 0);
             m.Leave(1, "left the game", 1);
         },
         "finished", "bob left before the start (left the game)", "bob"},
        {"game data before the start, over the budget",
         [](M& m) {
             m.Join(0, 0);
             m.Join(1, 0);
             for (int i = 0; i < M::DATA_PER_ROUND; ++i) EXPECT_EQ(m.GameData(0, 1, 0.1), M::IGNORED);
             EXPECT_EQ(m.GameData(0, 1, 0.1), M::FLOODED);
         },
         "left1:0 left0:1 finished", "ann sent more game data than the game needs before the start", "ann"},
        {"called off by the server, one seat joined",
         [](M& m) {
             m.Join(0, 0);
             m.CallOff("a seat's slot given up");
         },
         "left0:1 finished", "a seat's slot given up", "bob"},
        {"called off by the server, neither joined", [](M& m) { m.CallOff("a seat's slot given up"); }, "finished",
         "a seat's slot given up", "both"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        M m("ann", "bob", false, Timing(), 0);
        k.steps(m);
        EXPECT_EQ(Acts(m), k.acts);
        EXPECT_EQ(m.GetState(), M::ENDED);
        EXPECT_EQ(m.GetEnd(), M::ABANDONED);
        EXPECT_EQ(m.GetWhy(), k.why);
        EXPECT_EQ(m.GetPlace(0), 0);
        EXPECT_EQ(m.GetPlace(1), 0);
        EXPECT_EQ(m.NextDeadline(), -1);
        const std::string blamed = std::string(k.blamed);
        EXPECT_EQ(m.IsToBlame(0), blamed == "ann" || blamed == "both");
        EXPECT_EQ(m.IsToBlame(1), blamed == "bob" || blamed == "both");
        m.Tick(1000);
        m.Leave(0, "left the game", 1000);
        m.Leave(1, "left the game", 1000);
        EXPECT_EQ(Acts(m), "") << "it ends once";
        EXPECT_EQ(m.IsToBlame(0), blamed == "ann" || blamed == "both") << "departures after the end change nothing";
        EXPECT_EQ(m.IsToBlame(1), blamed == "bob" || blamed == "both");
    }
    // Against the computer only the player can be.
    M c("ann", "Computer", true, Timing(), 0);
    c.Tick(20);
    EXPECT_TRUE(c.IsToBlame(0));
    EXPECT_FALSE(c.IsToBlame(1));
    M played("ann", "bob", false, Timing(), 0);
    played.Join(0, 0);
    played.Join(1, 0);
    played.Tick(1);
    played.Leave(0, "left the game", 2);
    EXPECT_FALSE(played.IsToBlame(0)) << "after the start it counts: nobody waits";
}

// With a seat time of 5 s: a match whose one player joined while nobody
// came to the other's seat ends at the seat time (or at the join that comes
// later), against the absent one; a seat a link came to, a match nobody
// joined and one against the computer wait for the join time.
TEST(VorlServerMatch, ASeatNobodyCameToEndsTheMatchAtTheSeatTime)
{
    struct Case {
        const char* what;
        void (*steps)(M&);
        double ends;         // when it is abandoned
        const char* why;
        const char* blamed;  // "ann", "bob" or "both"
    } cases[] = {
        {"bob joined, nobody came to ann's seat", [](M& m) { m.Join(1, 1); }, 5,
         "ann did not come to his seat in time", "ann"},
        {"bob joins after the seat time, nobody came to ann's seat",
         [](M& m) {
             m.Tick(5.5);
             EXPECT_EQ(m.GetState(), M::SEATING);
             m.Join(1, 6);
         },
         6,
         "ann did not come to his seat in time", "ann"},
        {"a link came to ann's seat and did not join",
         [](M& m) {
             m.Join(1, 1);
             m.SeatOpened(0);
         },
         20, "not joined in time", "ann"},
        {"neither joined", [](M&) {}, 20, "not joined in time", "both"},
    };
    M::Timing timing = Timing();
    timing.seatTime = 5;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        M m("ann", "bob", false, timing, 0);
        k.steps(m);
        for (double at : {4.9, 5.0, 5.5, 6.0, 10.0, 19.9, 20.0}) {
            if (m.GetState() == M::ENDED) break;
            EXPECT_LE(m.NextDeadline(), std::max(at, k.ends));
            m.Tick(at);
            EXPECT_EQ(m.GetState() == M::ENDED, at >= k.ends) << at;
        }
        EXPECT_EQ(m.GetEnd(), M::ABANDONED);
        EXPECT_EQ(m.GetWhy(), k.why);
        const std::string blamed = k.blamed;
        EXPECT_EQ(m.IsToBlame(0), blamed == "ann" || blamed == "both");
        EXPECT_EQ(m.IsToBlame(1), blamed == "bob" || blamed == "both");
    }
    // The computer has joined from the start: the player has the join time.
    M c("ann", "Computer", true, timing, 0);
    EXPECT_EQ(c.NextDeadline(), 20);
    c.Tick(10);
    EXPECT_EQ(c.GetState(), M::SEATING);
    // Both joined: it starts.
    M both("ann", "bob", false, timing, 0);
    both.Join(1, 1);
    both.Join(0, 4);
    both.Tick(5);
    EXPECT_EQ(both.GetState(), M::PLAYING);
}

TEST(VorlServerMatch, AMoveIsHeldUntilTheOtherSidesMoveOfTheRound)
{
    M m = Started();
    EXPECT_EQ(m.GameData(0, 1, 2), M::TAKEN);
    EXPECT_EQ(Acts(m), "") << "nobody sees a move alone";
    EXPECT_EQ(m.GameData(1, 3, 9), M::TAKEN);
    EXPECT_EQ(Acts(m), "move0:3 move1:1 round2");
    EXPECT_EQ(m.GetWins(0), 1);
    EXPECT_EQ(m.NextDeadline(), 9 + 45) << "the next round's time runs from its start";

    // Data that is no move packet is not passed on, and two moves ahead are
    // held in order (the second for the next round); a third waits for nothing.
    EXPECT_EQ(m.GameData(1, -1, 10), M::IGNORED);
    EXPECT_EQ(m.GameData(1, 2, 10), M::TAKEN);
    EXPECT_EQ(m.GameData(1, 2, 10), M::TAKEN);
    EXPECT_EQ(m.GameData(1, 1, 10), M::IGNORED);
    EXPECT_EQ(Acts(m), "");
    EXPECT_EQ(m.GameData(0, 2, 11), M::TAKEN);
    EXPECT_EQ(Acts(m), "move0:2 move1:2 round3");
    EXPECT_EQ(m.GameData(0, 3, 12), M::TAKEN);
    EXPECT_EQ(Acts(m), "move0:2 move1:3 round4");
    EXPECT_EQ(m.GetWins(0), 2);
    EXPECT_EQ(m.GetRounds(), 3);
}

// The late side's game never plays a round the other game and the server do
// not: his link is closed, so his game shows the lost link, and the other side
// hears that he left, as its game records its win.
TEST(VorlServerMatch, ASideWhoseTimeToChoosePassedLosesTheMatchAsALostLink)
{
    struct Case {
        const char* what;
        int late;
        int rounds;  // played before, each at second 2 + its number
        const char* acts;
        const char* why;
    } cases[] = {
        {"the second side in the first round", 1, 0, "drop1 left0:1 finished",
         "bob did not move within the time to choose, 0:0 after 0 rounds"},
        {"the first side in the third round", 0, 2, "drop0 left1:0 finished",
         "ann did not move within the time to choose, 1:1 after 2 rounds"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        M m = Started();
        const int a[] = {1, 2}, b[] = {2, 1};
        for (int round = 0; round < k.rounds; ++round) {
            m.GameData(0, a[round], 2 + round);
            m.GameData(1, b[round], 2 + round);
        }
        Acts(m);
        const double roundStart = k.rounds ? 2 + k.rounds - 1 : 1.5;
        const int other = 1 - k.late;
        EXPECT_EQ(m.GameData(other, 3, roundStart + 1), M::TAKEN);
        EXPECT_EQ(m.NextDeadline(), roundStart + 45);
        m.Tick(roundStart + 44.9);
        EXPECT_EQ(Acts(m), "") << "the other side's move stays held";
        m.Tick(roundStart + 45);
        EXPECT_EQ(Acts(m), k.acts) << "no move is passed on";
        EXPECT_EQ(m.GetEnd(), M::FORFEIT);
        EXPECT_EQ(m.GetPlace(k.late), 2);
        EXPECT_EQ(m.GetPlace(other), 1);
        EXPECT_EQ(m.GetWhy(), k.why);
        EXPECT_EQ(m.GetRounds(), k.rounds);
        EXPECT_EQ(m.NextDeadline(), -1);
        // His move, had it come after all, changes nothing; the other's report agrees.
        EXPECT_EQ(m.GameData(k.late, 3, roundStart + 46), M::IGNORED);
        EXPECT_EQ(m.Report(other, other == 0 ? 1 : 2, other == 0 ? 2 : 1), M::AGREES);
        m.Leave(k.late, "time to choose passed", roundStart + 46);
        EXPECT_EQ(Acts(m), "") << "told once";
        EXPECT_FALSE(m.IsOver());
        m.Leave(other, "left the game", roundStart + 47);
        EXPECT_TRUE(m.IsOver());
    }

    // Neither side moves in a round: nobody's fault, nobody's match.
    M m = Started();
    m.GameData(0, 1, 2);
    m.GameData(1, 2, 3);
    EXPECT_EQ(Acts(m), "move0:2 move1:1 round2");
    m.Tick(3 + 45);
    EXPECT_EQ(Acts(m), "finished");
    EXPECT_EQ(m.GetEnd(), M::ABANDONED);
    EXPECT_EQ(m.GetWhy(), "neither player moved in time");
}

// Game data before the start has a budget of its own: round 1 gets the whole
// of its budget, however much came in the seat window.
TEST(VorlServerMatch, TheRoundBudgetCountsFromTheStart)
{
    for (int early : {0, M::DATA_PER_ROUND}) {
        SCOPED_TRACE(std::to_string(early) + " messages in the seat window");
        M m("ann", "bob", false, Timing(), 0);
        m.Join(0, 0);
        m.Join(1, 0.5);
        for (int i = 0; i < early; ++i) EXPECT_EQ(m.GameData(0, 1, 0.6), M::IGNORED);
        m.Tick(1.5);
        EXPECT_EQ(Acts(m), "start round1");
        EXPECT_EQ(m.GameData(0, 2, 2), M::TAKEN) << "the first move";
        for (int i = 1; i < M::DATA_PER_ROUND; ++i) EXPECT_EQ(m.GameData(0, -1, 2), M::IGNORED) << i;
        EXPECT_EQ(m.GetState(), M::PLAYING);
        EXPECT_EQ(m.GameData(0, -1, 2), M::FLOODED) << "one more than the round's budget";
        EXPECT_EQ(Acts(m), "left1:0 finished");
    }
}

TEST(VorlServerMatch, ThreeRoundWinsEndItAndTheCountIsTheResult)
{
    M m = Started();
    const int a[] = {1, 1, 2, 3, 1}, b[] = {1, 2, 1, 2, 3};
    for (int round = 0; round < 5; ++round) {
        m.GameData(0, a[round], 2 + round);
        m.GameData(1, b[round], 2 + round);
    }
    EXPECT_EQ(Acts(m), "move0:1 move1:1 round2 move0:2 move1:1 round3 move0:1 move1:2 round4 move0:2 move1:3 round5 "
                       "move0:3 move1:1 finished");
    EXPECT_EQ(m.GetEnd(), M::COUNT);
    EXPECT_EQ(m.GetPlace(0), 1);
    EXPECT_EQ(m.GetPlace(1), 2);
    EXPECT_EQ(m.GetWhy(), "the count 3:1 after 5 rounds");
    EXPECT_FALSE(m.IsOver()) << "both links are still there";

    // Afterwards: moves change nothing, reports are checked, departures told once.
    EXPECT_EQ(m.GameData(0, 1, 8), M::IGNORED);
    EXPECT_EQ(m.Report(1, 2, 1), M::DIFFERS);
    EXPECT_EQ(m.Report(1, 1, 2), M::UNCHECKED) << "one report per player";
    EXPECT_EQ(m.Report(0, 1, 2), M::AGREES);
    m.Leave(1, "left the game", 9);
    m.Leave(1, "peer closed", 9);
    EXPECT_EQ(Acts(m), "left0:1");
    EXPECT_EQ(m.GetPlace(0), 1);
    m.Leave(0, "left the game", 10);
    EXPECT_EQ(Acts(m), "");
    EXPECT_TRUE(m.IsOver());
}

TEST(VorlServerMatch, WhoLeavesOrFloodsWhileItIsPlayedLosesIt)
{
    struct Case {
        const char* what;
        void (*steps)(M&);
        const char* why;
    } cases[] = {
        {"the leader leaves", [](M& m) { m.Leave(0, "left the game", 20); }, "ann left before the end (left the game), 1:0 after 1 rounds"},
        {"the link is lost", [](M& m) { m.Leave(0, "peer closed", 20); }, "ann left before the end (peer closed), 1:0 after 1 rounds"},
        {"a report of a win, then data over the budget",
         [](M& m) {
             EXPECT_EQ(m.Report(0, 1, 2), M::EARLY);
             for (int i = 0; i < M::DATA_PER_ROUND; ++i) m.GameData(0, -1, 20);
             EXPECT_EQ(m.GameData(0, -1, 20), M::FLOODED);
         },
         "ann sent more game data than the game needs, 1:0 after 1 rounds"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        M m = Started();
        m.GameData(0, 2, 2);
        m.GameData(1, 1, 3);
        EXPECT_EQ(Acts(m), "move0:1 move1:2 round2");
        k.steps(m);
        EXPECT_EQ(Acts(m), "left1:0 finished") << "the other player hears it, as his game records a win";
        EXPECT_EQ(m.GetEnd(), M::FORFEIT);
        EXPECT_EQ(m.GetPlace(0), 2);
        EXPECT_EQ(m.GetPlace(1), 1);
        EXPECT_EQ(m.GetWhy(), k.why);
        // The flooder's link goes too: nothing more is told.
        m.Leave(0, "flooding game data", 21);
        EXPECT_EQ(Acts(m), "");
        EXPECT_EQ(m.Report(1, 2, 1), M::AGREES);
    }

    // An honest side's budget: one move and a late one in a round is far below it.
    M m = Started();
    for (int round = 0; round < 10; ++round) {
        EXPECT_EQ(m.GameData(0, 0, 2 + round), M::TAKEN) << round;
        EXPECT_EQ(m.GameData(1, 0, 2 + round), M::TAKEN) << round;
    }
    EXPECT_EQ(m.GetState(), M::PLAYING);
}

TEST(VorlServerMatch, TheComputersMoveWaitsForThePlayersToo)
{
    M m = Started(true);
    EXPECT_TRUE(m.AwaitsComputer());
    EXPECT_FALSE(m.HumanWaitsForComputer());
    m.ComputerMove(2, 2);
    EXPECT_EQ(Acts(m), "") << "the computer's move is held like a player's";
    m.ComputerMove(3, 2);
    EXPECT_EQ(m.GameData(0, 3, 4), M::TAKEN);
    EXPECT_EQ(Acts(m), "move0:2 round2");
    EXPECT_EQ(m.GetWins(0), 1);
    // The player first: he waits for the computer.
    m.GameData(0, 1, 5);
    EXPECT_TRUE(m.HumanWaitsForComputer());
    EXPECT_EQ(m.NextDeadline(), -1) << "only the computer's move is missing";
    m.ComputerMove(2, 6);
    EXPECT_EQ(Acts(m), "move0:2 round3");
    // The computer has moved and the player's time passes: he loses the
    // match as a lost link, and his move is never passed on.
    m.ComputerMove(1, 7);
    EXPECT_FALSE(m.AwaitsComputer());
    m.Tick(6 + 45);
    EXPECT_EQ(Acts(m), "drop0 finished");
    EXPECT_EQ(m.GetWins(1), 1);
    EXPECT_EQ(m.GetPlace(0), 2);
    EXPECT_EQ(m.GetPlace(1), 1);
    EXPECT_FALSE(m.IsOver()) << "until his link is gone";
    m.Leave(0, "time to choose passed", 52);
    EXPECT_TRUE(m.IsOver());

    // Leaving loses to the computer; the match is over with the player's link.
    M gone = Started(true);
    gone.Leave(0, "left the game", 3);
    EXPECT_EQ(Acts(gone), "finished");
    EXPECT_EQ(gone.GetPlace(0), 2);
    EXPECT_EQ(gone.GetPlace(1), 1);
    EXPECT_TRUE(gone.IsOver());
    EXPECT_FALSE(gone.AwaitsComputer());
}

// Only a human side has a time to choose: when it passes, the computer's
// move is waited for, and the player loses only when his own is missing.
TEST(VorlServerMatch, TheComputerIsNeverLate)
{
    struct Case {
        const char* what;
        bool playerMoves;
        const char* actsAtDeadline;
        const char* actsAfter;  // when the computer moves at 60
    } cases[] = {
        {"the player moved, the computer thinks on", true, "", "move0:2 round2"},
        {"neither moved", false, "drop0 finished", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        M m = Started(true);
        if (k.playerMoves) EXPECT_EQ(m.GameData(0, 1, 2), M::TAKEN);
        EXPECT_EQ(m.NextDeadline(), k.playerMoves ? -1 : 1.5 + 45);
        m.Tick(1.5 + 45);
        EXPECT_EQ(Acts(m), k.actsAtDeadline);
        m.Tick(59);
        EXPECT_EQ(Acts(m), "") << "nothing more is due";
        m.ComputerMove(2, 60);
        EXPECT_EQ(Acts(m), k.actsAfter);
        if (k.playerMoves) {
            EXPECT_EQ(m.GetState(), M::PLAYING);
            EXPECT_EQ(m.GetWins(1), 1);
            EXPECT_EQ(m.NextDeadline(), 60 + 45) << "the next round's time to choose counts from its start";
        } else {
            EXPECT_EQ(m.GetEnd(), M::FORFEIT);
            EXPECT_EQ(m.GetPlace(0), 2);
            EXPECT_EQ(m.GetWhy(), "ann did not move within the time to choose, 0:0 after 0 rounds");
        }
    }
}
