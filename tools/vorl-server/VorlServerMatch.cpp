#include "VorlServerMatch.h"

namespace {

const int NO_MOVE = 0;
const int LAST_MOVE = 3;   // 1 rock, 2 paper, 3 scissors

// The game's own round from own's side: equal moves tie, none loses, and
// every pair the three losing ones do not name is won.
int GameRound(int own, int other)
{
    if (own == other) return 0;
    if (own == NO_MOVE) return -1;
    if ((own == 1 && other == 2) || (own == 2 && other == 3) || (own == 3 && other == 1)) return -1;
    return 1;
}

}  // namespace

int VorlServerPlayRound(int first, int second)
{
    // Between two moves of the game both sides' games agree; with a value
    // outside them each game counts a win of its own, and the side that
    // sent a move of the game decides.
    if (first <= LAST_MOVE) return GameRound(first, second);
    if (second <= LAST_MOVE) return -GameRound(second, first);
    return 0;
}

CVorlServerMatch::CVorlServerMatch(const std::string& first, const std::string& second, bool computerSecond,
                                   const Timing& t, double now)
    : timing(t), created(now)
{
    name[0] = first;
    name[1] = second;
    computer[1] = joined[1] = computerSecond;
}

CVorlServerMatch::JoinResult CVorlServerMatch::Join(int slot, double now)
{
    if (computer[slot] || state == PLAYING || state == ENDED) return REFUSED;
    if (joined[slot]) {
        // Two links claim one seat: the server cannot tell which is the player's.
        Abandon("a second link joined as " + name[slot], true);
        return CONTESTED;
    }
    joined[slot] = opened[slot] = true;
    if (joined[0] && joined[1]) {
        state = WINDOW;
        startAt = now + timing.seatWindow;
        Tick(now);
    } else if (seatTimeOver) {
        AbandonUnopened();
    }
    return JOINED;
}

void CVorlServerMatch::Leave(int slot, const std::string& how, double)
{
    if (computer[slot] || left[slot]) return;
    if (state == SEATING || state == WINDOW) {
        // Also a seat whose player went away before joining it.
        left[slot] = joined[slot];
        blamed[slot] = true;
        Abandon(name[slot] + " left before the start (" + how + ")", true);
        return;
    }
    if (!joined[slot]) return;
    left[slot] = true;
    if (state == PLAYING) {
        Forfeit(slot, name[slot] + " left before the end (" + how + ")");
    } else {
        TellLeft(slot);
    }
}

CVorlServerMatch::DataResult CVorlServerMatch::GameData(int slot, int move, double now)
{
    if (!joined[slot] || left[slot] || computer[slot] || state == ENDED) return IGNORED;
    if (++sent[slot] > DATA_PER_ROUND) {
        const std::string what = name[slot] + " sent more game data than the game needs";
        if (state == PLAYING) {
            Forfeit(slot, what);
        } else {
            blamed[slot] = true;
            Abandon(what + " before the start", true);
        }
        return FLOODED;
    }
    if (state != PLAYING || move < 0) return IGNORED;
    if (pending[slot].size() >= 2) return IGNORED;
    pending[slot].push_back(move);
    Resolve(now);
    return TAKEN;
}

void CVorlServerMatch::ComputerMove(int move, double now)
{
    if (!AwaitsComputer()) return;
    pending[1].push_back(move);
    Resolve(now);
}

void CVorlServerMatch::CallOff(const std::string& why)
{
    if (state != SEATING && state != WINDOW) return;
    BlameUnjoined();
    Abandon(why, true);
}

void CVorlServerMatch::BlameUnjoined()
{
    for (int i = 0; i < 2; ++i) blamed[i] = !computer[i] && !joined[i];
}

void CVorlServerMatch::AbandonUnopened()
{
    seatTimeOver = true;
    if (state != SEATING || computer[0] || computer[1]) return;
    for (int i = 0; i < 2; ++i) {
        const int absent = 1 - i;
        if (!joined[i] || opened[absent]) continue;
        // He who joined waits no longer for a seat nobody came to.
        blamed[absent] = true;
        Abandon(name[absent] + " did not come to his seat in time", true);
        return;
    }
}

bool CVorlServerMatch::AwaitsComputer() const
{
    return state == PLAYING && computer[1] && pending[1].empty();
}

bool CVorlServerMatch::HumanWaitsForComputer() const
{
    return AwaitsComputer() && !pending[0].empty();
}

void CVorlServerMatch::Tick(double now)
{
    if (state == SEATING && now >= created + timing.joinTime) {
        BlameUnjoined();
        Abandon("not joined in time", true);
    } else if (state == SEATING && !seatTimeOver && now >= created + timing.seatTime) {
        AbandonUnopened();
    } else if (state == WINDOW && now >= startAt) {
        Start(now);
    } else if (state == PLAYING && now >= roundStart + timing.moveTime) {
        // Only a human side has a time to choose: the computer's move is waited for.
        bool missing[2] = {false, false};
        for (int i = 0; i < 2; ++i) missing[i] = !computer[i] && pending[i].empty();
        if (!missing[0] && !missing[1]) return;
        if (missing[0] && missing[1]) {
            Abandon("neither player moved in time", false);
            return;
        }
        // One side's time to choose has passed: his link goes, and the match
        // with it, as his game and the other side's game both see it. A
        // round played with none would be a round his game never plays.
        const int late = missing[0] ? 0 : 1;
        Ask(DROP, late, 0);
        Forfeit(late, name[late] + " did not move within the time to choose");
    }
}

double CVorlServerMatch::NextDeadline() const
{
    switch (state) {
    case SEATING:
        if (!seatTimeOver && !computer[1] && timing.seatTime < timing.joinTime) return created + timing.seatTime;
        return created + timing.joinTime;
    case WINDOW: return startAt;
    case PLAYING:
        for (int i = 0; i < 2; ++i)
            if (!computer[i] && pending[i].empty()) return roundStart + timing.moveTime;
        return -1;  // only the computer's move is missing
    default: return -1;
    }
}

void CVorlServerMatch::Start(double now)
{
    state = PLAYING;
    startedAt = roundStart = now;
    round = 1;
    sent[0] = sent[1] = 0;  // data before the start has a budget of its own
    Ask(START, -1, 0);
    Ask(ROUND, -1, round);
}

void CVorlServerMatch::Resolve(double now)
{
    while (state == PLAYING && !pending[0].empty() && !pending[1].empty()) {
        const int move[2] = {pending[0].front(), pending[1].front()};
        pending[0].pop_front();
        pending[1].pop_front();
        for (int i = 0; i < 2; ++i)
            if (!computer[i]) Ask(MOVE, i, move[1 - i]);
        const int r = VorlServerPlayRound(move[0], move[1]);
        ++rounds;
        if (r > 0) ++wins[0];
        if (r < 0) ++wins[1];
        if (wins[0] >= WINS || wins[1] >= WINS) {
            const int winner = wins[0] >= WINS ? 0 : 1;
            state = ENDED;
            end = COUNT;
            place[winner] = 1;
            place[1 - winner] = 2;
            why = "the count " + std::to_string(wins[0]) + ":" + std::to_string(wins[1]) + " after " +
                  std::to_string(rounds) + " rounds";
            Finish();
            return;
        }
        ++round;
        roundStart = now;
        sent[0] = sent[1] = 0;
        Ask(ROUND, -1, round);
    }
}

void CVorlServerMatch::Forfeit(int loser, const std::string& what)
{
    state = ENDED;
    end = FORFEIT;
    place[loser] = 2;
    place[1 - loser] = 1;
    why = what + ", " + std::to_string(wins[0]) + ":" + std::to_string(wins[1]) + " after " + std::to_string(rounds) +
          " rounds";
    TellLeft(loser);
    Finish();
}

void CVorlServerMatch::Abandon(const std::string& text, bool tellLeft)
{
    state = ENDED;
    end = ABANDONED;
    why = text;
    // Each player still there hears that the other is gone.
    for (int i = 0; tellLeft && i < 2; ++i) TellLeft(i);
    Finish();
}

void CVorlServerMatch::Finish()
{
    pending[0].clear();
    pending[1].clear();
    Ask(FINISHED, -1, 0);
}

void CVorlServerMatch::TellLeft(int slot)
{
    const int other = 1 - slot;
    if (toldLeft[slot] || computer[other] || !joined[other] || left[other]) return;
    toldLeft[slot] = true;
    Ask(TELL_LEFT, other, slot);
}

CVorlServerMatch::ReportResult CVorlServerMatch::Report(int slot, int place0, int place1)
{
    if (end == NOT_ENDED) return EARLY;
    if (end == ABANDONED || reported[slot]) return UNCHECKED;
    reported[slot] = true;
    return place0 == place[0] && place1 == place[1] ? AGREES : DIFFERS;
}

std::vector<CVorlServerMatch::Action> CVorlServerMatch::TakeActions()
{
    std::vector<Action> taken;
    taken.swap(actions);
    return taken;
}

bool CVorlServerMatch::IsOver() const
{
    if (state != ENDED) return false;
    for (int i = 0; i < 2; ++i)
        if (!computer[i] && joined[i] && !left[i]) return false;
    return true;
}
