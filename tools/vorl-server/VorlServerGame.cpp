#include <unistd.h>

#include <algorithm>

#include "VorlServer.h"
#include "VorlServerText.h"

namespace {

const double JOIN_TIMEOUT = 20.0;
const int MAX_GAME_DATA = 2048;   // the client's receive buffer

// One round from the side of own, as the game plays it: 1 won, 0 tie, -1 lost.
int PlayRound(int own, int other)
{
    if (own == other) return 0;
    if (own == 0) return -1;
    if ((own == 1 && other == 2) || (own == 2 && other == 3) || (own == 3 && other == 1)) return -1;
    return 1;
}

}  // namespace

std::string CVorlServer::GameAddress(int port) const
{
    const std::string host = options.gameHost.empty() ? options.listenHost : options.gameHost;
    return host + ":" + std::to_string(port);
}

double CVorlServer::ThinkTime()
{
    std::uniform_real_distribution<double> d(options.thinkMin, std::max(options.thinkMin, options.thinkMax));
    return d(random);
}

void CVorlServer::LogMatch(const CVorlServerMatch& m, const char* outcome)
{
    const CVorlServerAccount* a = store.FindById(m.players[0]);
    const CVorlServerAccount* b = store.FindById(m.players[1]);
    log.Line("match %016llx game %d: %s (%d) vs %s (%d): %s", (unsigned long long)m.id, m.game,
             a ? a->name.c_str() : "?", m.players[0], b ? b->name.c_str() : "?", m.players[1], outcome);
}

uint64_t CVorlServer::CreateMatch(int player1, int player2, int game)
{
    if (IsBusy(player1) || IsBusy(player2) || player1 == player2) return 0;
    CVorlServerMatch m;
    do {
        m.id = VorlServerText::RandomId();
    } while (m.id && matches.count(m.id));
    if (!m.id) return 0;
    m.game = game;
    m.players[0] = player1;
    m.players[1] = player2;
    m.computer[1] = computerId && player2 == computerId;
    m.created = Now();
    for (int i = 0; i < 2; ++i) {
        std::string error;
        if (m.computer[i] || (m.seatListener[i] = Listen(0, m.seatPort[i], error)) >= 0) continue;
        log.Line("no match for players %d and %d: no seat port (%s)", player1, player2, error.c_str());
        for (int k = 0; k < i; ++k)
            if (m.seatListener[k] >= 0) close(m.seatListener[k]);
        return 0;
    }
    const uint64_t id = m.id;
    matches[id] = m;
    for (int i = 0; i < 2; ++i) {
        const int listener = m.seatListener[i];
        if (listener < 0) continue;
        seats[listener] = {id, i};
        Watch(listener, [this, listener]() { AcceptSeat(listener); });
    }
    for (int i = 0; i < 2; ++i) {
        const int p = m.players[i];
        if (m.computer[i]) continue;
        matchOf[p] = id;
        searches.erase(std::remove_if(searches.begin(), searches.end(), [&](const Search& s) { return s.player == p; }),
                       searches.end());
        DropChallengesOf(p, ANSWER_BUSY);
    }
    const std::vector<CVorlServerPlayer> players = {Describe(player1, 0), Describe(player2, 0)};
    for (int i = 0; i < 2; ++i) {
        if (m.computer[i]) continue;
        // Each player is told only his own seat's port.
        const std::string address = GameAddress(m.seatPort[i]);
        if (CVorlServerConnection* c = LobbyOf(m.players[i]))
            Reply(*c, [&](std::vector<uint8_t>& out) { return VorlServerReply::GameServer(out, id, players, 0, address); });
    }
    After(JOIN_TIMEOUT, [this, id]() { AbandonUnjoined(id, "not joined in time"); });
    return id;
}

void CVorlServer::AcceptSeat(int listener)
{
    auto s = seats.find(listener);
    if (s == seats.end()) return;
    const Seat seat = s->second;
    auto it = matches.find(seat.match);
    if (it == matches.end()) return;
    CVorlServerMatch& m = it->second;
    const int first = nextConnection;
    Accept(listener, VSL_GAME);
    bool taken = false;
    for (auto c = connections.lower_bound(first); c != connections.end(); ++c) {
        if (taken) {
            Kill(*c->second, "seat taken");
            continue;
        }
        taken = true;
        c->second->seatMatch = m.id;
        c->second->seatSlot = seat.slot;
        m.connection[seat.slot] = c->first;
    }
    if (!taken) return;  // nothing accepted: the port stays open
    Unwatch(listener);
    close(listener);
    seats.erase(s);
    m.seatListener[seat.slot] = -1;
}

void CVorlServer::CloseSeats(CVorlServerMatch& m)
{
    for (int i = 0; i < 2; ++i) {
        if (m.seatListener[i] < 0) continue;
        seats.erase(m.seatListener[i]);
        Unwatch(m.seatListener[i]);
        close(m.seatListener[i]);
        m.seatListener[i] = -1;
    }
}

void CVorlServer::AbandonUnjoined(uint64_t id, const char* why)
{
    auto it = matches.find(id);
    if (it == matches.end() || it->second.started) return;
    CVorlServerMatch& m = it->second;
    LogMatch(m, (std::string("abandoned: ") + why).c_str());
    for (int i = 0; i < 2; ++i) {
        if (m.computer[i]) continue;
        matchOf.erase(m.players[i]);
        if (CVorlServerConnection* c = Find(m.connection[i])) {
            if (m.joined[i])
                Reply(*c, [&](std::vector<uint8_t>& out) { return VorlServerReply::PlayerLeft(out, m.id, m.players[1 - i]); });
            c->match = 0;
            c->slot = -1;
            c->seatMatch = 0;
            CloseAfterFlush(*c, "match abandoned");
        }
    }
    CloseSeats(m);
    matches.erase(it);
}

void CVorlServer::HandleGame(CVorlServerConnection& c, const CVorlServerRequest& r)
{
    switch (r.GetNumber()) {
    case VSM_JOIN_GAME: OnJoinGame(c, r); return;
    case VSM_GAME_DATA: OnGameData(c, r); return;
    case VSM_GAME_RESULT: OnGameResult(c, r); return;
    case VSM_LEAVE_GAME:
        if (c.match && r.Int64(0) == c.match) {
            LeaveMatch(c);
            if (r.Int(1) == 0) CloseAfterFlush(c, "left the game");
        }
        return;
    default: ++c.badMessages; return;
    }
}

void CVorlServer::OnJoinGame(CVorlServerConnection& c, const CVorlServerRequest& r)
{
    const uint64_t id = r.Int64(1);
    const int player = r.Int(4);
    const int slot = c.seatSlot;
    auto it = matches.find(c.seatMatch);
    const char* refused = nullptr;
    if (c.match || !c.seatMatch || it == matches.end()) {
        refused = "join refused: not on a seat's port";
    } else if (id != c.seatMatch) {
        refused = "join refused: another match than the seat's";
    } else if (player != it->second.players[slot]) {
        refused = "join refused: another player's seat";
    } else {
        // The player must be logged in, from the address his lobby link comes from.
        CVorlServerConnection* lobby = LobbyOf(player);
        auto assigned = matchOf.find(player);
        if (!lobby || lobby->peerAddress != c.peerAddress || assigned == matchOf.end() || assigned->second != id ||
            it->second.joined[slot] || it->second.left[slot])
            refused = "join refused";
    }
    if (refused) {
        // Killed, the link loses the seat and the match is abandoned.
        Kill(c, refused);
        return;
    }
    CVorlServerMatch& m = it->second;
    c.seatMatch = 0;
    c.match = id;
    c.slot = slot;
    c.player = c.lastPlayer = player;
    m.connection[slot] = c.id;
    m.joined[slot] = true;
    bool all = true;
    for (int i = 0; i < 2; ++i) all = all && (m.computer[i] || m.joined[i]);
    if (all) StartMatch(m);
}

void CVorlServer::StartMatch(CVorlServerMatch& m)
{
    m.started = true;
    m.startedAt = Now();
    const std::vector<CVorlServerPlayer> players = {Describe(m.players[0], 0), Describe(m.players[1], 0)};
    for (int i = 0; i < 2; ++i) {
        const std::string address = GameAddress(m.seatPort[i]);
        if (CVorlServerConnection* c = Find(m.connection[i]))
            Reply(*c, [&](std::vector<uint8_t>& out) { return VorlServerReply::GameServer(out, m.id, players, 1, address); });
    }
    if (m.computer[1]) ScheduleComputerMove(m, 1.5 + ThinkTime());
}

void CVorlServer::OnGameData(CVorlServerConnection& c, const CVorlServerRequest& r)
{
    auto it = matches.find(c.match);
    if (it == matches.end() || !it->second.started || c.slot < 0) return;
    CVorlServerMatch& m = it->second;
    int size = 0;
    const uint8_t* data = r.Octets(0, size);
    if (size > MAX_GAME_DATA) {
        ++c.badMessages;
        return;
    }
    const int other = 1 - c.slot;
    if (m.computer[other]) {
        ComputerSees(m, data, size);
        return;
    }
    if (m.left[other]) return;
    if (CVorlServerConnection* o = Find(m.connection[other]))
        if (Reply(*o, [&](std::vector<uint8_t>& out) { return VorlServerReply::GameData(out, data, size); }))
            m.dataRelayed = true;
}

void CVorlServer::OnGameResult(CVorlServerConnection& c, const CVorlServerRequest& r)
{
    auto it = matches.find(c.match);
    if (it == matches.end() || c.slot < 0 || r.Int64(0) != c.match || !it->second.started) return;
    CVorlServerMatch& m = it->second;
    const std::vector<int>& ids = r.List(3);
    const std::vector<int>& places = r.List(4);
    int byPlayer[2] = {0, 0};
    if (ids.size() != 2 || places.size() != 2) return;
    for (int k = 0; k < 2; ++k) {
        if (places[k] < 1 || places[k] > 2) return;
        for (int i = 0; i < 2; ++i)
            if (ids[k] == m.players[i]) byPlayer[i] = places[k];
    }
    if (!byPlayer[0] || !byPlayer[1]) return;
    // Against the computer only its own count of the moves decides.
    if (m.computer[0] || m.computer[1] || m.reports[c.slot][0]) return;
    m.reports[c.slot][0] = byPlayer[0];
    m.reports[c.slot][1] = byPlayer[1];
    m.reportedAfterData[c.slot] = m.dataRelayed;
    SettleFromReports(m);
}

void CVorlServer::SettleFromReports(CVorlServerMatch& m)
{
    if (m.settled) return;
    const bool reported[2] = {m.reports[0][0] != 0, m.reports[1][0] != 0};
    if (reported[0] && reported[1]) {
        if (m.reports[0][0] == m.reports[1][0] && m.reports[0][1] == m.reports[1][1]) {
            RecordResult(m, m.reports[0][0], m.reports[0][1], "both reported");
        } else {
            SettleUnrecorded(m, "disputed: the reports differ");
        }
        return;
    }
    for (int i = 0; i < 2; ++i) {
        const int other = 1 - i;
        if (!reported[i] || !m.left[other]) continue;
        if (!m.leftAfterData[other]) {
            SettleUnrecorded(m, "abandoned: the other player left before any game data");
        } else if (!m.reportedAfterData[i]) {
            SettleUnrecorded(m, "abandoned: a lone report before any game data");
        } else {
            RecordResult(m, m.reports[i][0], m.reports[i][1], "reported, the other player left");
        }
        return;
    }
}

void CVorlServer::SettleUnrecorded(CVorlServerMatch& m, const char* why)
{
    if (m.settled) return;
    m.settled = true;
    char text[160];
    snprintf(text, sizeof text, "%s, counted for neither after %.1f s of play", why, Now() - m.startedAt);
    m.outcome = text;
    for (int i = 0; i < 2; ++i)
        if (!m.computer[i]) matchOf.erase(m.players[i]);
}

void CVorlServer::RecordResult(CVorlServerMatch& m, int place0, int place1, const char* by)
{
    if (m.settled) return;
    m.settled = true;
    const int ok = store.RecordMatch(m.id, m.game, m.players[0], m.players[1], place0, place1);
    char text[160];
    snprintf(text, sizeof text, "places %d and %d (%s), %s after %.1f s of play", place0, place1, by,
             ok ? "recorded" : "NOT RECORDED: the store failed", Now() - m.startedAt);
    m.outcome = text;
    for (int i = 0; i < 2; ++i)
        if (!m.computer[i]) matchOf.erase(m.players[i]);
}

void CVorlServer::LeaveMatch(CVorlServerConnection& c)
{
    if (!c.match && c.seatMatch) {
        // A seat's link that ends before its join: the seat cannot be taken again.
        const uint64_t id = c.seatMatch;
        c.seatMatch = 0;
        AbandonUnjoined(id, "a seat's link ended without joining");
        return;
    }
    auto it = matches.find(c.match);
    if (it == matches.end() || c.slot < 0) return;
    CVorlServerMatch& m = it->second;
    const int slot = c.slot;
    c.match = 0;
    c.slot = -1;
    if (m.left[slot]) return;
    m.left[slot] = true;
    m.leftAfterData[slot] = m.dataRelayed;
    m.connection[slot] = 0;
    if (!m.settled) matchOf.erase(m.players[slot]);
    const int other = 1 - slot;
    if (m.computer[other]) {
        // Like a player whose opponent left an unfinished match: a win.
        if (m.started && !m.settled)
            RecordResult(m, other == 0 ? 1 : 2, other == 0 ? 2 : 1, "the computer's opponent left");
    } else {
        CVorlServerConnection* o = m.joined[other] && !m.left[other] ? Find(m.connection[other]) : nullptr;
        if (o) Reply(*o, [&](std::vector<uint8_t>& out) { return VorlServerReply::PlayerLeft(out, m.id, m.players[slot]); });
        SettleFromReports(m);
    }
    EndMatchIfIdle(m);
}

void CVorlServer::EndMatchIfIdle(CVorlServerMatch& m)
{
    for (int i = 0; i < 2; ++i)
        if (!m.computer[i] && !m.left[i] && (m.joined[i] || !m.started)) return;
    if (!m.settled) SettleUnrecorded(m, "abandoned: no result");
    LogMatch(m, m.outcome.c_str());
    CloseSeats(m);
    matches.erase(m.id);
}

void CVorlServer::ScheduleComputerMove(CVorlServerMatch& m, double delay)
{
    const uint64_t id = m.id;
    const double at = Now() + delay;
    if (m.nextMove >= 0 && m.nextMove <= at) return;
    m.nextMove = at;
    After(delay, [this, id]() { ComputerMove(id); });
}

void CVorlServer::ComputerMove(uint64_t id)
{
    auto it = matches.find(id);
    if (it == matches.end()) return;
    CVorlServerMatch& m = it->second;
    if (m.nextMove < 0 || Now() + 1e-6 < m.nextMove) return;  // superseded by an earlier one
    m.nextMove = -1;
    if (m.computerFinished || m.left[0] || m.computerMoves.size() > m.humanMoves.size()) return;
    std::uniform_int_distribution<int> d(1, 3);
    const int move = d(random);
    m.computerMoves.push_back(move);
    const uint8_t packet[2] = {1, (uint8_t)move};
    if (CVorlServerConnection* c = Find(m.connection[0]))
        Reply(*c, [&](std::vector<uint8_t>& out) { return VorlServerReply::GameData(out, packet, 2); });
    ComputerResolve(m);
}

void CVorlServer::ComputerSees(CVorlServerMatch& m, const uint8_t* data, int size)
{
    if (size < 2 || data[0] != 1 || m.computerFinished) return;
    m.humanMoves.push_back(data[1]);
    ComputerResolve(m);
}

void CVorlServer::ComputerResolve(CVorlServerMatch& m)
{
    while (m.rounds < (int)std::min(m.humanMoves.size(), m.computerMoves.size()) && !m.computerFinished) {
        const int r = PlayRound(m.computerMoves[(size_t)m.rounds], m.humanMoves[(size_t)m.rounds]);
        ++m.rounds;
        if (r > 0) ++m.computerWins;
        if (r < 0) ++m.humanWins;
        if (m.computerWins > 2 || m.humanWins > 2) m.computerFinished = true;
    }
    if (m.computerFinished) {
        char text[64];
        snprintf(text, sizeof text, "the computer's count %d:%d after %d rounds", m.humanWins, m.computerWins, m.rounds);
        RecordResult(m, m.humanWins > m.computerWins ? 1 : 2, m.humanWins > m.computerWins ? 2 : 1, text);
        return;
    }
    if (m.computerMoves.size() < m.humanMoves.size()) {
        // The player waits for the computer's move.
        ScheduleComputerMove(m, std::min(ThinkTime(), 0.5 + ThinkTime() / 3));
    } else if (m.computerMoves.size() == m.humanMoves.size()) {
        // The next round: after the showdown, and some thought.
        ScheduleComputerMove(m, ThinkTime() + (options.thinkMax >= 1.0 ? 2.0 : 0.0));
    }
}
