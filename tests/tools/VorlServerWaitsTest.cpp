// The waits of players struck by a match that did not start, on a clock of
// the test's own: how long each wait lasts, what makes the next a first one
// again, which held ask is taken and when, and how long a player is
// remembered.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "VorlServerWaits.h"

namespace {

typedef CVorlServerWaits<std::string> Waits;
typedef std::vector<std::pair<int, std::string>> Due;

const int P = 7, Q = 8;

Due TakeDue(Waits& waits, double now)
{
    Due due;
    waits.TakeDue(now, due);
    return due;
}

}  // namespace

// Each strike while the last wait has not been quiet for a minute waits
// twice as long as the one before, up to sixteen times the first; a match
// started, or a quiet minute after a wait, makes the next a first one again;
// the owner may stretch each wait by up to a quarter.
TEST(VorlServerWaits, EachWaitDoublesUpToSixteenTimesTheFirstUntilAStartOrAQuietMinute)
{
    struct Case {
        const char* what;
        std::vector<double> strikes;  // when, each one
        bool clearBeforeLast;         // a match of his started before the last strike
        std::vector<double> waits;    // how long each one's wait lasts
    } cases[] = {
        {"doubling, each strike as the wait before ends", {0, 2, 6, 14, 30, 62}, false, {2, 4, 8, 16, 32, 32}},
        {"the cap holds however many come", {0, 1, 2, 3, 4, 5, 6, 7, 8}, false, {2, 4, 8, 16, 32, 32, 32, 32, 32}},
        {"strikes during a wait count", {0, 0.5, 1}, false, {2, 4, 8}},
        {"a minute of quiet after a wait: a first one again", {0, 62.1}, false, {2, 2}},
        {"just under a minute: still doubling", {0, 61.9}, false, {2, 4}},
        {"the quiet counts from the end of the wait, not from its strike", {0, 2, 6, 14, 30, 91, 183.1}, false,
         {2, 4, 8, 16, 32, 32, 2}},
        {"a match started: a first one again", {0, 2, 6}, true, {2, 4, 2}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Waits waits;
        waits.SetFirst(2);
        for (size_t i = 0; i < k.strikes.size(); ++i) {
            if (k.clearBeforeLast && i + 1 == k.strikes.size()) waits.Clear(P);
            const double until = waits.Strike(P, k.strikes[i]);
            EXPECT_NEAR(until - k.strikes[i], k.waits[i], 1e-9) << i;
            EXPECT_DOUBLE_EQ(waits.Until(P), until);
        }
        EXPECT_EQ(waits.Until(Q), 0) << "another player waits for nothing";
    }
    // A wait drawn longer stretches by at most a quarter of itself, and the
    // next doubles from its own length, not the stretched one.
    Waits waits;
    waits.SetFirst(2);
    EXPECT_NEAR(waits.Strike(P, 0, 1.0), 2.5, 1e-9);
    EXPECT_NEAR(waits.Strike(P, 10, 0.5), 10 + 4 * 1.125, 1e-9);
    EXPECT_NEAR(waits.Strike(P, 20, 7.0) - 20, 8 * 1.25, 1e-9) << "spread above 1 is 1";
    EXPECT_NEAR(waits.Strike(P, 40, -1.0) - 40, 16, 1e-9) << "below 0 is 0";
    const double stretched = waits.Strike(P, 60, 1.0);
    EXPECT_NEAR(stretched - 60, 40, 1e-9);
    EXPECT_NEAR(waits.Strike(P, 61, 0.0), stretched, 1e-9) << "a strike never shortens the wait it comes in";
}

// While a player waits only his last ask is held; it is taken once his wait
// has passed, not before, in the order the waits end; a dropped ask, or one
// of a player whose match started, is never taken; a strike while an ask is
// held moves its taking to the new end.
TEST(VorlServerWaits, OnlyTheLastAskIsHeldAndTakenOnceTheWaitHasPassed)
{
    Waits waits;
    waits.SetFirst(1);
    EXPECT_FALSE(waits.Hold(P, "unstruck", 0)) << "no wait: taken now";
    waits.Strike(P, 0);   // until 1
    waits.Strike(Q, 0);   // until 1
    waits.Strike(Q, 0.2); // until 2.2
    EXPECT_TRUE(waits.Hold(P, "search", 0.1));
    EXPECT_TRUE(waits.Hold(P, "challenge", 0.5));
    EXPECT_TRUE(waits.Hold(Q, "search", 0.5));
    EXPECT_EQ(waits.Held(), 2);
    EXPECT_TRUE(TakeDue(waits, 0.99).empty());
    EXPECT_EQ(TakeDue(waits, 1), (Due{{P, "challenge"}}));
    EXPECT_FALSE(waits.IsHeld(P));
    EXPECT_FALSE(waits.Hold(P, "after", 1)) << "his wait has passed";
    EXPECT_TRUE(TakeDue(waits, 2.1).empty());
    EXPECT_EQ(TakeDue(waits, 2.2), (Due{{Q, "search"}}));
    EXPECT_TRUE(TakeDue(waits, 100).empty()) << "taken once";

    // Dropped by the owner's choice, or with the player's wait when his match started.
    waits.Strike(P, 10);
    waits.Strike(Q, 10);
    EXPECT_TRUE(waits.Hold(P, "search", 10));
    EXPECT_TRUE(waits.Hold(Q, "challenge", 10));
    waits.Drop(P, [](const std::string& ask) { return ask == "challenge"; });
    EXPECT_TRUE(waits.IsHeld(P)) << "another kind of ask stays";
    waits.Drop(P, [](const std::string& ask) { return ask == "search"; });
    EXPECT_FALSE(waits.IsHeld(P));
    waits.Clear(Q);
    EXPECT_EQ(waits.Held(), 0);
    EXPECT_EQ(waits.Until(Q), 0);
    EXPECT_TRUE(TakeDue(waits, 100).empty());

    // Struck again while his ask is held: it waits for the new end.
    Waits again;
    again.SetFirst(1);
    again.Strike(P, 0);
    EXPECT_TRUE(again.Hold(P, "search", 0.5));
    const double until = again.Strike(P, 0.6);
    EXPECT_DOUBLE_EQ(until, 2.6);
    EXPECT_TRUE(TakeDue(again, 2.5).empty());
    EXPECT_EQ(TakeDue(again, 2.6), (Due{{P, "search"}}));
}

// A player is remembered until a quiet minute after his last wait, on the
// clock of the calls: then he is forgotten, and struck again waits a first
// wait; an ask held keeps him until it is taken.
TEST(VorlServerWaits, PlayersAreForgottenAQuietMinuteAfterTheirLastWait)
{
    Waits waits;
    waits.SetFirst(1);
    for (int player = 1; player <= 100; ++player) waits.Strike(player, 0);
    waits.Strike(P, 1);  // until 3
    EXPECT_EQ(waits.Size(), 100);
    EXPECT_TRUE(TakeDue(waits, 60.9).empty());
    EXPECT_EQ(waits.Size(), 100) << "not quiet long enough";
    EXPECT_TRUE(TakeDue(waits, 61.1).empty());
    EXPECT_EQ(waits.Size(), 1) << "only the one struck since";
    EXPECT_EQ(waits.Strikes(P), 2);
    EXPECT_TRUE(TakeDue(waits, 63.1).empty());
    EXPECT_EQ(waits.Size(), 0);
    EXPECT_NEAR(waits.Strike(P, 63.1) - 63.1, 1.0, 1e-9) << "a first one again";

    // Any call given the time forgets: a strike of another player.
    waits.Strike(Q, 200);
    EXPECT_EQ(waits.Size(), 1);
    EXPECT_EQ(waits.Until(P), 0);

    // Held long past its wait (never taken), a player stays until his ask is.
    Waits held;
    held.SetFirst(1);
    held.Strike(P, 0);
    EXPECT_TRUE(held.Hold(P, "search", 0.5));
    held.Forget(500);
    EXPECT_EQ(held.Size(), 1);
    EXPECT_TRUE(held.IsHeld(P));
    EXPECT_EQ(TakeDue(held, 500), (Due{{P, "search"}}));
    EXPECT_EQ(held.Size(), 0) << "forgotten once taken";
}
