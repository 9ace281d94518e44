#ifndef TARROW_CLIENT_VORLACHIEVEMENTSET_H
#define TARROW_CLIENT_VORLACHIEVEMENTSET_H

#include <stdint.h>

#include "core/TarrowPtrList.h"
#include "core/TarrowString.h"

class CVorlAchievement;
class CVorlAchievementStation;

// The achievements of one game, in the order of the text file. Owns them.
class CVorlAchievementSet {
public:
    CVorlAchievementSet() : station(nullptr), gameId(0) {}
    // Frees the list only; call Clear first.
    ~CVorlAchievementSet() { achievements.RemoveAll(); }

    CVorlAchievementSet(const CVorlAchievementSet&) = delete;
    CVorlAchievementSet& operator=(const CVorlAchievementSet&) = delete;

    void Init(CVorlAchievementStation* owner, int game);
    // A new locked or unlocked achievement at the end; null without memory.
    CVorlAchievement* AddAchievement(int id, const CTarrowString& name, const CTarrowString& description,
                                     int unlocked);
    // The first achievement with that id, or null.
    CVorlAchievement* FindAchievement(int id) const;
    CVorlAchievement* GetAchievement(int index) const;
    int GetCount() const { return achievements.GetCount(); }
    // Takes the achievement out of the list without deleting it.
    void RemoveAt(int index);
    // Every achievement's icon released, then each deleted.
    void Clear();

    CVorlAchievementStation* station;
    int32_t gameId;
    CTarrowPtrList achievements;   // CVorlAchievement*, owned
    CTarrowPtrList components;     // never filled
};

#endif
