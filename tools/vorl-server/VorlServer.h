#ifndef VORL_SERVER_H
#define VORL_SERVER_H

#include <stdint.h>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "VorlServerChallenges.h"
#include "VorlServerConnection.h"
#include "VorlServerDeferred.h"
#include "VorlServerHasher.h"
#include "VorlServerLog.h"
#include "VorlServerMatch.h"
#include "VorlServerMinuteCounts.h"
#include "VorlServerNotices.h"
#include "VorlServerReply.h"
#include "VorlServerRequest.h"
#include "VorlServerOptions.h"
#include "VorlServerPace.h"
#include "VorlServerRoom.h"
#include "VorlServerSearches.h"
#include "VorlServerStore.h"
#include "VorlServerTurns.h"
#include "VorlServerWaits.h"

class CVorlServerScript;

/*
===============================================================================

    The local platform server: a lobby port and a game port, served by one
    thread on epoll, which looks only at links with events (Watch adds the
    match code's own listeners, the seat ports). Password checks and new
    verifiers are hashed off that thread (CVorlServerHasher): the link
    reads nothing more until its answer goes out through the loop.

    Every connection has bounded buffers: a message larger than its link
    allows, a stream that cannot be framed, or a message not completed
    within the message time-out ends the connection; a connection that
    sends faster than its message budget (a costly player query counts as
    more than one message, and so do a challenge, a buddy request and their
    answers, which may tell another player) is read no further until the
    budget refills; one that does not read what it is sent is dropped once
    the link buffer of bytes waits for it. What other players' asks tell a
    link (a challenge, a buddy request, their withdrawals) is sent only
    while less than a few KiB sent to it is unread, and waits otherwise
    (CVorlServerNotices, a withdrawal taking back its challenge that still
    waits), so that others' asks never get a link dropped nor hold back
    its own replies by more than that. Each source address has a limit of
    open links, of registrations and of password checks per minute; each
    kind of refusal is logged once per address and minute. Every record kept of source
    addresses (the turns' events, the minutes' counts, the refusals) holds
    at most options.maxRemembered of them, the least recent going first, and
    is pruned from its oldest end: no step walks all the addresses.

    Bounds of the whole server, so that a crowd of addresses slows only
    itself: hashes a minute, taken in turn from each address out of a
    bounded queue, addresses whose checks keep failing last; registrations
    a minute, spread over the minute and taken in turn from each address
    that waits, the one that asked least first (a registration not taken
    within the registration wait is refused); an address's asks and failures weigh
    for minutes (CVorlServerTurns), so that one asking once a minute stays
    behind a new one; connection slots (CVorlServerRoom:
    every link, a seat's too, counts against its address's share, which
    shrinks with the free slots past half full; a full server frees, for
    a newcomer from an address holding fewer, a slot of the address
    holding most, its links and its seats' reservations together: its
    oldest link that has neither logged in nor joined a seat, else its
    oldest reservation of a seat not joined within the seat join time,
    whose match is called off; logged-in lobby links and joined game links
    keep their slots); bytes
    of unfinished messages and of unsent data (over either bound the
    largest holders are closed). After a burst the memory goes back to the
    system. The link that gives way is found in a few steps however many
    links and addresses there are (the room keeps those that may give way
    apart); searches and challenges are indexed alike.

    Lobby: hello, salt, login, e-mail check and registration, logout, player
    queries, history, quick matches, challenges, buddies and rivals, pings,
    notices and adverts. An accepted challenge is answered with its start
    only once its match is made.

    Game server: the authority on every match it made (CVorlServerMatch
    holds the rules; this class the ports and links). A match reserves a
    slot for each player's seat when it is made (on a full server the slot
    a newcomer's link would take, his own lobby link not counting against
    him, freed one giver at a time until the seats fit), and is not made
    when a seat gets none; one that would fit once the seats' reservations
    within their chance had it waits (CVorlServerDeferred), tried again as
    they have it and refused only once its own seat join time has passed.
    The reservation counts under his address until the seat is joined or
    the match ends, and may give way only once the seat join time has
    passed since the match was made. A player whose
    match was not made, or ended before its start by his own doing (he
    left or went away, or did not join in time, CVorlServerMatch::
    IsToBlame; or his seat was claimed twice from his address while his
    opponent's is another), has his next search or challenge taken only
    after a wait that doubles while it repeats, stretched at random by up
    to a quarter (CVorlServerWaits); the ask
    is answered at once as any is, only its taking waits. While he, or
    his lobby address, was struck lately for his own doing (not for a match
    refused for want of a slot) his searches are paired only with searches
    of such players or the computer. Each player's
    seat is a port of its own,
    named only in his MsgGameServer: links from another address than his
    lobby link's are closed at once, and so are links beyond two that have
    not joined; the first of them uses the seat's reserved slot (and
    gives it back when it closes without joining), a second one takes a
    free slot only, so a seat link never closes another address's link. A
    link that does not join as him within the seat join time is closed
    (and a match one player joined ends then when no link came to the
    other's seat since it was made), and the port listens on for the seat
    window after the last join; a
    second link that joins as a seat's player then abandons the match. The
    shared game port takes no join. The server reads the move packets,
    holds a side's move until the other side's move of the round, passes
    both on, and plays the round; its own count is the result. A player
    who leaves or loses his link before the end, sends more game data in a
    round than the game needs, or lets his time to choose pass while the
    other side has moved, loses (his link is closed, the other side is told
    he left); players' reports are only checked against the result. The
    computer opponent is a player without a connection whose moves are held
    like anyone's; it has no time to choose: its move is waited for.

    Closing a link (Kill) only marks it: it leaves its match or the lobby
    and its descriptor closes in Reap, at the end of the loop's turn. So a
    match that RunMatch works on stays in place while its actions close
    links, and code that finds a link gone through Find never meets a
    freed one.

===============================================================================
*/

class CVorlServer {
public:
    explicit CVorlServer(const CVorlServerOptions& options);
    ~CVorlServer();
    CVorlServer(const CVorlServer&) = delete;
    CVorlServer& operator=(const CVorlServer&) = delete;

    // Opens the store and the two ports; 1, or 0 with the reason in error.
    int Start(std::string& error);
    // Serves until Stop (or a signal through the stop descriptor); 0, or 1
    // when the loop fails.
    int Run();
    void Stop() { stopping = true; }
    // A descriptor whose readability stops the loop (a signal pipe), or -1.
    void SetStopDescriptor(int fd) { stopFd = fd; }
    int GetLobbyPort() const { return lobbyPort; }
    int GetGamePort() const { return gamePort; }

private:
    friend class CVorlServerScript;

    // --- loop and links (VorlServer.cpp) ---
    int Listen(int port, int& boundPort, std::string& error);
    // epoll_ctl of the loop (EPOLL_CTL_ADD, EPOLL_CTL_MOD) with the tag as the event's data.
    bool LoopControl(int op, int fd, uint64_t tag, unsigned events);
    bool LoopAdd(int fd, uint64_t tag, unsigned events);
    // Calls onReadable on the loop each time the descriptor (a listener the
    // match code opened, such as a seat port) is readable, until Unwatch.
    // Call Unwatch before closing it.
    void Watch(int fd, std::function<void()> onReadable);
    void Unwatch(int fd);
    // A listener's own verdict on a new link's address (Admit): refused, a
    // link like any other, one that takes a free slot only, or one that
    // takes its seat's reserved slot.
    enum Admission { ADMIT_REFUSED, ADMIT_LINK, ADMIT_FREE_SLOT, ADMIT_RESERVED };
    // Takes the links waiting on a listener (a seat port's links are game
    // links) as far as slots allow them; with check, only those it admits;
    // accepted sees each link taken before the next is.
    void Accept(int listener, int link, const std::function<Admission(uint32_t)>& check = nullptr,
                const std::function<void(CVorlServerConnection&)>& accepted = nullptr);
    // Whether a new link from the address gets a slot; on a full server a
    // link like any other may take the slot of a link that has neither
    // logged in nor joined, or of a seat not joined (GiveWay).
    bool Admit(uint32_t address, Admission admission);
    // Frees the slot of a giver of the room's (CVorlServerRoom::Giver): a
    // link is closed for why, a reservation's match is called off.
    void GiveWay(int giver, const char* why);
    // Tells the room whether the link may give way: neither logged in nor
    // joined, nor closing. Call after each change of those.
    void UpdateRoom(CVorlServerConnection& c);
    // Links one address may hold now: the full share until the server is
    // half full, then shrinking with the free slots.
    int ShareNow() const;
    int LiveLinks() const { return (int)(connections.size() - dying.size()); }
    // Sets the events the loop waits for on the link to what it needs now.
    void Rewatch(CVorlServerConnection& c);
    void ReadFrom(CVorlServerConnection& c, bool hangup);
    void Frame(CVorlServerConnection& c);
    void Flush(CVorlServerConnection& c);
    void Dispatch(CVorlServerConnection& c, const uint8_t* bytes, int size);
    // Marks the link closed: nothing more is read from or sent to it, and
    // Find no longer finds it, but it leaves its match or the lobby and is
    // freed only in Reap (see the class comment).
    void Kill(CVorlServerConnection& c, const char* reason);
    // Reads no more; kills the link once what it was sent has gone out.
    void CloseAfterFlush(CVorlServerConnection& c, const char* reason);
    // Closes the links killed in this turn of the loop: each leaves its
    // match (RunMatch runs then) or the lobby, which may kill more.
    void Reap();
    // Counts the link's unframed input and unsent bytes into the totals (and
    // their largest holders) after they changed.
    void CountBuffers(CVorlServerConnection& c);
    // Closes the largest holders while the totals are over their bounds.
    void EnforceBufferBounds();
    // Hands the memory of a burst back once the buffers have emptied.
    void TrimAfterBurst(double now);
    // Runs the slow work of a request off the loop (fairly by the link's
    // address): the link reads nothing more until it is done; finished runs
    // on the loop afterwards with the link, or null when the link has gone
    // meanwhile. False (nothing queued) when the queue refuses it.
    bool OffLoop(CVorlServerConnection& c, CVorlServerHasher::Work work,
                 std::function<void(CVorlServerConnection* c, int outcome)> finished);
    // The link reads again after waiting (off the loop or for its turn):
    // the input that came meanwhile is framed.
    void Resume(CVorlServerConnection& c);
    void Housekeeping();
    void ReadConsole();
    void Console(const std::string& line);
    CVorlServerConnection* Find(int id);
    // Kinds of refusal, each logged once per address and minute.
    enum RefusalKind {
        REFUSE_CONNECTIONS = 0,     // the server's slots
        REFUSE_ADDRESS_LINKS,       // an address's share of the slots
        REFUSE_REGISTRATIONS,       // an address's registrations a minute
        REFUSE_LOGINS,              // an address's password checks a minute
        REFUSE_ALL_REGISTRATIONS,   // the server's registrations a minute
        REFUSE_CHECK_QUEUE,         // the password-check queue
        REFUSE_SEAT,                // a seat link from another address
        REFUSE_SEAT_LINKS,          // a seat's links that have not joined
        REFUSE_MATCH_SLOTS          // the server's slots, for a match's seats
    };
    // Logs the refusal unless one of this kind was logged for the address
    // in the last minute (those are counted, and told when the minute ends).
    // At most the remembered number of addresses' minutes are kept: past
    // it the oldest minute ends early.
    void LogRefusal(int kind, uint32_t address, const std::string& text);
    // Ends the minutes begun a minute ago or more (and, with room, those
    // past the bound), oldest first.
    void EndRefusalMinutes(double now, size_t room = 0);
    // Fewer than limit events of this kind from the address in the last minute.
    bool UnderLimit(CVorlServerMinuteCounts& events, uint32_t address, int limit);
    void After(double seconds, std::function<void()> action);
    void RunTimers();
    double Now() const;
    // The fault option's cut for the next message on c: 0 none, 1 after it,
    // 2 inside it (see CVorlServerOptions::cutAfter).
    int CutBefore(CVorlServerConnection& c, const std::vector<uint8_t>& bytes);
    // Queues bytes; false (and the connection dropped) when too much waits.
    bool Send(CVorlServerConnection& c, const std::vector<uint8_t>& bytes);
    // Bytes sent to the link that its peer has not taken yet: those waiting
    // here and those in the system's queue of the socket.
    size_t Unread(const CVorlServerConnection& c) const;
    // Sends the link the notices of other players' asks that wait for it,
    // in order, while less than a few KiB sent to it is unread; one that is
    // no longer true (its challenge or request ended meanwhile) is dropped.
    void SendNotices(CVorlServerConnection& c);
    template <typename F> bool Reply(CVorlServerConnection& c, F&& encode)
    {
        std::vector<uint8_t> bytes;
        if (!encode(bytes)) return false;
        return Send(c, bytes);
    }

    // --- lobby (VorlServerLobby.cpp) ---
    struct PasswordCheck;
    // The login once its password check is done.
    void FinishLogin(CVorlServerConnection& c, int account, const PasswordCheck& check);
    void AnswerRegistration(CVorlServerConnection& c, const std::string& name, int code);
    // A registration waiting for its turn at the server's share of accounts.
    struct PendingRegistration {
        int link = 0;
        std::string name, email, salt, digest;
        double since = 0;
    };
    // Gives the registrations waiting their turns as the share comes; with
    // expire, first refuses those waiting too long.
    void TakeRegistrations(bool expire);
    // Has the verifier of a registration whose turn came made (off the loop).
    void BeginRegistration(CVorlServerConnection& c, uint32_t address, const PendingRegistration& p);
    void RefuseRegistration(uint32_t address, const PendingRegistration& p);
    // A closing link's registration that waits for its turn leaves the queue.
    void WithdrawRegistration(CVorlServerConnection& c);
    // Refuses a login (or a registration) the hashing queue has no room for.
    void RefuseBusy(CVorlServerConnection& c, bool login);
    void HandleLobby(CVorlServerConnection& c, const CVorlServerRequest& r);
    void OnHello(CVorlServerConnection& c, const CVorlServerRequest& r);
    void OnSaltRequest(CVorlServerConnection& c, const CVorlServerRequest& r);
    void OnLogin(CVorlServerConnection& c, const CVorlServerRequest& r);
    void OnEmailCheck(CVorlServerConnection& c, const CVorlServerRequest& r);
    void OnRegister(CVorlServerConnection& c, const CVorlServerRequest& r);
    void OnPlayerQuery(CVorlServerConnection& c, const CVorlServerRequest& r);
    void OnHistoryRequest(CVorlServerConnection& c, const CVorlServerRequest& r);
    // A search; answered: taken after its wait, its reply sent when it was held.
    void OnFindOpponent(CVorlServerConnection& c, const CVorlServerRequest& r, bool answered = false);
    void OnCancelFind(CVorlServerConnection& c, const CVorlServerRequest& r);
    void OnChallenge(CVorlServerConnection& c, const CVorlServerRequest& r);
    void OnChallengeAnswer(CVorlServerConnection& c, const CVorlServerRequest& r);
    void OnRelationRequest(CVorlServerConnection& c, const CVorlServerRequest& r);
    void OnRelationReply(CVorlServerConnection& c, const CVorlServerRequest& r);
    void Logout(CVorlServerConnection& c);
    void SendWelcome(CVorlServerConnection& c);
    void Broadcast(const std::string& text, int toast);
    void SendAdvert(CVorlServerConnection& c);
    CVorlServerConnection* LobbyOf(int player);
    bool IsOnline(int player) const;
    bool IsBusy(int player) const;
    CVorlServerPlayer Describe(int player, int viewer) const;
    int RelationFlags(int viewer, int player) const;
    // Sends the relation message number (21 or 22) to the player when online:
    // at once, or with notice a kind of CVorlServerNotices, as a notice of
    // the ask of player about (Notify).
    void TellRelation(int to, int number, int first, int second, int kind, int value, int about, int notice = -1);
    // Tells the player, when online, of another player's ask (a notice of
    // kind, CVorlServerNotices): sent at once while his link reads what it
    // is sent and nothing waits before it, else it waits for him, so that
    // others' asks never fill his link nor hold back his own replies.
    template <typename F> void Notify(int player, int from, int kind, F&& encode)
    {
        CVorlServerConnection* c = LobbyOf(player);
        CVorlServerNotices::Notice n;
        n.from = from;
        n.kind = kind;
        if (!c || !encode(n.bytes)) return;
        if (notices.Add(c->id, n)) SendNotices(*c);
    }
    void AcceptChallengeAsComputer(int challenger, int game);
    // What came of a match asked for (AskMatch).
    enum Asked { MADE, DEFERRED, NOT_MADE };
    // Makes the match of two searches or of an accepted challenge; when
    // its seats get no slot now but would once the seats' reservations
    // within their chance have had it, and its end (until) has not come,
    // defers it (the players are told nothing; the searches stand aside),
    // else the players are told that it was not made. With first, a
    // deferred match of either player ends first, and a new one is tried
    // again at its end.
    Asked AskMatch(const CVorlServerDeferred::Match& asked, bool first);
    // Tries the deferred matches again, oldest first, until one still waits.
    void RetryDeferred();
    // The player's deferred match ends by his doing: the other's search
    // stands again, or the other is told the challenge's outcome (from the
    // challenger's side: withdrawn).
    void EndDeferred(int player, int outcome);
    // A deferred match of the player's of this kind.
    bool IsDeferred(int player, CVorlServerDeferred::Kind kind) const;
    // The player, or his lobby link's address, was struck lately for his own
    // doing (Blame, CVorlServerWaits::Struck): his searches are paired only
    // with such searches or the computer.
    bool StruckLately(int player);
    // Withdraws the player's own challenge; its target is told.
    void WithdrawChallenge(int player);
    // Withdraws the player's own challenge (its target is told) and ends the
    // challenges waiting for him (their challengers get outcome).
    void DropChallengesOf(int player, int outcome);
    void MatchWaitingPlayers();

    // --- game server (VorlServerGame.cpp) ---
    // A match, with the ports and links that serve it; its rules decide it.
    struct Match {
        explicit Match(const CVorlServerMatch& r) : rules(r) {}
        uint64_t id = 0;
        int game = 0;
        int players[2] = {0, 0};
        uint32_t address[2] = {0, 0};     // each human player's lobby address when it was made
        CVorlServerMatch rules;
        int seatListener[2] = {-1, -1};   // per slot, until the match starts or ends
        int seatPort[2] = {0, 0};
        std::vector<int> seatLinks;       // links through the seat ports that have not joined
        bool gaveWay = false;             // called off: a reserved slot was given up
        int contested = -1;               // the slot claimed twice by links of its player's address alone
        double seatCheckAt = -1;          // the next check of their join time
        int connection[2] = {0, 0};       // the joined game link of each slot
        bool earlyReport[2] = {false, false};
        double timerAt = -1;              // the armed check of the rules' next deadline
        double computerAt = -1;           // when the computer's move of the round is due
        int computerRound = -1;           // the rounds played when it was scheduled
        bool computerHurried = false;     // its thought was shortened this round
    };
    void HandleGame(CVorlServerConnection& c, const CVorlServerRequest& r);
    void OnJoinGame(CVorlServerConnection& c, const CVorlServerRequest& r);
    void OnGameData(CVorlServerConnection& c, const CVorlServerRequest& r);
    void OnGameResult(CVorlServerConnection& c, const CVorlServerRequest& r);
    // The link leaves its match: before the end, its player loses it. A seat's
    // link that never joined leaves nothing behind.
    void LeaveMatch(CVorlServerConnection& c);
    // The match's id, or 0 when a player is busy, a seat gets no slot or no
    // seat port opens. With mayWait, a match whose seats would get slots
    // once the reservations within their chance may give way is not
    // refused in the log, and later says so.
    uint64_t CreateMatch(int player1, int player2, int game, bool mayWait = false, bool* later = nullptr);
    // The addresses of the match's human seats: each player's lobby link's.
    std::vector<uint32_t> SeatAddresses(const Match& m);
    // Whether a seat from each address can have a slot: a free one, or one
    // that a giver gives up (CVorlServerRoom::SeatGivers, each player's own
    // lobby link not counting against him); nothing is freed yet. FITS_LATER
    // (with mayWait only): once the seats' reservations within their
    // chance may give way. NO_FIT is logged as a refusal.
    enum Fit { FITS, FITS_LATER, NO_FIT };
    Fit FindSeatSlots(const std::vector<uint32_t>& addresses, bool mayWait);
    // Frees what the seats found by FindSeatSlots need, one giver at a
    // time, looking at the seats again after each (a match called off
    // frees both its seats): no more than they need.
    void FreeSeatSlots(const std::vector<uint32_t>& addresses);
    // The match's seats not joined have had their chance: their
    // reservations may give way from now on.
    void LetSeatsGiveWay(uint64_t id);
    // The seat's reservation ends (joined, or the match ends): a link on it
    // becomes a link like any other.
    void ReleaseSeat(Match& m, int slot);
    // The seat holds a reserved slot that no open link has taken.
    bool ReservationFree(const Match& m, int slot);
    // A match not started gives a seat's reserved slot up: it is called off,
    // and its players who have not joined are told as for a match not made.
    void CallOffForSlot(uint64_t id);
    // A server notice that the match could not be made; the player's next
    // search or challenge waits (HoldBack).
    void TellMatchNotMade(int player);
    // The player's next asks wait, his wait stretched by a part drawn at
    // random (CVorlServerWaits::Strike).
    void Strike(int player);
    // Strikes the player for his own doing: besides the wait, he and his
    // lobby address (address, or his lobby link's when 0) are struck lately
    // (StruckLately).
    void Blame(int player, uint32_t address = 0);
    // Whether the player's search or challenge waits for the end of his
    // wait (kept, the last one only, and taken then); false: take it now.
    bool HoldBack(CVorlServerConnection& c, const CVorlServerRequest& r);
    // The held asks whose waits have passed, taken now (each turn of the loop,
    // which wakes for the next one due).
    void TakeHeldAsks();
    // Forgets the player's held ask of this message number (0: any).
    void DropHeldAsk(int player, int number);
    // Links through a seat port from its player's lobby address stay for the
    // seat join time, two at most at once (the first on the seat's reserved
    // slot, another on a free slot only); links from elsewhere, and more,
    // are closed at once. The port listens on until the match starts or ends.
    void AcceptSeat(int listener);
    void CheckSeatLinks(uint64_t id);
    void DropSeatLink(Match& m, CVorlServerConnection& c);
    // Closes the seat ports and the links through them that have not joined.
    void CloseSeats(Match& m, const char* why);
    // A match not yet joined by the player ends (he went offline).
    void AbandonUnstarted(int player);
    // Carries out what the match's rules ask for; the match is dropped once over.
    void RunMatch(uint64_t id);
    void StartMatch(Match& m);
    // Records the match when it counts, logs it, frees its players.
    void FinishMatch(Match& m);
    void ArmMatchTimer(Match& m);
    void OnMatchTimer(uint64_t id, double at);
    // The computer's move of the round, due after delay (or sooner if already due).
    void ScheduleComputerMove(Match& m, double delay);
    void OnComputerMove(uint64_t id, double at);
    // The computer's next move (1 to 3): from the system's random source, so
    // that no number of moves watched foretells the next; from the seeded
    // generator with --seed.
    int DrawComputerMove();
    Match* FindMatch(uint64_t id);
    double ThinkTime();
    // The game host and the port, as MsgGameServer names them.
    std::string GameAddress(int port) const;
    std::string PlayerName(int player) const;
    void LogMatch(const Match& m, const std::string& outcome);

    CVorlServerOptions options;
    CVorlServerLog log;
    CVorlServerStore store;
    CVorlServerHasher hasher;
    std::unique_ptr<CVorlServerScript> script;
    int loop = -1;                                   // the epoll descriptor
    std::map<int, std::function<void()>> watched;    // descriptors of Watch
    int lobbyListener = -1, gameListener = -1;
    int lobbyPort = 0, gamePort = 0;
    int stopFd = -1;
    bool consoleOpen = false;
    bool consolePolled = false;                      // read at each housekeeping, not waited for
    std::string consoleLine;
    bool stopping = false;
    bool cutDone = false;                            // the fault option fired
    int nextConnection = 1;
    double lastHousekeeping = 0;
    double lastPrune = 0;                            // of the per-address minutes
    std::map<int, std::unique_ptr<CVorlServerConnection>> connections;
    std::vector<int> dying;                          // closed, not reaped yet
    std::vector<uint8_t> readBuffer;
    CVorlServerRoom room;                            // the slots by holder
    size_t inputHeld = 0, outputHeld = 0;            // unframed input, unsent bytes
    std::set<std::pair<size_t, int>> inputHolders, outputHolders;  // bytes, -connection
    size_t heldSinceTrim = 0;                        // most bytes held since the last trim
    double lastTrim = 0;
    CVorlServerMinuteCounts registrationsFrom, loginsFrom;  // within the last minute
    CVorlServerTurns<PendingRegistration> registrationTurns;  // waiting for the share, by address
    CVorlServerPace registrationPace;                // the server's accounts a minute
    std::map<uint32_t, int> registeringFrom;         // waiting or being hashed, by address
    struct Refusals {
        int more;                                    // refused since the last line, not logged
        std::string text;
    };
    std::map<std::pair<int, uint32_t>, Refusals> refusals;  // by kind and address
    // when each one's minute began (its last line), and its key: oldest first
    std::deque<std::pair<double, std::pair<int, uint32_t>>> refusalMinutes;
    std::multimap<double, std::function<void()>> timers;
    std::map<int, int> online;                       // player -> lobby connection
    std::map<uint64_t, Match> matches;
    struct Seat {
        uint64_t match;
        int slot;
    };
    std::map<int, Seat> seats;                       // seat port listener -> its seat
    // A search or challenge held while its player waits, and its lobby link.
    struct HeldAsk {
        int link = 0;
        CVorlServerRequest ask;
    };
    // Players whose match could not be made or ended unstarted by their doing.
    CVorlServerWaits<HeldAsk> waits;
    // Players struck for their own doing, and their lobby addresses (for
    // StruckLately only: nothing waits).
    CVorlServerWaits<char> blamedPlayers;
    CVorlServerWaits<char, uint32_t> blamedAddresses;
    CVorlServerDeferred deferred;                    // matches waiting for their seats' slots
    std::map<int, uint64_t> matchOf;                 // busy players
    CVorlServerSearches searches;                    // quick matches waiting
    CVorlServerChallenges challenges;                // open challenges
    CVorlServerNotices notices;                      // others' asks not yet sent, by lobby link
    int computerId = 0;
    std::mt19937 random;                             // the computer's think times
    std::mt19937 seededMoves;                        // its moves with --seed (else the system's random source)
    std::mt19937 spreading;                          // how far each wait is stretched
    std::vector<uint8_t> advertImage;
};

#endif
