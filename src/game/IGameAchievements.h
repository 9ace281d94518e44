#ifndef TARROW_GAME_IGAMEACHIEVEMENTS_H
#define TARROW_GAME_IGAMEACHIEVEMENTS_H

// Where the statistics unlock the game's achievements (the game state
// forwards to the platform's achievement station).
class IGameAchievements {
public:
    // Stamps and stores the achievement the first time; nothing after.
    virtual void UnlockAchievement(int id) = 0;
    // 1 when the achievement is unlocked.
    virtual int IsAchievementUnlocked(int id) = 0;

protected:
    ~IGameAchievements() {}
};

#endif
