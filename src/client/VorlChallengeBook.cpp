/*
 * Tracks one wait and, separately, the own and the received challenge. Starting a wait replaces
 * the current one; Update only counts down and reports, so the wait stays until EndWait is called.
 */
#include "client/VorlChallengeBook.h"

CVorlChallengeBook::CVorlChallengeBook()
    : wait(WAIT_NONE), waitLeft(0.0f), ownOpen(0), ownId(0), received(0), receivedId(0)
{
}

void CVorlChallengeBook::StartChallenge(int ownPlayerId)
{
    wait = WAIT_CHALLENGE;
    waitLeft = CHALLENGE_WAIT;
    ownOpen = 1;
    ownId = ownPlayerId;
}

void CVorlChallengeBook::StartQuickMatch()
{
    wait = WAIT_QUICK_MATCH;
    waitLeft = QUICK_MATCH_WAIT;
}

int CVorlChallengeBook::EndWait(int* withdrawId)
{
    const int withdraw = ownOpen;
    // After StartQuickMatch the id is still the own one if a challenge was open, since that call
    // leaves ownOpen alone.
    if (withdrawId) *withdrawId = withdraw ? ownId : 0;
    wait = WAIT_NONE;
    waitLeft = 0.0f;
    ownOpen = 0;
    return withdraw;
}

void CVorlChallengeBook::Receive(int challengeId)
{
    received = 1;
    receivedId = challengeId;
}

int CVorlChallengeBook::TakeReceived(int* challengeId)
{
    if (challengeId) *challengeId = received ? receivedId : 0;
    const int had = received;
    received = 0;
    return had;
}

int CVorlChallengeBook::Update(float dt)
{
    int report = 0;
    if (wait != WAIT_NONE) {
        waitLeft -= dt;
        if (waitLeft <= 0.0f) report |= WAIT_EXPIRED;
    }
    return report;
}
