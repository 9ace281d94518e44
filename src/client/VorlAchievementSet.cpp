/*
 * Keeps a game's achievements as pointers in a list and casts them back in GetAchievement, through
 * which the lookups go. Init must run before AddAchievement, which hands the set's station and
 * game id to each new object. Clear deletes the objects, whereas RemoveAt only unlinks one and
 * leaves it to the caller to delete.
 */
#include "client/VorlAchievementSet.h"

#include <new>

#include "client/VorlAchievement.h"

void CVorlAchievementSet::Init(CVorlAchievementStation* owner, int game)
{
    station = owner;
    gameId = game;
}

CVorlAchievement* CVorlAchievementSet::AddAchievement(int id, const CTarrowString& name,
                                                      const CTarrowString& description, int unlocked)
{
    CVorlAchievement* a = new (std::nothrow) CVorlAchievement();
    if (!a) return nullptr;
    const int before = achievements.GetCount();
    // Add reports failure by returning the count from before the call; an object that never
    // entered the list has to be deleted here.
    if (a->Setup(station, gameId, id, name, description, unlocked, nullptr) != TARROW_OK ||
        achievements.Add(a) == before) {
        delete a;
        return nullptr;
    }
    return a;
}

CVorlAchievement* CVorlAchievementSet::FindAchievement(int id) const
{
    for (int i = 0; i < achievements.GetCount(); i++)
        if (GetAchievement(i)->id == id) return GetAchievement(i);
    return nullptr;
}

CVorlAchievement* CVorlAchievementSet::GetAchievement(int index) const
{
    if (index < 0 || index >= achievements.GetCount()) return nullptr;
    return (CVorlAchievement*)achievements[index];
}

void CVorlAchievementSet::RemoveAt(int index)
{
    if (index >= 0 && index < achievements.GetCount()) achievements.RemoveAt(index);
}

void CVorlAchievementSet::Clear()
{
    for (int i = 0; i < achievements.GetCount(); i++) {
        CVorlAchievement* a = GetAchievement(i);
        a->ReleaseIcon();
        delete a;
    }
    achievements.RemoveAll();
}
