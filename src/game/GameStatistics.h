#ifndef TARROW_GAME_GAMESTATISTICS_H
#define TARROW_GAME_GAMESTATISTICS_H

#include "core/TarrowDateTime.h"
#include "game/GameMove.h"

class CVorlSettings;
class CVorlSettingsEntry;
class IGameAchievements;

// Ids of the game's achievements.
enum {
    ACH_SCISSORS_STREAK = 1,   // ten rounds won with scissors in a row
    ACH_PAPER_STREAK = 2,
    ACH_ROCK_STREAK = 3,
    ACH_NIGHT_OWL = 4,         // an hour of play between 03:00 and 05:59
    ACH_WINS_IN_A_ROW = 5,     // the tenth match won in a row
    ACH_LOSSES_IN_A_ROW = 6,   // the tenth match lost in a row
    ACH_WINS_25 = 7,
    ACH_WINS_75 = 8,
    ACH_WINS_150 = 9,
    ACH_WINS_500 = 10
};

/*
 * The game's seven statistics in the platform's settings store ("stats.dat")
 * and the achievements they unlock:
 *   "ConsecutiveRockWins", "ConsecutivePaperWins", "ConsecutiveScissorsWins"
 *       (int) rounds won with that move without a loss or another move between;
 *   "NightOwlTime" (float) seconds of play between 03:00 and 05:59 local time;
 *   "Wins", "WinsInARow", "LossesInARow" (int) matches.
 * Thresholds compare the value before its increment, so each achievement is
 * reached once per run of a counter. The store is never saved from here.
 * Without a store every operation does nothing.
 */
class CGameStatistics {
public:
    CGameStatistics() : settings(nullptr), achievements(nullptr) {}

    // Keeps both (not owned) and adds each key the store lacks with 0 (0.0
    // for "NightOwlTime"); existing values stay. 1, or 7 without memory.
    int Register(CVorlSettings* store, IGameAchievements* unlocker);
    // Counts the keys among those the program writes (CVorlSettings::
    // AddProgramKey), so that a save over the size limit keeps them before
    // entries the program does not write; 1, or 7 without memory.
    static int DeclareKeys(CVorlSettings* store);

    // One update of the game screen at local time now, step dt seconds.
    void AddPlayTime(const CTarrowDateTime& now, float dt);
    // The round just shown: result 1 won, 0 tie, -1 lost, with the own move.
    void RoundPlayed(int result, GameMove move);
    // A finished match: 1 won, 0 tie, -1 lost.
    void MatchFinished(int result);

    static const char* const KEY_ROCK;
    static const char* const KEY_PAPER;
    static const char* const KEY_SCISSORS;
    static const char* const KEY_NIGHT;
    static const char* const KEY_WINS;
    static const char* const KEY_WINS_IN_A_ROW;
    static const char* const KEY_LOSSES_IN_A_ROW;

private:
    CVorlSettingsEntry* Entry(const char* key) const;
    int GetInt(const char* key) const;
    void SetInt(const char* key, int value);
    // Unlocks only when the achievement is not unlocked yet.
    void UnlockOnce(int id);

    CVorlSettings* settings;
    IGameAchievements* achievements;
};

#endif
