#ifndef VORL_SERVER_OPTIONS_H
#define VORL_SERVER_OPTIONS_H

#include <stdint.h>

#include <string>
#include <vector>

// Settings of one server run (the command line of vorl-server).
struct CVorlServerOptions {
    std::string listenHost = "127.0.0.1";  // address both ports listen on
    int lobbyPort = 5000;                  // 0: any free port
    int gamePort = 5001;                   // takes no join (seats have ports of their own); 0: any free port
    std::string gameHost;                  // host named in MsgGameServer; empty: listenHost
    std::string dbPath = "vorl-server.db";
    std::string logPath;                   // empty: standard error

    bool computer = true;                  // the computer opponent plays
    std::string computerName = "Computer";
    int computerGame = 60;                 // the game it plays (rock-paper-scissors)
    double computerWait = 5.0;             // seconds a quick match waits for a human first
    double thinkMin = 1.0, thinkMax = 4.0; // seconds before each of its moves
    unsigned computerSeed = 0;             // tests: its moves and think times repeat; 0: its moves from the system's random source

    // Matches: both players have matchJoinTime to join; the seats listen
    // seatWindow after the last join before the start; a link through a
    // seat has seatJoinTime to join (and a link must have come to each
    // seat within it once the other seat is joined); each side has moveTime from a round's
    // start for its move, else he loses the match as a lost link (keep it
    // well above the client's 20 s of choosing after 5 s of showdown and
    // get ready).
    double matchJoinTime = 20.0;
    double seatWindow = 1.0;
    double seatJoinTime = 5.0;
    double moveTime = 45.0;
    // A player whose match could not be made, or ended before its start by
    // his own doing, waits refusedWait before his next search or challenge
    // is taken, twice as long each time it repeats (up to 16 times as long).
    double refusedWait = 1.0;

    std::string scriptPath;                // scripted lobby: every connection runs it
    double scriptTimeout = 10.0;           // seconds an "expect" waits

    std::string notice;                    // server notice sent after each login
    bool noticeToast = true;
    std::string advertImage;               // advert sent after each login (JPEG or PNG file)
    std::string advertLink;
    std::string advertText;
    int advertCloseDelay = 5000;           // milliseconds before its close button shows
    // Tests: every player's avatar, sent (MsgImageData) for each player of a
    // query reply right after it; empty: none.
    std::vector<uint8_t> avatarImage;
    // Tests: players a lobby link was sent before come again with their
    // pictures (KNOWN_PICTURES), with their records alone, as when their
    // avatars went since (KNOWN_RECORDS), or a query whose players it was
    // all sent before gets no reply (KNOWN_SILENT).
    enum { KNOWN_PICTURES = 0, KNOWN_RECORDS = 1, KNOWN_SILENT = 2 };
    int knownPlayers = KNOWN_PICTURES;
    // Tests: the first query at this offset whose players a lobby link was
    // all sent before (the page asked again) gets no reply on that link;
    // every other query is answered. -1: off.
    int silentPage = -1;
    int releaseId = 0;                     // MsgHelloReply [3]
    bool console = false;                  // commands on standard input

    // Link faults for tests: the first client whose exchange (its lobby link
    // and its game link, counted together from 1) reaches message cutAfter
    // has that link closed right after it; with cutInside only the first
    // half of message cutInside is sent before the close. Each fires once
    // per run, so the client can log in again. 0: off.
    int cutAfter = 0;
    int cutInside = 0;

    int maxConnections = 4096;
    double idleTimeout = 120.0;            // seconds of silence before a link is dropped

    // Fair share between source addresses (IPv4). Each refusal is logged
    // once per address and minute.
    int maxLinksPerAddress = 256;          // lobby and game links open at once
    int registrationsPerMinute = 20;       // accounts made per address
    int loginsPerMinute = 120;             // password checks per address
    double messageTimeout = 10.0;          // seconds a started message has to complete
    int linkBuffer = 256 * 1024;           // bytes that may wait to be sent to one link

    // Bounds of the whole server. Password checks and new verifiers are
    // hashed off the loop, taken in turn from each address (those whose
    // checks failed, or were refused, in the last minutes last);
    // registrations wait for their turn at the server's accounts a minute,
    // the address that asked least lately first.
    int hashThreads = 2;                   // threads that hash
    int checksPerMinute = 4800;            // hashes started in a minute, all addresses
    int hashQueue = 1024;                  // hashes waiting at once
    int registrationsTotalPerMinute = 100; // accounts made in a minute, all addresses
    double registrationWait = 10.0;        // seconds a registration waits for its turn before it is refused
    int inputMemory = 16 << 20;            // bytes of unfinished messages held, all links
    int outputMemory = 64 << 20;           // bytes waiting to be sent, all links
    int passwordCost = 5;                  // yescrypt cost of new password verifiers (1-11)
    // Source addresses each kind of per-address record holds at most (the
    // turns' events, the minutes' counts, the refusals logged); past it the
    // least recent go first.
    int maxRemembered = 32768;
    bool verbose = false;                  // one log line per player query
};

#endif
