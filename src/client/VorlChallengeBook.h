#ifndef TARROW_CLIENT_VORLCHALLENGEBOOK_H
#define TARROW_CLIENT_VORLCHALLENGEBOOK_H

/*
 * The lobby's challenge bookkeeping. The own challenge (identified by the
 * own player id) and a challenge received from another player are kept
 * apart, so receiving one never loses the other. The wait for an answer or
 * an opponent has a time-out that ends with the wait; a received challenge
 * has none: it waits until it is answered or withdrawn.
 */
class CVorlChallengeBook {
public:
    enum Wait { WAIT_NONE = 0, WAIT_CHALLENGE = 1, WAIT_QUICK_MATCH = 2 };
    // Update's report bit.
    enum { WAIT_EXPIRED = 1 };
    // Seconds.
    static constexpr float CHALLENGE_WAIT = 60.0f;
    static constexpr float QUICK_MATCH_WAIT = 30.0f;

    CVorlChallengeBook();

    // The own challenge went out: it waits CHALLENGE_WAIT for an answer.
    void StartChallenge(int ownPlayerId);
    // A quick match search started: it waits QUICK_MATCH_WAIT.
    void StartQuickMatch();
    // Ends the wait (its button, a starting game, its expiry): the time-out
    // stops. 1 with the id to withdraw in *withdrawId when an own challenge
    // was open, else 0.
    int EndWait(int* withdrawId);
    int GetWait() const { return wait; }
    float GetWaitLeft() const { return waitLeft; }

    // A challenge from another player; replaces an earlier received one.
    void Receive(int challengeId);
    // The received challenge being answered or withdrawn: 1 with its id (then
    // forgotten; null: not wanted), 0 when none.
    int TakeReceived(int* challengeId);
    int HasReceived() const { return received; }
    int GetReceivedId() const { return receivedId; }
    int GetOwnChallengeId() const { return ownId; }
    int HasOwnChallenge() const { return ownOpen; }

    // Counts the wait's time-out down and reports WAIT_EXPIRED once it has
    // run out; the caller ends it (EndWait), else it is reported again.
    int Update(float dt);

private:
    int wait;
    float waitLeft;
    int ownOpen;
    int ownId;
    int received;
    int receivedId;
};

#endif
