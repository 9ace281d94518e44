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

#include "VorlServerConnection.h"
#include "VorlServerHasher.h"
#include "VorlServerLog.h"
#include "VorlServerMatch.h"
#include "VorlServerReply.h"
#include "VorlServerRequest.h"
#include "VorlServerOptions.h"
#include "VorlServerStore.h"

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
    more than one message) is read no further until the budget refills; one
    that does not read what it is sent is dropped once the link buffer of
    bytes waits for it. Each source address has a limit of open links, of
    registrations and of password checks per minute; each kind of refusal
    is logged once per address and minute.

    Bounds of the whole server, so that a crowd of addresses slows only
    itself: hashes a minute, taken in turn from each address out of a
    bounded queue; registrations a minute; connection slots (past half full
    an address's share shrinks with the free slots; a full server closes the
    oldest link not logged in of the address holding most for a newcomer
    from an address holding fewer, and always admits a logged-in player's
    game link); bytes of unfinished messages and of unsent data (over either
    bound the largest holders are closed). After a burst the memory goes
    back to the system.

    Lobby: hello, salt, login, e-mail check and registration, logout, player
    queries, history, quick matches, challenges, buddies and rivals, pings,
    notices and adverts. Game server: matches it created, each player's seat
    taken through a port of its own named only in his MsgGameServer (one
    link, which must join as him, from his lobby link's address, within the
    join time); game data relayed to the other player only; departures told.
    Results come from what the server saw: the computer's own count of the
    moves it relayed and played; between two players, their two reports
    when they agree, or a lone one when the other left after game data
    passed. Other matches are logged as disputed or abandoned and counted
    for neither. The computer opponent is a player without a connection.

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
    bool LoopAdd(int fd, uint64_t tag, unsigned events);
    // Calls onReadable on the loop each time the descriptor (a listener the
    // match code opened, such as a seat port) is readable, until Unwatch.
    // Call Unwatch before closing it.
    void Watch(int fd, std::function<void()> onReadable);
    void Unwatch(int fd);
    // Takes the links waiting on a listener (a seat port's links are game
    // links) as far as slots allow them.
    void Accept(int listener, int link);
    // Whether a new link from the address gets a slot; may close another
    // link that has not logged in to make room. seat: on a seat port.
    bool Admit(uint32_t address, bool seat);
    // The oldest link not logged in of the address holding most links,
    // among those holding more than the newcomer's address would (any, for
    // a logged-in player's link); null when there is none.
    CVorlServerConnection* MakeRoomFor(uint32_t address, bool player);
    // Counts the link in (or out of) its address's holding.
    void Hold(uint32_t address, int id, bool add);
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
    void Kill(CVorlServerConnection& c, const char* reason);
    void CloseAfterFlush(CVorlServerConnection& c, const char* reason);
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
    void Housekeeping();
    void ReadConsole();
    void Console(const std::string& line);
    CVorlServerConnection* Find(int id);
    // Logs the refusal unless one of this kind was logged for the address
    // in the last minute (those are counted, and told when the minute ends).
    void LogRefusal(int kind, uint32_t address, const std::string& text);
    void EndRefusalMinutes(double now);
    typedef std::map<uint32_t, std::deque<double>> EventTimes;
    // Fewer than limit events of this kind from the address in the last minute.
    bool UnderLimit(EventTimes& events, uint32_t address, int limit);
    // Accounts made on the whole server in the last minute.
    int RecentRegistrations();
    void After(double seconds, std::function<void()> action);
    void RunTimers();
    double Now() const;
    // The fault option's cut for the next message on c: 0 none, 1 after it,
    // 2 inside it (see CVorlServerOptions::cutAfter).
    int CutBefore(CVorlServerConnection& c, const std::vector<uint8_t>& bytes);
    // Queues bytes; false (and the connection dropped) when too much waits.
    bool Send(CVorlServerConnection& c, const std::vector<uint8_t>& bytes);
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
    void OnFindOpponent(CVorlServerConnection& c, const CVorlServerRequest& r);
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
    // Sends the relation message number (21 or 22) to the player when online.
    void TellRelation(int to, int number, int first, int second, int kind, int value, int about);
    void AcceptChallengeAsComputer(int challenger, int game);
    // Withdraws the player's own challenge; its target is told.
    void WithdrawChallenge(int player);
    // Withdraws the player's own challenge (its target is told) and ends the
    // challenges waiting for him (their challengers get outcome).
    void DropChallengesOf(int player, int outcome);
    void MatchWaitingPlayers();

    // --- game server (VorlServerGame.cpp) ---
    void HandleGame(CVorlServerConnection& c, const CVorlServerRequest& r);
    void OnJoinGame(CVorlServerConnection& c, const CVorlServerRequest& r);
    void OnGameData(CVorlServerConnection& c, const CVorlServerRequest& r);
    void OnGameResult(CVorlServerConnection& c, const CVorlServerRequest& r);
    void LeaveMatch(CVorlServerConnection& c);
    // The match's id, or 0 when a player is busy or no seat port opens.
    uint64_t CreateMatch(int player1, int player2, int game);
    // The first link through a seat port takes the seat (others that came
    // with it are refused); the port then closes.
    void AcceptSeat(int listener);
    void CloseSeats(CVorlServerMatch& m);
    void StartMatch(CVorlServerMatch& m);
    void RecordResult(CVorlServerMatch& m, int place0, int place1, const char* by);
    // Ends a match counted for neither player; why goes to the log line.
    void SettleUnrecorded(CVorlServerMatch& m, const char* why);
    // Between two players: records, disputes or abandons the match once its
    // reports and departures decide it; unchanged while they do not.
    void SettleFromReports(CVorlServerMatch& m);
    void EndMatchIfIdle(CVorlServerMatch& m);
    // Ends a match that has not started (seat links closed, the joined told).
    void AbandonUnjoined(uint64_t id, const char* why);
    void ComputerMove(uint64_t id);
    void ComputerSees(CVorlServerMatch& m, const uint8_t* data, int size);
    void ComputerResolve(CVorlServerMatch& m);
    void ScheduleComputerMove(CVorlServerMatch& m, double delay);
    double ThinkTime();
    // The game host and the port, as MsgGameServer names them.
    std::string GameAddress(int port) const;
    void LogMatch(const CVorlServerMatch& m, const char* outcome);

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
    std::vector<int> touched;                        // links whose events may have to change
    std::vector<uint8_t> readBuffer;
    std::map<uint32_t, std::set<int>> linksFrom;     // open links by source address, oldest first
    std::set<std::pair<size_t, uint32_t>> holdings;  // links held, address
    size_t inputHeld = 0, outputHeld = 0;            // unframed input, unsent bytes
    std::set<std::pair<size_t, int>> inputHolders, outputHolders;  // bytes, -connection
    size_t heldSinceTrim = 0;                        // most bytes held since the last trim
    double lastTrim = 0;
    EventTimes registrationsFrom, loginsFrom;        // within the last minute
    std::deque<double> registrations;                // made in the last minute, all addresses
    int registrationsQueued = 0;                     // being hashed
    std::map<uint32_t, int> registeringFrom;         // being hashed, by address
    struct Refusals {
        double since;                                // when the last line was logged
        int more;                                    // refused since, not logged
        std::string text;
    };
    std::map<std::pair<int, uint32_t>, Refusals> refusals;  // by kind and address
    std::multimap<double, std::function<void()>> timers;
    std::map<int, int> online;                       // player -> lobby connection
    std::map<uint64_t, CVorlServerMatch> matches;
    struct Seat {
        uint64_t match;
        int slot;
    };
    std::map<int, Seat> seats;                       // seat port listener -> its seat
    std::map<int, uint64_t> matchOf;                 // busy players
    struct Search {
        int player, game, mode;
        double since;
    };
    std::vector<Search> searches;
    struct Challenge {
        int target, game;
        double since;
    };
    std::map<int, Challenge> challenges;             // by challenger
    int computerId = 0;
    std::mt19937 random;
    std::vector<uint8_t> advertImage;
};

#endif
