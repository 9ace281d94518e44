#ifndef VORL_SERVER_MATCH_H
#define VORL_SERVER_MATCH_H

#include <deque>
#include <string>
#include <vector>

/*
===============================================================================

    The rules of one match of rock-paper-scissors between two seats (the
    second may be the computer), played by the server from the move packets
    it relays. It knows no socket and no clock: the server tells it what
    happened and when, and carries out the actions it asks for, in order
    (TakeActions).

    States, and what moves them on:
      SEATING   created; each player's seat waits for his join. Both
                joined: WINDOW. Not both within the join time: abandoned;
                nor when one player has joined while the other's seat has
                had no link opened within the seat time (both human).
      WINDOW    the seats still listen for the seat window after the last
                join, then PLAYING (START, and round 1 begins).
      PLAYING   each round, a side's move is held until the other side's
                move of the round has come; then both are passed on (MOVE)
                and the round is played by the game's rules. Three round
                wins end the match. A human side whose time to choose
                passes first loses the match as a lost link (DROP): his
                game shows the lost link and the other side's game hears
                that he left and records its win, so no game plays a round
                that the other game and the server did not. The computer
                has no time to choose: its move is waited for.
      ENDED     decided or abandoned; FINISHED was asked once.

    Every way it ends:
      COUNT      a side won three rounds: it is first.
      FORFEIT    while it was played a player left, lost his link, sent
                 more game data in a round than the game needs, or let his
                 time to choose pass: he is second, as the remaining
                 player's game records it.
      ABANDONED  counted for no one: a seat not joined in time, or not
                 even opened in the seat time while the other joined; a second
                 link joined as a seat's player (both players told); a
                 player left or flooded before the start; the server called
                 it off before the start (CallOff); neither player moved
                 within the time to choose (both links closed).
    Players' reports never decide: they are compared with the result.

    Of a match that ended before its start, the players whose own doing
    ended it are to blame (IsToBlame): who left, went away or flooded, or
    whose seat was not joined in time (or not opened in the seat time)
    while the other's was (both, when neither was). A player whose opponent went away, and one who joined and
    stayed, never are; nor is anyone for a seat claimed twice (either link
    may be the player's).

===============================================================================
*/

class CVorlServerMatch {
public:
    enum State { SEATING, WINDOW, PLAYING, ENDED };
    enum End { NOT_ENDED, COUNT, FORFEIT, ABANDONED };

    // What the server is asked to do.
    enum ActionKind {
        START,      // both seats are told that the match starts; the seats stop listening
        MOVE,       // slot is sent the move value (the other side's)
        ROUND,      // round value begins
        TELL_LEFT,  // slot is told that the player of slot value left
        DROP,       // slot's link is closed: his time to choose passed
        FINISHED    // the match ended (GetEnd, GetPlace, GetWhy)
    };
    struct Action {
        ActionKind kind;
        int slot;
        int value;
    };

    struct Timing {
        double joinTime = 20.0;    // seconds from the creation until both seats have joined
        // Seconds from the creation for a link to come to each seat once
        // the other has joined (at the join time or later: no end of its own).
        double seatTime = 20.0;
        double seatWindow = 1.0;   // seconds from the last join to the start
        double moveTime = 45.0;    // seconds from a round's start that each side has for its move
    };

    enum JoinResult { JOINED, CONTESTED, REFUSED };
    enum DataResult { TAKEN, IGNORED, FLOODED };
    enum ReportResult { AGREES, DIFFERS, EARLY, UNCHECKED };

    static const int WINS = 3;             // round wins that end a match
    // Game-data messages a side may send in one round, and before the start
    // (the count starts again with round 1).
    static const int DATA_PER_ROUND = 4;

    // The players' names are for GetWhy. Slot 1 is the computer when
    // computerSecond; it has joined from the start.
    CVorlServerMatch(const std::string& first, const std::string& second, bool computerSecond, const Timing& timing,
                     double now);

    // A link joined as the player of slot. A second join for a seat before
    // the start abandons the match (CONTESTED); after it, REFUSED.
    JoinResult Join(int slot, double now);
    // A link was opened to the seat of slot (it may join yet).
    void SeatOpened(int slot) { opened[slot] = true; }
    // The player of slot left the match or lost his link (how, for GetWhy);
    // before the start also a seat's player who went away unjoined.
    void Leave(int slot, const std::string& how, double now);
    // One game-data message from the joined player of slot: the move of a
    // move packet (0 to 255), or -1 for any other data. FLOODED: over the
    // budget, the match ended against the sender.
    DataResult GameData(int slot, int move, double now);
    // The computer's move of the current round.
    void ComputerMove(int move, double now);
    // Before the start, calls the match off for why (ABANDONED, the joined
    // players told that the other side left) because a seat was not joined
    // in time: the players not joined are to blame. Ignored after it.
    void CallOff(const std::string& why);
    // Deadlines that have passed by now.
    void Tick(double now);
    // A player's report of the places by slot, checked against the result
    // (EARLY: before the end; UNCHECKED: no result, or reported before).
    ReportResult Report(int slot, int place0, int place1);

    // The actions asked for since the last call, in order.
    std::vector<Action> TakeActions();
    // When Tick next has something to do; -1 for never.
    double NextDeadline() const;

    State GetState() const { return state; }
    End GetEnd() const { return end; }
    // 1 or 2 once the match counts (COUNT or FORFEIT), else 0.
    int GetPlace(int slot) const { return place[slot]; }
    int GetWins(int slot) const { return wins[slot]; }
    int GetRounds() const { return rounds; }
    // Why the match ended as it did, for the log.
    const std::string& GetWhy() const { return why; }
    // When the match started; -1 before.
    double GetStartedAt() const { return startedAt; }
    bool IsComputer(int slot) const { return computer[slot]; }
    bool IsJoined(int slot) const { return joined[slot]; }
    // Whether the match ended before its start by the doing of slot's player.
    bool IsToBlame(int slot) const { return blamed[slot]; }
    // The round is played and waits for the computer's move.
    bool AwaitsComputer() const;
    // The player's move of the round (or his none) is in, the computer's is not.
    bool HumanWaitsForComputer() const;
    // Ended, and every player who joined has left.
    bool IsOver() const;

private:
    void Start(double now);
    void Resolve(double now);
    void Forfeit(int loser, const std::string& what);
    void Abandon(const std::string& text, bool tellLeft);
    // The players whose seats are not joined are to blame.
    void BlameUnjoined();
    // Once the seat time has passed: abandoned when one human player has
    // joined and the other's seat has had no link, against him.
    void AbandonUnopened();
    void Finish();
    void TellLeft(int slot);
    void Ask(ActionKind kind, int slot, int value) { actions.push_back({kind, slot, value}); }

    Timing timing;
    State state = SEATING;
    End end = NOT_ENDED;
    std::string why;
    std::string name[2];
    bool computer[2] = {false, false};
    bool joined[2] = {false, false};
    bool opened[2] = {false, false};      // a link came to the seat
    bool seatTimeOver = false;            // the seat time has passed (looked at once)
    bool left[2] = {false, false};
    bool blamed[2] = {false, false};      // ended before the start by his doing
    bool toldLeft[2] = {false, false};    // the other side heard that this one left
    bool reported[2] = {false, false};
    double created = 0, startAt = 0, startedAt = -1, roundStart = 0;
    int round = 0, rounds = 0;
    int wins[2] = {0, 0};
    int place[2] = {0, 0};
    std::deque<int> pending[2];           // moves held for this round (and one ahead)
    int sent[2] = {0, 0};                 // game-data messages in this round (or before the start)
    std::vector<Action> actions;
};

// One round from the first side's view as the game plays it: 1 won, 0 tie,
// -1 lost. A value that is no move of the game (above 3) is decided as the
// other side's game decides it.
int VorlServerPlayRound(int first, int second);

#endif
