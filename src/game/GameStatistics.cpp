/*
 * Keeps counters of rounds, matches and night-time play in a settings store and unlocks
 * achievements when a counter reaches its limit. Register comes first, as it supplies the store
 * and the unlocker and creates the entries that the other methods look up by key. A missing store
 * or entry reads as 0 and swallows writes, so callers need no checks of their own.
 */
#include "game/GameStatistics.h"

#include "client/VorlSettings.h"
#include "game/IGameAchievements.h"

// These texts name the stored entries, so changing one would leave the old value behind and start
// again from 0. The code below compares keys by pointer, not by text, so callers must pass these
// constants themselves.
const char* const CGameStatistics::KEY_ROCK = "ConsecutiveRockWins";
const char* const CGameStatistics::KEY_PAPER = "ConsecutivePaperWins";
const char* const CGameStatistics::KEY_SCISSORS = "ConsecutiveScissorsWins";
const char* const CGameStatistics::KEY_NIGHT = "NightOwlTime";
const char* const CGameStatistics::KEY_WINS = "Wins";
const char* const CGameStatistics::KEY_WINS_IN_A_ROW = "WinsInARow";
const char* const CGameStatistics::KEY_LOSSES_IN_A_ROW = "LossesInARow";

namespace {

// Every key, in the order Register adds them.
const char* const kKeys[] = { CGameStatistics::KEY_ROCK, CGameStatistics::KEY_PAPER,
                              CGameStatistics::KEY_SCISSORS, CGameStatistics::KEY_NIGHT,
                              CGameStatistics::KEY_WINS, CGameStatistics::KEY_WINS_IN_A_ROW,
                              CGameStatistics::KEY_LOSSES_IN_A_ROW };

// The streak counter and the achievement of each playable move.
const char* MoveKey(GameMove move)
{
    // Any value but the three moves gives null, which RoundPlayed takes to mean that no streak can
    // be counted.
    switch (move) {
    case MOVE_ROCK: return CGameStatistics::KEY_ROCK;
    case MOVE_PAPER: return CGameStatistics::KEY_PAPER;
    case MOVE_SCISSORS: return CGameStatistics::KEY_SCISSORS;
    }
    return nullptr;
}

int MoveAchievement(GameMove move)
{
    switch (move) {
    case MOVE_ROCK: return ACH_ROCK_STREAK;
    case MOVE_PAPER: return ACH_PAPER_STREAK;
    case MOVE_SCISSORS: return ACH_SCISSORS_STREAK;
    }
    return 0;
}

}

// A null store is accepted and counts as success. If an entry cannot be added, the earlier ones
// stay, and a repeated call skips them.
int CGameStatistics::Register(CVorlSettings* store, IGameAchievements* unlocker)
{
    settings = store;
    achievements = unlocker;
    if (!settings) return 1;
    if (DeclareKeys(settings) != 1) return TARROW_ERR_MEMORY;
    for (const char* key : kKeys) {
        CTarrowString name(key);
        if (settings->FindEntry(name)) continue;
        CVorlSettingsEntry* entry = settings->AddEntry(name);
        if (!entry) return TARROW_ERR_MEMORY;
        // The night counter is the one entry read and written as a float, so it has to start as
        // one.
        if (key == KEY_NIGHT)
            entry->SetFloat(0.0f);
        else
            entry->SetInt(0);
    }
    return 1;
}

int CGameStatistics::DeclareKeys(CVorlSettings* store)
{
    if (!store) return 1;
    for (const char* key : kKeys)
        if (store->AddProgramKey(key) != TARROW_OK) return TARROW_ERR_MEMORY;
    return 1;
}

CVorlSettingsEntry* CGameStatistics::Entry(const char* key) const
{
    return settings ? settings->FindEntry(CTarrowString(key)) : nullptr;
}

int CGameStatistics::GetInt(const char* key) const
{
    CVorlSettingsEntry* entry = Entry(key);
    return entry ? entry->GetInt() : 0;
}

void CGameStatistics::SetInt(const char* key, int value)
{
    CVorlSettingsEntry* entry = Entry(key);
    if (entry) entry->SetInt(value);
}

void CGameStatistics::UnlockOnce(int id)
{
    if (achievements && !achievements->IsAchievementUnlocked(id)) achievements->UnlockAchievement(id);
}

void CGameStatistics::AddPlayTime(const CTarrowDateTime& now, float dt)
{
    // Both ends are inclusive by hour, so 05:59 still counts and 06:00 does not.
    if (now.hour < 3 || now.hour > 5) return;
    CVorlSettingsEntry* entry = Entry(KEY_NIGHT);
    if (!entry) return;
    float value = entry->GetFloat() + dt;
    if (value >= 3600.0f && achievements) achievements->UnlockAchievement(ACH_NIGHT_OWL);
    entry->SetFloat(value);
}

void CGameStatistics::RoundPlayed(int result, GameMove move)
{
    if (!settings) return;
    // A loss leaves played null, so the loop below clears all three streaks. A win or tie clears
    // the other two: a tie with rock keeps the rock streak and zeroes paper and scissors. A win or
    // tie without a playable move changes nothing.
    const char* played = result == -1 ? nullptr : MoveKey(move);
    if (result == -1 || played) {
        const char* const all[] = { KEY_ROCK, KEY_PAPER, KEY_SCISSORS };
        for (const char* key : all)
            if (key != played) SetInt(key, 0);
    }
    if (result != 1 || !played) return;
    int counter = GetInt(played);
    // A win leaves a counter of -1 as it is and unlocks nothing.
    if (counter == -1) return;
    int n = counter + 1;
    // Equality makes this fire on the step from 9 to 10 and not again at 11.
    if (n == 10) UnlockOnce(MoveAchievement(move));
    SetInt(played, n);
}

void CGameStatistics::MatchFinished(int result)
{
    if (!settings) return;
    if (result == 1) {
        int w = GetInt(KEY_WINS);
        if (achievements) {
            // w is the count before this match, so 24 means that this is the 25th win.
            if (w == 24) achievements->UnlockAchievement(ACH_WINS_25);
            else if (w == 74) achievements->UnlockAchievement(ACH_WINS_75);
            else if (w == 149) achievements->UnlockAchievement(ACH_WINS_150);
            else if (w == 499) achievements->UnlockAchievement(ACH_WINS_500);
        }
        SetInt(KEY_WINS, w + 1);
        int s = GetInt(KEY_WINS_IN_A_ROW);
        if (s == 9) UnlockOnce(ACH_WINS_IN_A_ROW);
        SetInt(KEY_WINS_IN_A_ROW, s + 1);
        SetInt(KEY_LOSSES_IN_A_ROW, 0);
    } else if (result == -1) {
        int l = GetInt(KEY_LOSSES_IN_A_ROW);
        if (l == 9) UnlockOnce(ACH_LOSSES_IN_A_ROW);
        SetInt(KEY_LOSSES_IN_A_ROW, l + 1);
        SetInt(KEY_WINS_IN_A_ROW, 0);
    } else {
        // A tie ends both streaks but leaves the total of wins alone.
        SetInt(KEY_WINS_IN_A_ROW, 0);
        SetInt(KEY_LOSSES_IN_A_ROW, 0);
    }
}
