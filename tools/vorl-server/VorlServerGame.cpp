/*
 * Carries a match from its making to its record. CreateMatch finds slots, opens a port for each
 * human seat and tells the players; AcceptSeat and OnJoinGame turn incoming links into seated
 * players. The rules object in each match decides what happens: handlers and timers feed it
 * events, then RunMatch carries out the actions it has queued and erases the match once it is
 * over. A Match pointer must therefore not be used after RunMatch, and timers carry the match's id
 * and look it up again.
 */
#include <unistd.h>

#include <algorithm>

#include "VorlServer.h"
#include "VorlServerText.h"

namespace {

const int MAX_GAME_DATA = 2048;   // the client's receive buffer
const int SEAT_LINKS = 2;         // links through one seat that may wait for their join at once
const char* const NOT_STARTED = "The game could not be started. Please try again.";
const char* const CALLED_OFF = "The match was called off before it started.";

typedef CVorlServerMatch Rules;

}  // namespace

std::string CVorlServer::GameAddress(int port) const
{
    const std::string host = options.gameHost.empty() ? options.listenHost : options.gameHost;
    return host + ":" + std::to_string(port);
}

double CVorlServer::ThinkTime()
{
    // The distribution needs its upper bound to be no less than its lower one. With thinkMin 2 and
    // thinkMax 1 both bounds become 2, a fixed delay.
    std::uniform_real_distribution<double> d(options.thinkMin, std::max(options.thinkMin, options.thinkMax));
    return d(random);
}

std::string CVorlServer::PlayerName(int player) const
{
    const CVorlServerAccount* a = store.FindById(player);
    return a ? a->name : "?";
}

void CVorlServer::LogMatch(const Match& m, const std::string& outcome)
{
    log.Line("match %016llx game %d: %s (%d) vs %s (%d): %s", (unsigned long long)m.id, m.game,
             PlayerName(m.players[0]).c_str(), m.players[0], PlayerName(m.players[1]).c_str(), m.players[1],
             outcome.c_str());
}

CVorlServer::Match* CVorlServer::FindMatch(uint64_t id)
{
    auto it = matches.find(id);
    return it == matches.end() ? nullptr : &it->second;
}

void CVorlServer::Strike(int player)
{
    waits.Strike(player, Now(), std::uniform_real_distribution<double>(0.0, 1.0)(spreading));
}

// Goes further than Strike: besides the player's wait it marks the player and his address, which
// StruckLately looks up. An address of 0 means unknown, and the lobby link's is used if he still
// has one.
void CVorlServer::Blame(int player, uint32_t address)
{
    Strike(player);
    const double now = Now();
    blamedPlayers.Strike(player, now);
    if (!address)
        if (const CVorlServerConnection* lobby = LobbyOf(player)) address = lobby->peerAddress;
    if (address) blamedAddresses.Strike(address, now);
}

// The address counts as well as the player, so another account logged in from a blamed address is
// reported as struck too. Without a lobby link only the player's own mark is looked at.
bool CVorlServer::StruckLately(int player)
{
    const double now = Now();
    if (blamedPlayers.Struck(player, now)) return true;
    const CVorlServerConnection* lobby = LobbyOf(player);
    return lobby && blamedAddresses.Struck(lobby->peerAddress, now);
}

// The strike is made even when the player has no lobby link left to hear the notice.
void CVorlServer::TellMatchNotMade(int player)
{
    Strike(player);
    if (CVorlServerConnection* c = LobbyOf(player))
        Reply(*c, [&](std::vector<uint8_t>& out) { return VorlServerReply::ServerNotice(out, 0, NOT_STARTED, 0); });
}

bool CVorlServer::HoldBack(CVorlServerConnection& c, const CVorlServerRequest& r)
{
    // Only the last ask is kept: it is taken when the wait ends.
    return waits.Hold(c.player, HeldAsk{c.id, r}, Now());
}

void CVorlServer::TakeHeldAsks()
{
    // The due asks are moved to a local list first, because the handlers called below may hold or
    // drop asks themselves.
    std::vector<std::pair<int, HeldAsk>> due;
    waits.TakeDue(Now(), due);
    for (const auto& d : due) {
        // The ask is tied to the link it came on. A link that is gone, or that now has another
        // player logged in, must not have it carried out.
        CVorlServerConnection* c = Find(d.second.link);
        if (!c || c->player != d.first) continue;  // the player has gone since
        // Answered when it was held: taken now, as if it came now.
        if (d.second.ask.GetNumber() == VSM_FIND_OPPONENT) {
            OnFindOpponent(*c, d.second.ask, true);
        } else {
            OnChallenge(*c, d.second.ask);
        }
    }
}

void CVorlServer::DropHeldAsk(int player, int number)
{
    // A number of 0 drops the held ask whatever its kind, as CreateMatch does once the player has
    // a match.
    waits.Drop(player, [number](const HeldAsk& a) { return !number || a.ask.GetNumber() == number; });
}

// Works in stages: checks that leave nothing to undo, then ports that are closed again on failure,
// and only then the entries others can see. Returns 0 when no match is made; later is then set to
// true only if the seats would fit once newer reservations may give way.
uint64_t CVorlServer::CreateMatch(int player1, int player2, int game, bool mayWait, bool* later)
{
    if (later) *later = false;
    if (IsBusy(player1) || IsBusy(player2) || player1 == player2) return 0;
    uint64_t id;
    // An id of 0 ends the loop as a failure to draw one. It can't serve as an id, since 0 in a
    // connection's match or seatMatch means none.
    do {
        id = VorlServerText::RandomId();
    } while (id && matches.count(id));
    if (!id) return 0;
    Rules::Timing timing;
    timing.joinTime = options.matchJoinTime;
    timing.seatTime = options.seatJoinTime;
    timing.seatWindow = options.seatWindow;
    timing.moveTime = options.moveTime;
    // Only the second player is tested, so a caller must pass the computer as player2. The test of
    // computerId keeps a player2 of 0 from passing for the computer when there is none.
    const bool computer = computerId && player2 == computerId;
    Match m(Rules(PlayerName(player1), PlayerName(player2), computer, timing, Now()));
    m.id = id;
    m.game = game;
    m.players[0] = player1;
    m.players[1] = player2;
    // Each seat has its slot before a port opens: otherwise the match is not made.
    const std::vector<uint32_t> addresses = SeatAddresses(m);
    // The list has entries for human seats only, so it needs its own index beside the slot.
    // Against the computer it holds one address, that of slot 0.
    for (int i = 0, seat = 0; i < 2; ++i)
        if (!m.rules.IsComputer(i)) m.address[i] = addresses[(size_t)seat++];
    const Fit fit = FindSeatSlots(addresses, mayWait);
    if (fit != FITS) {
        if (later) *later = fit == FITS_LATER;
        return 0;
    }
    for (int i = 0; i < 2; ++i) {
        std::string error;
        // Port 0 lets the system choose a free port, which Listen hands back in seatPort. A
        // computer's seat needs no listener and is passed over.
        if (m.rules.IsComputer(i) || (m.seatListener[i] = Listen(0, m.seatPort[i], error)) >= 0) continue;
        log.Line("no match for players %d and %d: no seat port (%s)", player1, player2, error.c_str());
        // If the second seat gets no port, the first one's listener has to be closed here: the
        // match is not in the table yet, so CloseSeats will never see it.
        for (int k = 0; k < i; ++k)
            if (m.seatListener[k] >= 0) close(m.seatListener[k]);
        return 0;
    }
    Match& made = matches.emplace(id, m).first->second;
    // The slots are freed before the reservations below claim them. Making room may call off other
    // unstarted matches, which leaves this entry alone.
    FreeSeatSlots(addresses);
    for (int i = 0, seat = 0; i < 2; ++i) {
        if (made.rules.IsComputer(i)) continue;
        // Under the player's address, until his seat is joined.
        room.Reserve(nextConnection++, addresses[(size_t)seat++], false, id, i);
    }
    // Each seat has its chance first: only then may its reservation give way.
    After(options.seatJoinTime, [this, id]() { LetSeatsGiveWay(id); });
    for (int i = 0; i < 2; ++i) {
        const int listener = made.seatListener[i];
        if (listener < 0) continue;
        seats[listener] = {id, i};
        Watch(listener, [this, listener]() { AcceptSeat(listener); });
    }
    for (int i = 0; i < 2; ++i) {
        const int p = made.players[i];
        if (made.rules.IsComputer(i)) continue;
        // Marks the player as taken before his search, held ask and challenges are dropped, so
        // that nothing done while dropping them finds him free. The computer gets no entry and so
        // isn't tied to one match.
        matchOf[p] = id;
        searches.Remove(p);
        DropHeldAsk(p, 0);
        DropChallengesOf(p, ANSWER_BUSY);
    }
    const std::vector<CVorlServerPlayer> players = {Describe(player1, 0), Describe(player2, 0)};
    for (int i = 0; i < 2; ++i) {
        if (made.rules.IsComputer(i)) continue;
        // Each player is told only his own seat's port.
        const std::string address = GameAddress(made.seatPort[i]);
        if (CVorlServerConnection* c = LobbyOf(made.players[i]))
            Reply(*c, [&](std::vector<uint8_t>& out) { return VorlServerReply::GameServer(out, id, players, 0, address); });
    }
    // Without this a match that no one joins would never reach its first deadline, as nothing else
    // would call the rules.
    ArmMatchTimer(made);
    return id;
}

std::vector<uint32_t> CVorlServer::SeatAddresses(const Match& m)
{
    // The player's game link comes from his lobby link's address.
    std::vector<uint32_t> addresses;
    for (int i = 0; i < 2; ++i) {
        if (m.rules.IsComputer(i)) continue;
        const CVorlServerConnection* lobby = LobbyOf(m.players[i]);
        // An address of 0 stands for a player with no lobby link. The entry is still added so that
        // the list stays in step with the human seats.
        addresses.push_back(lobby ? lobby->peerAddress : 0);
    }
    return addresses;
}

CVorlServer::Fit CVorlServer::FindSeatSlots(const std::vector<uint32_t>& addresses, bool mayWait)
{
    // A failed try ends with the seat that got no slot.
    std::vector<int> givers, later;
    // The first try counts only slots that are free or may give way now. The second also counts
    // reservations still within their chance, and its givers are thrown away: it answers only
    // whether waiting could help. A refusal is logged only when both fail or waiting is not
    // allowed.
    if (room.SeatGivers(addresses, options.maxConnections, givers)) return FITS;
    if (mayWait && room.SeatGivers(addresses, options.maxConnections, later, true)) return FITS_LATER;
    LogRefusal(REFUSE_MATCH_SLOTS, addresses[givers.size() - 1],
               "match: no slot for a seat, " + std::to_string(LiveLinks()) + " connections open, " +
                   std::to_string(room.GetReserved()) + " reserved for seats");
    return NO_FIT;
}

void CVorlServer::FreeSeatSlots(const std::vector<uint32_t>& addresses)
{
    // One giver at a time, the seats looked at again after each: a match
    // called off frees both its seats' slots.
    std::vector<int> givers;
    while (room.SeatGivers(addresses, options.maxConnections, givers)) {
        // A giver of 0 means that seat already has a slot without closing anything. With givers 0
        // and 41, 41 gives way and the seats are looked at again; with 0 and 0 the work is done.
        const auto giver = std::find_if(givers.begin(), givers.end(), [](int g) { return g != 0; });
        if (giver == givers.end()) return;
        // The count must fall with each giver, or the loop could pick the same one for ever.
        const int used = room.GetUsed();
        GiveWay(*giver, "slot given to a seat of a player from an address holding fewer");
        if (room.GetUsed() >= used) break;  // cannot happen: a giver frees its slot
        givers.clear();
    }
    log.Line("match: its seats' slots could not all be freed, %d connections open, %d reserved for seats",
             LiveLinks(), room.GetReserved());
}

void CVorlServer::LetSeatsGiveWay(uint64_t id)
{
    // By now a seat may have been joined or its match may have ended. Its reservation id is then 0
    // and there is nothing to mark.
    for (int slot = 0; slot < 2; ++slot)
        if (const int reservation = room.ReservationOf(id, slot)) room.SetClosable(reservation, true);
    // A match deferred for want of slots may fit now.
    RetryDeferred();
}

void CVorlServer::ReleaseSeat(Match& m, int slot)
{
    const int reservation = room.ReservationOf(m.id, slot);
    if (!reservation) return;
    // The link has to be read before Unreserve, since the reservation that names it is gone
    // afterwards. UpdateRoom then has the link counted anew without it.
    const int link = room.LinkOn(reservation);
    room.Unreserve(reservation);
    if (CVorlServerConnection* c = Find(link)) UpdateRoom(*c);
}

bool CVorlServer::ReservationFree(const Match& m, int slot)
{
    const int reservation = room.ReservationOf(m.id, slot);
    return reservation && !room.LinkOn(reservation);
}

void CVorlServer::CallOffForSlot(uint64_t id)
{
    Match* m = FindMatch(id);
    if (!m) return;
    // Set before RunMatch, because FinishMatch runs inside it and picks the players' notice by
    // this flag.
    m->gaveWay = true;
    m->rules.CallOff("a seat's slot given to an address holding fewer");
    RunMatch(id);
}

void CVorlServer::AcceptSeat(int listener)
{
    auto s = seats.find(listener);
    if (s == seats.end()) return;
    const Seat seat = s->second;
    Match* m = FindMatch(seat.match);
    if (!m) return;
    // Only the seat's player's address may bring a link, and no more than
    // SEAT_LINKS of them wait for their join at once; anything else is closed
    // at once, and the port listens on. A link uses the seat's reserved slot
    // while no other has it; another takes a free slot only.
    const CVorlServerConnection* lobby = LobbyOf(m->players[seat.slot]);
    const uint32_t from = lobby ? lobby->peerAddress : 0;
    // Accept asks the first function whether an address may come in, and how, and runs the second
    // on the link it lets in. The link must be in seatLinks by the end of the second, or the next
    // one would not be counted against the limit.
    Accept(
        listener, VSL_GAME,
        [&](uint32_t address) {
            if (!lobby || address != from) {
                LogRefusal(REFUSE_SEAT, address, "seat: a link from another address than its player's");
                return ADMIT_REFUSED;
            }
            int waiting = 0;
            for (int link : m->seatLinks) {
                const CVorlServerConnection* c = Find(link);
                if (c && c->seatMatch == m->id && c->seatSlot == seat.slot) ++waiting;
            }
            if (waiting >= SEAT_LINKS) {
                LogRefusal(REFUSE_SEAT_LINKS, address,
                           "seat: " + std::to_string(waiting) + " links through it have not joined");
                return ADMIT_REFUSED;
            }
            return ReservationFree(*m, seat.slot) ? ADMIT_RESERVED : ADMIT_FREE_SLOT;
        },
        [&](CVorlServerConnection& c) {
            c.seatMatch = m->id;
            c.seatSlot = seat.slot;
            m->seatLinks.push_back(c.id);
            m->rules.SeatOpened(seat.slot);
            // Asked again because only one link can sit on the reservation. A second link waiting
            // at the same seat finds it taken and keeps the free slot it came in on.
            if (ReservationFree(*m, seat.slot)) room.TakeReserved(c.id, room.ReservationOf(m->id, seat.slot));
        });
    // One check serves all waiting links of the match. A seatCheckAt below 0 means none is
    // pending; if one is, it will find the newer links and set the next check itself.
    if (!m->seatLinks.empty() && m->seatCheckAt < 0) {
        m->seatCheckAt = Now() + options.seatJoinTime;
        const uint64_t id = m->id;
        After(options.seatJoinTime, [this, id]() { CheckSeatLinks(id); });
    }
}

// Closes the links whose time to join is up and sets the next check for the earliest of the rest.
// With a seatJoinTime of 10 and links opened at 100 and 104, the check at 110 closes the first and
// the next one comes at 114.
void CVorlServer::CheckSeatLinks(uint64_t id)
{
    Match* m = FindMatch(id);
    if (!m) return;
    m->seatCheckAt = -1;
    const double now = Now();
    double next = -1;
    for (int link : m->seatLinks) {
        CVorlServerConnection* c = Find(link);
        if (!c || c->seatMatch != id) continue;
        const double due = c->opened + options.seatJoinTime;
        if (now >= due) {
            Kill(*c, "no join in time");
        } else if (next < 0 || due < next) {
            next = due;
        }
    }
    if (next >= 0) {
        m->seatCheckAt = next;
        After(next - now, [this, id]() { CheckSeatLinks(id); });
    }
}

void CVorlServer::DropSeatLink(Match& m, CVorlServerConnection& c)
{
    // Clearing seatMatch is what makes the link stop counting as waiting: the limit, the join
    // check and CloseSeats all compare it with the match's id.
    c.seatMatch = 0;
    m.seatLinks.erase(std::remove(m.seatLinks.begin(), m.seatLinks.end(), c.id), m.seatLinks.end());
}

// Can be called more than once for a match, as happens when it ends: released reservations are
// skipped, closed listeners are -1 and the link list is empty.
void CVorlServer::CloseSeats(Match& m, const char* why)
{
    for (int i = 0; i < 2; ++i) {
        ReleaseSeat(m, i);
        if (m.seatListener[i] < 0) continue;
        // The entry and the watch go before the descriptor is closed. The system may give the same
        // number to the next socket, which would otherwise be taken for this seat.
        seats.erase(m.seatListener[i]);
        Unwatch(m.seatListener[i]);
        close(m.seatListener[i]);
        m.seatListener[i] = -1;
    }
    // Links through the seats that have not joined go with them.
    const std::vector<int> links = m.seatLinks;
    // Walks a copy, since DropSeatLink erases from the match's own list.
    for (int link : links) {
        CVorlServerConnection* c = Find(link);
        if (!c || c->seatMatch != m.id) continue;
        DropSeatLink(m, *c);
        Kill(*c, why);
    }
    m.seatLinks.clear();
}

void CVorlServer::HandleGame(CVorlServerConnection& c, const CVorlServerRequest& r)
{
    switch (r.GetNumber()) {
    case VSM_JOIN_GAME: OnJoinGame(c, r); return;
    case VSM_GAME_DATA: OnGameData(c, r); return;
    case VSM_GAME_RESULT: OnGameResult(c, r); return;
    case VSM_LEAVE_GAME:
        // A leave naming another match is ignored. LeaveMatch clears c.match, so the comparison
        // has to come first; a nonzero second field leaves the link open.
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
    if (c.match) {
        ++c.badMessages;  // joined already
        return;
    }
    const uint64_t id = r.Int64(1);
    const int player = r.Int(4);
    // The slot comes from the port the link used, not from its message, so the player id sent can
    // only confirm the seat. It is -1 for a link from no seat, and is used as an index only once a
    // match was found.
    const int slot = c.seatSlot;
    Match* m = c.seatMatch ? FindMatch(c.seatMatch) : nullptr;
    const char* refused = nullptr;
    if (!m) {
        refused = "join refused: not on a seat's port";
    } else if (id != m->id) {
        refused = "join refused: another match than the seat's";
    } else if (player != m->players[slot]) {
        refused = "join refused: another player's seat";
    } else {
        // The player must be logged in, from the address his lobby link comes from.
        CVorlServerConnection* lobby = LobbyOf(player);
        auto assigned = matchOf.find(player);
        if (!lobby || lobby->peerAddress != c.peerAddress || assigned == matchOf.end() || assigned->second != id)
            refused = "join refused";
    }
    if (refused) {
        // The link goes; its seat listens on.
        Kill(c, refused);
        return;
    }
    // Must come before the join takes effect: if this was the last seat, RunMatch starts the
    // match, and CloseSeats would kill this link as one still waiting.
    DropSeatLink(*m, c);
    const Rules::JoinResult joined = m->rules.Join(slot, Now());
    if (joined == Rules::JOINED) {
        c.match = id;
        c.slot = slot;
        c.player = c.lastPlayer = player;
        // Set before RunMatch, which finds the player's link through it to send the start message.
        m->connection[slot] = c.id;
        // The seat is the player's: its reservation ends, and his link keeps its slot.
        ReleaseSeat(*m, slot);
        // ReleaseSeat updates only the link that sat on the reservation. This one may have come in
        // on a free slot, so it is updated here as well.
        UpdateRoom(c);
    } else if (joined == Rules::CONTESTED) {
        // Two links claimed the seat: this one is told as well as the first.
        const int other = m->players[1 - slot];
        // Both came from the seat's player's address: his doing (or his
        // address's) when his opponent is elsewhere; either's when not.
        const CVorlServerConnection* otherLobby = LobbyOf(other);
        if (m->rules.IsComputer(1 - slot) || (otherLobby && otherLobby->peerAddress != c.peerAddress))
            m->contested = slot;
        Reply(c, [&](std::vector<uint8_t>& out) { return VorlServerReply::PlayerLeft(out, id, other); });
        CloseAfterFlush(c, "a second link joined as the seat's player");
    } else {
        Kill(c, "join refused: the match has started");
    }
    RunMatch(id);
}

void CVorlServer::OnGameData(CVorlServerConnection& c, const CVorlServerRequest& r)
{
    Match* m = FindMatch(c.match);
    // The slot is checked because it is used to index the match's arrays; it is -1 until the link
    // has joined.
    if (!m || c.slot < 0) return;
    int size = 0;
    const uint8_t* data = r.Octets(0, size);
    if (size > MAX_GAME_DATA) ++c.badMessages;
    // A move packet as the game reads it: 1, then the move.
    const int move = size >= 2 && size <= MAX_GAME_DATA && data[0] == 1 ? data[1] : -1;
    const uint64_t id = m->id;
    // Every message goes to the rules, a malformed one as move -1, so that it still counts towards
    // flooding. The bytes are not passed on: RunMatch builds the opponent's packet afresh from the
    // move.
    if (m->rules.GameData(c.slot, move, Now()) == Rules::FLOODED) Kill(c, "flooding game data");
    RunMatch(id);
}

void CVorlServer::OnGameResult(CVorlServerConnection& c, const CVorlServerRequest& r)
{
    Match* m = FindMatch(c.match);
    if (!m || c.slot < 0 || r.Int64(0) != c.match) return;
    const std::vector<int>& ids = r.List(3);
    const std::vector<int>& places = r.List(4);
    // Turns the report's order into slot order, 0 meaning not named. For players 50 and 70, ids
    // 70, 50 with places 1, 2 give slot 0 place 2 and slot 1 place 1.
    int bySlot[2] = {0, 0};
    if (ids.size() != 2 || places.size() != 2) return;
    for (int k = 0; k < 2; ++k) {
        if (places[k] < 1 || places[k] > 2) return;
        for (int i = 0; i < 2; ++i)
            if (ids[k] == m->players[i]) bySlot[i] = places[k];
    }
    // Drops a report that names a stranger or the same player twice, since either leaves a slot at
    // 0.
    if (!bySlot[0] || !bySlot[1]) return;
    // Reports are only checked against the server's own result.
    const Rules::ReportResult checked = m->rules.Report(c.slot, bySlot[0], bySlot[1]);
    const std::string who = PlayerName(m->players[c.slot]);
    if (checked == Rules::DIFFERS) {
        log.Line("match %016llx: %s (%d) reported places %d and %d, not the result's %d and %d", (unsigned long long)m->id,
                 who.c_str(), m->players[c.slot], bySlot[0], bySlot[1], m->rules.GetPlace(0), m->rules.GetPlace(1));
    } else if (checked == Rules::EARLY && !m->earlyReport[c.slot]) {
        m->earlyReport[c.slot] = true;
        log.Line("match %016llx: %s (%d) reported places %d and %d before the end; not counted", (unsigned long long)m->id,
                 who.c_str(), m->players[c.slot], bySlot[0], bySlot[1]);
    }
}

void CVorlServer::LeaveMatch(CVorlServerConnection& c)
{
    if (!c.match) {
        // A seat's link that never joined: the seat listens on.
        if (Match* m = c.seatMatch ? FindMatch(c.seatMatch) : nullptr) DropSeatLink(*m, c);
        c.seatMatch = 0;
        return;
    }
    const uint64_t id = c.match;
    const int slot = c.slot;
    // The link lets go of the match before the rules hear of it, so a second call for the same
    // link goes no further than the branch above.
    c.match = 0;
    c.slot = -1;
    Match* m = FindMatch(id);
    if (!m || slot < 0 || m->connection[slot] != c.id) return;
    m->connection[slot] = 0;
    // A link the server closed gives its own close reason, which can end up in the match's log
    // line; one that left by itself gets the plain text.
    m->rules.Leave(slot, c.dead ? c.closeReason : std::string("left the game"), Now());
    RunMatch(id);
}

void CVorlServer::AbandonUnstarted(int player)
{
    auto it = matchOf.find(player);
    Match* m = it == matchOf.end() ? nullptr : FindMatch(it->second);
    // Once the match has started, losing the lobby link changes nothing here. Before that, a
    // player who has not joined is taken to have left his seat.
    if (!m || m->rules.GetState() != Rules::SEATING) return;
    const int slot = m->players[0] == player ? 0 : 1;
    if (m->rules.IsJoined(slot)) return;  // his game link decides
    const uint64_t id = m->id;
    m->rules.Leave(slot, "went offline", Now());
    RunMatch(id);
}

// Has to follow every call that changes the rules, since they only queue actions. It may erase the
// match, so callers copy the id beforehand and let go of their pointer.
void CVorlServer::RunMatch(uint64_t id)
{
    Match* m = FindMatch(id);
    if (!m) return;
    // Handling an action can queue further ones, so the queue is taken again until it comes back
    // empty.
    for (std::vector<Rules::Action> actions; !(actions = m->rules.TakeActions()).empty();) {
        for (const Rules::Action& a : actions) {
            // A link that has left gives null here, and the actions that need one are then
            // skipped.
            CVorlServerConnection* c = a.slot >= 0 ? Find(m->connection[a.slot]) : nullptr;
            switch (a.kind) {
            case Rules::START: StartMatch(*m); break;
            case Rules::MOVE:
                if (c) {
                    // The same two-byte form that OnGameData reads: 1, then the move.
                    const uint8_t packet[2] = {1, (uint8_t)a.value};
                    Reply(*c, [&](std::vector<uint8_t>& out) { return VorlServerReply::GameData(out, packet, 2); });
                }
                break;
            case Rules::ROUND:
                if (m->rules.IsComputer(1)) {
                    // The first round after the player's "Get Ready!", the others after the showdown too.
                    m->computerHurried = false;
                    ScheduleComputerMove(*m, a.value == 1 ? 1.5 + ThinkTime()
                                                          : ThinkTime() + (options.thinkMax >= 1.0 ? 2.0 : 0.0));
                }
                break;
            case Rules::TELL_LEFT:
                if (c) {
                    const int who = m->players[a.value];
                    Reply(*c, [&](std::vector<uint8_t>& out) { return VorlServerReply::PlayerLeft(out, id, who); });
                }
                break;
            case Rules::DROP:
                // Closed when reaped: the match lives on until this turn ends.
                if (c) CloseAfterFlush(*c, "time to choose passed");
                break;
            case Rules::FINISHED: FinishMatch(*m); break;
            }
        }
    }
    if (m->rules.HumanWaitsForComputer() && !m->computerHurried) {
        // The player waits for the computer: a shorter thought.
        m->computerHurried = true;
        // Two separate draws, the smaller winning. Draws of 3.0 and 3.0 give min(3.0, 1.5) = 1.5
        // seconds; 0.6 and 0.6 give min(0.6, 0.7) = 0.6, so a thought that is short already is not
        // lengthened.
        ScheduleComputerMove(*m, std::min(ThinkTime(), 0.5 + ThinkTime() / 3));
    }
    ArmMatchTimer(*m);
    // Erasing waits until here because the loop and the timers above still use m. Timers left over
    // find no match under the id and do nothing.
    if (m->rules.IsOver()) {
        CloseSeats(*m, "match ended");
        matches.erase(id);
    }
}

void CVorlServer::StartMatch(Match& m)
{
    CloseSeats(m, "the match started");
    // Started: the players' next refusals are first ones again.
    for (int player : m.players) {
        waits.Clear(player);
        blamedPlayers.Clear(player);
    }
    const std::vector<CVorlServerPlayer> players = {Describe(m.players[0], 0), Describe(m.players[1], 0)};
    for (int i = 0; i < 2; ++i) {
        // The port number is still kept after CloseSeats has closed its listener. The computer has
        // no link, so the address made for its slot is sent to no one.
        const std::string address = GameAddress(m.seatPort[i]);
        if (CVorlServerConnection* c = Find(m.connection[i]))
            Reply(*c, [&](std::vector<uint8_t>& out) { return VorlServerReply::GameServer(out, m.id, players, 1, address); });
    }
}

void CVorlServer::FinishMatch(Match& m)
{
    const Rules& rules = m.rules;
    // A negative start time means that play never began, which decides below who is blamed and who
    // gets a notice.
    const bool started = rules.GetStartedAt() >= 0;
    const double played = started ? Now() - rules.GetStartedAt() : 0;
    char text[96];
    std::string outcome;
    if (rules.GetEnd() == Rules::ABANDONED) {
        outcome = "abandoned: " + rules.GetWhy() + ", counted for neither";
        if (started) {
            snprintf(text, sizeof text, " after %.1f s of play", played);
            outcome += text;
        }
    } else {
        // Stored before the log line is written, so that the line can tell whether the result was
        // kept.
        const int ok = store.RecordMatch(m.id, m.game, m.players[0], m.players[1], rules.GetPlace(0), rules.GetPlace(1));
        snprintf(text, sizeof text, "places %d and %d (", rules.GetPlace(0), rules.GetPlace(1));
        outcome = text + rules.GetWhy();
        snprintf(text, sizeof text, "), %s after %.1f s of play", ok ? "recorded" : "NOT RECORDED: the store failed", played);
        outcome += text;
    }
    LogMatch(m, outcome);
    for (int i = 0; i < 2; ++i) {
        auto busy = matchOf.find(m.players[i]);
        // Only an entry for this very match is removed, so a player assigned to another one stays
        // assigned.
        if (busy != matchOf.end() && busy->second == m.id) matchOf.erase(busy);
    }
    CloseSeats(m, "match ended");
    // After a played-out match the links stay open and the players can leave on their own; the
    // rest deals with abandoned ones.
    if (rules.GetEnd() != Rules::ABANDONED) return;
    for (int i = 0; i < 2; ++i) {
        // Only the one whose doing ended it before its start waits before his next ask is taken.
        if (!rules.IsComputer(i) && !started && (rules.IsToBlame(i) || m.contested == i))
            Blame(m.players[i], m.address[i]);
        if (CVorlServerConnection* c = Find(m.connection[i])) {
            CloseAfterFlush(*c, "match abandoned");
            continue;
        }
        if (rules.IsComputer(i) || started) continue;
        // A player without a game link hears it in the lobby (called off for a
        // slot: as for a match not made).
        if (CVorlServerConnection* lobby = LobbyOf(m.players[i]))
            Reply(*lobby, [&](std::vector<uint8_t>& out) {
                return VorlServerReply::ServerNotice(out, 0, m.gaveWay ? NOT_STARTED : CALLED_OFF, m.gaveWay ? 0 : 1);
            });
    }
}

void CVorlServer::ArmMatchTimer(Match& m)
{
    const double at = m.rules.NextDeadline();
    // A timer due earlier is left to fire: OnMatchTimer ticks the rules and RunMatch arms the
    // next. If the deadline moves from 10 to 15, the timer at 10 stays and 15 is armed then; if it
    // moves from 15 to 12, a second timer is armed at once.
    if (at < 0 || (m.timerAt >= 0 && m.timerAt <= at)) return;
    m.timerAt = at;
    const uint64_t id = m.id;
    After(std::max(0.0, at - Now()), [this, id, at]() { OnMatchTimer(id, at); });
}

void CVorlServer::OnMatchTimer(uint64_t id, double at)
{
    Match* m = FindMatch(id);
    if (!m) return;
    // Cleared before RunMatch, or ArmMatchTimer would take this spent timer for a pending one. A
    // timer that an earlier one replaced does not match and leaves the newer time alone.
    if (m->timerAt == at) m->timerAt = -1;
    m->rules.Tick(Now());
    RunMatch(id);
}

void CVorlServer::ScheduleComputerMove(Match& m, double delay)
{
    const double at = Now() + delay;
    // Within a round only a sooner time replaces the one set; a new round always does. With a move
    // due at 12.0, a hurried 9.5 takes over, and the timer for 12.0 finds another time in
    // computerAt and does nothing.
    if (m.computerAt >= 0 && m.computerAt <= at && m.computerRound == m.rules.GetRounds()) return;
    m.computerAt = at;
    m.computerRound = m.rules.GetRounds();
    const uint64_t id = m.id;
    After(delay, [this, id, at]() { OnComputerMove(id, at); });
}

void CVorlServer::OnComputerMove(uint64_t id, double at)
{
    Match* m = FindMatch(id);
    if (!m || m->computerAt != at) return;  // superseded
    m->computerAt = -1;
    if (!m->rules.AwaitsComputer()) return;
    m->rules.ComputerMove(DrawComputerMove(), Now());
    RunMatch(id);
}

int CVorlServer::DrawComputerMove()
{
    std::uniform_int_distribution<int> d(1, 3);
    // A nonzero seed draws from a generator kept for these moves alone, so other random draws
    // don't shift their sequence.
    if (options.computerSeed) return d(seededMoves);
    // A byte below 255 is uniform over three moves.
    uint8_t b = 255;
    while (b == 255)
        if (!VorlServerText::RandomBytes(&b, 1)) return d(random);  // no kernel source: the generator it seeded
    // The 255 values from 0 to 254 fall into three groups of 85. A byte of 254 leaves 2 and gives
    // move 3; allowing 255 would give move 1 one value more.
    return 1 + b % 3;
}
