// The local server's quick-match searches, without sockets: the pairs of a
// game in the order they came, the computer's game after its wait, and the
// searches that waited too long.
#include <gtest/gtest.h>

#include <string>

#include "VorlServerSearches.h"

namespace {

const int GAME = 60, OTHER = 61;

// The pairs in the order the server takes them, each matched (its searches
// end): "game:first+second" each.
std::string TakePairs(CVorlServerSearches& s)
{
    std::string text;
    int first = 0, second = 0, game = 0;
    while (s.NextPair(first, second, game)) {
        text += (text.empty() ? "" : " ") + std::to_string(game) + ":" + std::to_string(first) + "+" +
                std::to_string(second);
        EXPECT_TRUE(s.Remove(first));
        EXPECT_TRUE(s.Remove(second));
    }
    return text;
}

}  // namespace

TEST(VorlServerSearches, PairsComeInTheOrderTheirGamesGotThem)
{
    CVorlServerSearches s;
    s.Add(1, GAME, 0);
    s.Add(2, OTHER, 1);
    s.Add(3, OTHER, 2);
    s.Add(4, GAME, 3);
    s.Add(5, GAME, 4);
    EXPECT_EQ(s.CountFor(GAME), 3);
    EXPECT_EQ(s.GetCount(), 5);
    EXPECT_EQ(TakePairs(s), "61:2+3 60:1+4") << "OTHER had its pair first; a game's pair is its two oldest";
    EXPECT_EQ(s.GetCount(), 1);
    EXPECT_TRUE(s.Has(5));

    // A new search of a player ends his last; a search that ends leaves its game without a pair.
    s.Add(6, OTHER, 5);
    s.Add(7, OTHER, 6);
    s.Add(6, GAME, 7);
    EXPECT_EQ(s.CountFor(OTHER), 1);
    s.Add(8, OTHER, 8);
    EXPECT_TRUE(s.Remove(7));
    EXPECT_FALSE(s.Remove(7));
    EXPECT_EQ(TakePairs(s), "60:5+6");
    EXPECT_EQ(s.GetCount(), 1);
    EXPECT_FALSE(s.Has(2));
}

TEST(VorlServerSearches, TheComputersGameWaitsItsTimeAndOldSearchesEnd)
{
    CVorlServerSearches s;
    EXPECT_EQ(s.NextForComputer(100), 0) << "no game of the computer's";
    s.SetComputerGame(GAME);
    s.Add(1, OTHER, 0);
    s.Add(2, GAME, 1);
    s.Add(3, GAME, 2);
    EXPECT_EQ(s.NextForComputer(0.5), 0) << "nobody waited long enough";
    EXPECT_EQ(s.NextForComputer(1), 2) << "the oldest, at its time";
    EXPECT_TRUE(s.Remove(2));
    EXPECT_EQ(s.NextForComputer(1), 0);
    EXPECT_EQ(s.NextForComputer(2), 3);

    EXPECT_EQ(s.OldestBefore(0), 0);
    EXPECT_EQ(s.OldestBefore(0.5), 1);
    EXPECT_TRUE(s.Remove(1));
    EXPECT_EQ(s.OldestBefore(0.5), 0);
    EXPECT_EQ(s.OldestBefore(3), 3);
}
