/*
 * Holds an achievement's texts and unlock state and loads its icon from the station's media pack
 * on request. Setup has to come first, since it sets the station that LoadIcon asks for the pack
 * and allocates the unlock time that SetUnlockTime copies into. The icon surface stays with the
 * object until ReleaseIcon or the destructor frees it.
 */
#include "client/VorlAchievement.h"

#include <new>

#include "client/VorlAchievementStation.h"
#include "core/TarrowMediaPack.h"
#include "graphics/TarrowSurface.h"

CVorlAchievement::CVorlAchievement()
    : station(nullptr), gameId(0), id(0), unlocked(0), unlockTime(nullptr), iconStatus(VORL_ICON_NOT_LOADED),
      hasIcon(0), icon(nullptr)
{
}

CVorlAchievement::~CVorlAchievement()
{
    ReleaseIcon();
    delete unlockTime;
}

TarrowResult CVorlAchievement::Setup(CVorlAchievementStation* owner, int game, int number, const CTarrowString& title,
                                     const CTarrowString& text, int isUnlocked, const CTarrowDateTime* time)
{
    station = owner;
    gameId = game;
    id = number;
    name = title;
    description = text;
    unlocked = isUnlocked ? 1 : 0;
    if (!unlockTime) unlockTime = new (std::nothrow) CTarrowDateTime();
    if (!unlockTime) return TARROW_ERR_MEMORY;
    if (time) CTarrowDateTime::Copy(unlockTime, time);
    return TARROW_OK;
}

void CVorlAchievement::SetIcon(int flag, const CTarrowString& entryName)
{
    hasIcon = flag;
    surfaceName = entryName;
}

void CVorlAchievement::SetUnlockTime(const CTarrowDateTime& time)
{
    if (unlockTime) CTarrowDateTime::Copy(unlockTime, &time);
}

TarrowResult CVorlAchievement::LoadIcon()
{
    // Nothing to load counts as success, so the caller must test icon itself. The icon test also
    // keeps a second call from replacing, and so leaking, a surface already held.
    if (!hasIcon || surfaceName.GetLength() == 0 || icon || !station) return TARROW_OK;
    CTarrowMediaPack pack;
    const TarrowResult opened = station->OpenPack(&pack);
    if (opened != TARROW_OK) {
        if (opened == TARROW_ERR_OPEN) iconStatus = VORL_ICON_MISSING;
        return opened;
    }
    CTarrowSurface* surface = new (std::nothrow) CTarrowSurface();
    if (!surface) return TARROW_ERR_MEMORY;
    const int result = surface->LoadFromPack((ITarrowSurfaceOwner*)nullptr, &pack, surfaceName, 0, nullptr);
    pack.Close();
    if (result != TARROW_OK) {
        surface->Release();
        delete surface;
        // A missing entry and one that fails to load get different states; running out of memory
        // above leaves the state as it was.
        iconStatus = result == TARROW_ERR_NOT_FOUND ? VORL_ICON_MISSING : VORL_ICON_BROKEN;
        return result;
    }
    icon = surface;
    return TARROW_OK;
}

void CVorlAchievement::ReleaseIcon()
{
    if (!icon) return;
    icon->Release();
    delete icon;
    icon = nullptr;
}
