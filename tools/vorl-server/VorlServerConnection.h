#ifndef VORL_SERVER_CONNECTION_H
#define VORL_SERVER_CONNECTION_H

#include <stdint.h>
#include <set>
#include <string>
#include <vector>

enum VorlServerLink { VSL_LOBBY = 0, VSL_GAME = 1 };

// One client link of the server, lobby or game, with its bounded buffers.
struct CVorlServerConnection {
    int id = 0;
    int fd = -1;
    int link = VSL_LOBBY;
    std::string peer;               // address:port for the log
    uint32_t peerAddress = 0;       // IPv4, network order
    double opened = 0, lastReceived = 0, lastProbe = 0;
    double partialSince = 0;        // when the first byte of the unframed input came
    std::vector<uint8_t> in, out;
    size_t outSent = 0;
    double budget = 0;              // messages that may still be read now
    double throttledSince = 0;      // when the budget ran out (0: it did not)
    bool closing = false;           // no more reads; close once out is sent
    bool dead = false;              // close at the end of this turn
    bool offLoop = false;           // reads nothing until its request's slow work is done
    unsigned events = 0;            // what the loop waits for on fd
    size_t inputCounted = 0, outputCounted = 0;  // its part of the server's totals
    std::string closeReason;
    int probe = 0;                  // value of the next keep-alive probe
    uint64_t messagesIn = 0, messagesOut = 0, bytesIn = 0, bytesOut = 0;
    int badMessages = 0;
    int refusedLogins = 0;
    std::string registered;         // account made on this link
    int lastPlayer = 0;             // for the log line
    int exchangeSent = 0;           // lobby: messages sent to this client on both links

    // lobby
    bool hello = false;
    int clientGame = 0;             // from the hello's client text
    int player = 0;                 // account id once logged in
    std::string token;              // never logged
    std::string checkedEmail, checkedSalt;  // from the e-mail check
    size_t scriptStep = 0;          // scripted mode
    double scriptWaitSince = 0;
    double scriptSleepUntil = 0;
    std::set<int> playersSent;      // tests (--known-players, --silent-page): players this link was sent
    bool silentPageSkipped = false; // tests (--silent-page): its one query went unanswered

    // game
    uint64_t match = 0;
    int slot = -1;
    uint64_t seatMatch = 0;         // came through this match's seat port (until its join)
    int seatSlot = -1;
};

#endif
