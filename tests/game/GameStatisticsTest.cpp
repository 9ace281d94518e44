// The seven statistics in the settings store and the ten achievements they
// unlock: registration, per-move streaks, match runs, totals and night play.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "client/VorlSettings.h"
#include "game/GameStatistics.h"
#include "game/IGameAchievements.h"

namespace {

// Records unlocks the way the station does: the first one stamps, later ones do nothing.
class RecordingAchievements : public IGameAchievements {
public:
    // Each request goes into calls, repeats included, while the set absorbs duplicates. That lets
    // a test tell "asked again" apart from "unlocked for the first time".
    void UnlockAchievement(int id) override
    {
        calls.push_back(id);
        unlocked.insert(id);
    }
    // Answers from the set, so clearing calls alone leaves an achievement unlocked for code that
    // asks first.
    int IsAchievementUnlocked(int id) override { return unlocked.count(id) ? 1 : 0; }

    std::vector<int> calls;
    std::set<int> unlocked;
};

// Each test gets a fresh store with the statistics already registered. A failed ASSERT in SetUp
// makes gtest skip the test body, so the helpers below can rely on the keys being there.
class GameStatisticsTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(1, stats.Register(&settings, &achievements)); }
    void TearDown() override { settings.DeleteEntries(); }

    // The fallback of -99 is a value no test expects, so a key that can't be read fails the
    // comparison instead of passing as 0 or -1.
    int Int(const char* key) { return settings.GetInt(CTarrowString(key), -99); }
    float Float(const char* key) { return settings.GetFloat(CTarrowString(key), -99.0f); }
    // Needs a registered key, because the result of FindEntry is used without a check.
    void Set(const char* key, int value) { settings.FindEntry(CTarrowString(key))->SetInt(value); }

    // Declared before stats, which works on this store and on achievements after Register. Members
    // are destroyed in reverse order, so both outlive it.
    CVorlSettings settings;
    RecordingAchievements achievements;
    CGameStatistics stats;
};

TEST_F(GameStatisticsTest, RegisterAddsSevenKeysInOrderAndKeepsValues)
{
    const char* keys[] = { "ConsecutiveRockWins", "ConsecutivePaperWins", "ConsecutiveScissorsWins",
                           "NightOwlTime", "Wins", "WinsInARow", "LossesInARow" };
    // Fatal on purpose: the loop below dereferences entries 0 to 6.
    ASSERT_EQ(7, settings.GetEntryCount());
    for (int i = 0; i < 7; i++) {
        CVorlSettingsEntry* entry = settings.GetEntry(i);
        EXPECT_TRUE(entry->name == CTarrowString(keys[i])) << keys[i];
        // Index 3 is NightOwlTime, the one counter kept as a float; the rest are integers.
        EXPECT_EQ(i == 3 ? VORL_SETTING_FLOAT : VORL_SETTING_INT, entry->type) << keys[i];
        EXPECT_EQ(0, entry->GetInt());
        EXPECT_EQ(0.0f, entry->GetFloat());
        // a save over the size limit keeps it before entries the program does not write
        EXPECT_EQ(1, settings.IsProgramKey(entry->name)) << keys[i];
    }
    // Non-zero values show whether a second Register on the same store resets existing entries or
    // adds duplicates.
    Set("Wins", 40);
    settings.FindEntry(CTarrowString("NightOwlTime"))->SetFloat(12.5f);
    CGameStatistics again;
    ASSERT_EQ(1, again.Register(&settings, &achievements));
    EXPECT_EQ(7, settings.GetEntryCount());
    EXPECT_EQ(40, Int("Wins"));
    EXPECT_EQ(12.5f, Float("NightOwlTime"));
}

TEST_F(GameStatisticsTest, PerMoveStreaks)
{
    // The rows form one continuous sequence on the same store. Each expected triple builds on the
    // row before, so inserting or reordering rows changes the later ones.
    struct RoundCase {
        int result;
        GameMove move;
        int rock, paper, scissors;   // counters afterwards
    } rounds[] = {
        { 1, MOVE_ROCK, 1, 0, 0 },
        { 0, MOVE_ROCK, 1, 0, 0 },      // a tie with rock keeps the rock streak
        { 1, MOVE_ROCK, 2, 0, 0 },
        { 1, MOVE_NONE, 2, 0, 0 },      // no move: nothing changes
        { 0, MOVE_NONE, 2, 0, 0 },
        { 1, MOVE_PAPER, 0, 1, 0 },     // another move clears the others
        { 0, MOVE_SCISSORS, 0, 0, 0 },  // a tie with another move clears too
        { 1, MOVE_SCISSORS, 0, 0, 1 },
        { -1, MOVE_SCISSORS, 0, 0, 0 }, // a loss clears all three
        { 1, MOVE_PAPER, 0, 1, 0 },
        { -1, MOVE_NONE, 0, 0, 0 },
    };
    for (const RoundCase& r : rounds) {
        stats.RoundPlayed(r.result, r.move);
        SCOPED_TRACE(testing::Message() << "result " << r.result << " move " << r.move);
        EXPECT_EQ(r.rock, Int("ConsecutiveRockWins"));
        EXPECT_EQ(r.paper, Int("ConsecutivePaperWins"));
        EXPECT_EQ(r.scissors, Int("ConsecutiveScissorsWins"));
    }
    // The longest streak above is 2, well short of the ten that unlocks something.
    EXPECT_TRUE(achievements.calls.empty());
}

TEST_F(GameStatisticsTest, TenRoundsWithOneMoveUnlockItsAchievement)
{
    struct { GameMove move; const char* key; int id; } moves[] = {
        { MOVE_ROCK, "ConsecutiveRockWins", 3 },
        { MOVE_PAPER, "ConsecutivePaperWins", 2 },
        { MOVE_SCISSORS, "ConsecutiveScissorsWins", 1 },
    };
    for (const auto& m : moves) {
        achievements.calls.clear();
        // Nine wins and nine ties leave the counter at 9. If a tie counted, the unlock would come
        // too early; if it reset the streak, the tenth win would leave it at 1.
        for (int i = 0; i < 9; i++) {
            stats.RoundPlayed(1, m.move);
            stats.RoundPlayed(0, m.move);   // ties in between keep the run
        }
        EXPECT_TRUE(achievements.calls.empty()) << m.key;
        stats.RoundPlayed(1, m.move);
        EXPECT_EQ(10, Int(m.key));
        EXPECT_EQ(std::vector<int>{ m.id }, achievements.calls) << m.key;
        // A second run to ten asks first and unlocks nothing more.
        Set(m.key, 9);
        // The counter goes from 9 to 10 again, but the id is still in the unlocked set, so no
        // second call may be recorded.
        stats.RoundPlayed(1, m.move);
        EXPECT_EQ(std::vector<int>{ m.id }, achievements.calls) << m.key;
    }
}

TEST_F(GameStatisticsTest, StreakCounterOfMinusOneStays)
{
    // A win must neither raise -1 to 0 nor restart the streak at 1.
    Set("ConsecutiveRockWins", -1);
    stats.RoundPlayed(1, MOVE_ROCK);
    EXPECT_EQ(-1, Int("ConsecutiveRockWins"));
}

TEST_F(GameStatisticsTest, MatchRunsAndTotals)
{
    // Unlike the per-move rounds, each row sets all three counters itself and stands alone. A tied
    // match, result 0, ends both runs and leaves the total unchanged.
    struct MatchCase {
        int wins, winsInARow, lossesInARow;   // before
        int result;
        int winsAfter, winsInARowAfter, lossesInARowAfter;
        std::vector<int> unlocked;
    } cases[] = {
        { 0, 0, 3, 1, 1, 1, 0, {} },
        { 24, 0, 0, 1, 25, 1, 0, { 7 } },
        { 25, 0, 0, 1, 26, 1, 0, {} },
        { 74, 0, 0, 1, 75, 1, 0, { 8 } },
        { 149, 0, 0, 1, 150, 1, 0, { 9 } },
        { 499, 0, 0, 1, 500, 1, 0, { 10 } },
        { 30, 9, 0, 1, 31, 10, 0, { 5 } },
        { 24, 9, 0, 1, 25, 10, 0, { 7, 5 } },
        { 30, 10, 0, 1, 31, 11, 0, {} },
        { 30, 4, 0, -1, 30, 0, 1, {} },
        { 30, 0, 9, -1, 30, 0, 10, { 6 } },
        { 30, 0, 10, -1, 30, 0, 11, {} },
        { 30, 5, 0, 0, 30, 0, 0, {} },
        { 30, 0, 5, 0, 30, 0, 0, {} },
    };
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "wins " << c.wins << " in a row " << c.winsInARow << " losses "
                                        << c.lossesInARow << " result " << c.result);
        achievements.calls.clear();
        // With nothing marked as unlocked, the rows going from 25 to 26 wins or from 10 to 11 in a
        // row show that the unlock fires on the exact count, not on every count above it.
        achievements.unlocked.clear();
        Set("Wins", c.wins);
        Set("WinsInARow", c.winsInARow);
        Set("LossesInARow", c.lossesInARow);
        stats.MatchFinished(c.result);
        EXPECT_EQ(c.winsAfter, Int("Wins"));
        EXPECT_EQ(c.winsInARowAfter, Int("WinsInARow"));
        EXPECT_EQ(c.lossesInARowAfter, Int("LossesInARow"));
        // Order matters here: when the 25th win is also the tenth in a row, 7 for the total comes
        // before 5 for the run.
        EXPECT_EQ(c.unlocked, achievements.calls);
    }
}

TEST_F(GameStatisticsTest, TenWinsInARowAndALossBetween)
{
    for (int i = 0; i < 5; i++) stats.MatchFinished(1);
    stats.MatchFinished(-1);
    EXPECT_EQ(0, Int("WinsInARow"));
    // The loss restarted the run, so these wins bring it to 9 while the total reaches 14. The next
    // win makes 10 and 15.
    for (int i = 0; i < 9; i++) stats.MatchFinished(1);
    EXPECT_TRUE(achievements.calls.empty());
    stats.MatchFinished(1);
    EXPECT_EQ(std::vector<int>{ 5 }, achievements.calls);
    EXPECT_EQ(15, Int("Wins"));
}

TEST_F(GameStatisticsTest, NightPlayCountsOnlyFromThreeToSix)
{
    struct { int hour; float added; } hours[] = {
        { 0, 0 }, { 2, 0 }, { 3, 1 }, { 4, 1 }, { 5, 1 }, { 6, 0 }, { 12, 0 }, { 23, 0 },
    };
    float expected = 0.0f;
    for (const auto& h : hours) {
        CTarrowDateTime now;
        // Using the last second of each hour pins the edges: 02:59:59 adds nothing, 05:59:59 still
        // counts and 06:59:59 doesn't.
        now.Set(2026, 0, 10, h.hour, 59, 59);
        stats.AddPlayTime(now, 1.0f);
        expected += h.added;
        EXPECT_EQ(expected, Float("NightOwlTime")) << "hour " << h.hour;
    }
    EXPECT_TRUE(achievements.calls.empty());
}

TEST_F(GameStatisticsTest, AnHourOverManyNightsUnlocksNightOwl)
{
    CTarrowDateTime night;
    night.Set(2026, 0, 10, 4, 0, 0);
    CTarrowDateTime day;
    day.Set(2026, 0, 10, 14, 0, 0);
    // Three nights of 1199 s with days between: not an hour yet.
    for (int n = 0; n < 3; n++) {
        for (int i = 0; i < 1199; i++) stats.AddPlayTime(night, 1.0f);
        stats.AddPlayTime(day, 500.0f);
    }
    // 3 * 1199 = 3597, so the 1500 daytime seconds added nothing. Whole numbers this small are
    // exact in a float, which makes the equality check sound.
    EXPECT_EQ(3597.0f, Float("NightOwlTime"));
    EXPECT_TRUE(achievements.calls.empty());
    // Brings the total to 3599, one second short; the next call reaches 3600 and unlocks.
    stats.AddPlayTime(night, 2.0f);
    EXPECT_TRUE(achievements.calls.empty());
    stats.AddPlayTime(night, 1.0f);
    EXPECT_EQ(std::vector<int>{ 4 }, achievements.calls);
    // Every later night update asks again; the station keeps the first stamp.
    stats.AddPlayTime(night, 1.0f);
    EXPECT_EQ((std::vector<int>{ 4, 4 }), achievements.calls);
    EXPECT_EQ(3601.0f, Float("NightOwlTime"));
}

// Uses plain TEST because the fixture would register a store. Register still returns 1 without
// one.
TEST(GameStatisticsNoStore, DoesNothing)
{
    CGameStatistics stats;
    RecordingAchievements achievements;
    EXPECT_EQ(1, stats.Register(nullptr, &achievements));
    stats.RoundPlayed(1, MOVE_ROCK);
    stats.MatchFinished(1);
    CTarrowDateTime now;
    now.Set(2026, 0, 1, 4, 0, 0);
    // 4000 night seconds would pass the 3600 limit in a single call if time were counted without a
    // store.
    stats.AddPlayTime(now, 4000.0f);
    EXPECT_TRUE(achievements.calls.empty());
}

}
