#ifndef TARROW_CLIENT_VORLACHIEVEMENT_H
#define TARROW_CLIENT_VORLACHIEVEMENT_H

#include <stdint.h>

#include "core/TarrowDateTime.h"
#include "core/TarrowString.h"
#include "core/TarrowTypes.h"

class CTarrowSurface;
class CVorlAchievementStation;

// Icon states of an achievement.
enum {
    VORL_ICON_MISSING = 4,      // no pack, or no such entry
    VORL_ICON_BROKEN = 5,       // the entry does not decode
    VORL_ICON_NOT_LOADED = 6
};

// One achievement of a game: its texts from "ach_EN.txt", whether and when
// it was unlocked, and its icon (loaded on request). Owned by its set.
class CVorlAchievement {
public:
    CVorlAchievement();
    // Frees the icon and the unlock time.
    ~CVorlAchievement();

    CVorlAchievement(const CVorlAchievement&) = delete;
    CVorlAchievement& operator=(const CVorlAchievement&) = delete;

    // Fills every field; the unlock time is a copy of `time`, or all 0.
    TarrowResult Setup(CVorlAchievementStation* owner, int game, int number, const CTarrowString& title,
                       const CTarrowString& text, int isUnlocked, const CTarrowDateTime* time);
    void SetIcon(int flag, const CTarrowString& entryName);
    void SetUnlocked(int flag) { unlocked = flag ? 1 : 0; }
    void SetUnlockTime(const CTarrowDateTime& time);
    void SetName(const CTarrowString& text) { name = text; }
    void SetDescription(const CTarrowString& text) { description = text; }
    // Loads the icon from the station's pack when it has one to load; 1 or
    // the failing result (the icon status tells which).
    TarrowResult LoadIcon();
    void ReleaseIcon();

    CVorlAchievementStation* station;
    int32_t gameId;
    int32_t id;
    CTarrowString name;
    CTarrowString description;
    int32_t unlocked;
    CTarrowDateTime* unlockTime;   // owned
    int32_t iconStatus;
    int32_t hasIcon;
    CTarrowString surfaceName;
    CTarrowSurface* icon;          // owned
};

#endif
