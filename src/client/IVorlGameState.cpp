#include "client/IVorlGameState.h"

#include "client/VorlAchievement.h"
#include "client/VorlAchievementSet.h"
#include "client/VorlAchievementStation.h"
#include "client/VorlArcadeApplication.h"
#include "net/VorlLobby.h"
#include "net/VorlNetworkSession.h"

namespace {

CVorlNetworkSession* SessionOf(CVorlArcadeApplication* application)
{
    return application ? application->GetSession() : nullptr;
}

}

void IVorlGameState::SetApplication(CVorlArcadeApplication* app)
{
    if (!application) application = app;
}

CTarrowString IVorlGameState::GetResellerId()
{
    return CTarrowString("Ovi");
}

void IVorlGameState::FindOpponent(int value)
{
    if (CVorlNetworkSession* session = SessionOf(application)) session->FindOpponent(1, GetMaxPlayers(value));
}

void IVorlGameState::CancelFindOpponent()
{
    if (CVorlNetworkSession* session = SessionOf(application)) session->CancelFindOpponent();
}

void IVorlGameState::SendGameData(const void* bytes, int length)
{
    if (CVorlNetworkSession* session = SessionOf(application)) session->SendGameData(bytes, length);
}

void IVorlGameState::ReportResult(const CTarrowArray<int>& players, const CTarrowArray<int>& places)
{
    resultReported = 1;
    if (CVorlNetworkSession* session = SessionOf(application)) session->ReportResult(players, places);
}

void IVorlGameState::EndGame(int keep)
{
    if (CVorlNetworkSession* session = SessionOf(application)) session->LeaveGame(keep);
    if (application) application->OnGameEnded();
    resultReported = 0;
}

CTarrowString IVorlGameState::GetLinkQuery()
{
    CVorlNetworkSession* session = SessionOf(application);
    return session ? CTarrowString(session->GetLinkQuery()) : CTarrowString();
}

int IVorlGameState::GetOwnPlayerId()
{
    CVorlNetworkSession* session = SessionOf(application);
    return session ? session->GetOwnPlayerId() : -1;
}

int IVorlGameState::GetPlayerCount()
{
    CVorlNetworkSession* session = SessionOf(application);
    CVorlLobby* lobby = session ? session->GetLobby() : nullptr;
    return lobby ? lobby->GetPlayerCount() : 0;
}

CVorlPlayer* IVorlGameState::GetPlayer(int index)
{
    CVorlNetworkSession* session = SessionOf(application);
    CVorlLobby* lobby = session ? session->GetLobby() : nullptr;
    if (!lobby || index < 0 || index >= lobby->GetPlayerCount()) return nullptr;
    return lobby->GetPlayer(index);
}

namespace {

CVorlAchievement* FindAchievement(CVorlArcadeApplication* application, int gameId, int id)
{
    CVorlAchievementStation* station = application ? application->GetAchievementStation() : nullptr;
    CVorlAchievementSet* set = station ? station->FindSet(gameId) : nullptr;
    return set ? set->FindAchievement(id) : nullptr;
}

}

int IVorlGameState::UnlockAchievement(int id)
{
    CVorlAchievement* a = FindAchievement(application, GetGameId(), id);
    if (!a) return 0;
    if (!a->unlocked) {
        a->SetUnlocked(1);
        CTarrowDateTime now;
        now.SetNow();
        a->SetUnlockTime(now);
        application->GetAchievementStation()->SaveUnlocks();
    }
    return 1;
}

int IVorlGameState::IsAchievementUnlocked(int id)
{
    CVorlAchievement* a = FindAchievement(application, GetGameId(), id);
    return a ? a->unlocked : 0;
}
