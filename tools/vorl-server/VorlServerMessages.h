#ifndef VORL_SERVER_MESSAGES_H
#define VORL_SERVER_MESSAGES_H

#include <stdint.h>
#include <string>
#include <vector>

// The server's message numbers and the records its messages carry.
// Client messages are read by CVorlServerRequest, server messages written
// by VorlServerReply.

// Message numbers the server reads or writes.
enum {
    VSM_HELLO = 0,
    VSM_REDIRECT = 1,
    VSM_HELLO_REPLY = 2,
    VSM_REGISTER = 3,
    VSM_REGISTER_REPLY = 4,
    VSM_LOGIN = 5,
    VSM_LOGIN_REPLY = 6,
    VSM_FIND_OPPONENT = 7,
    VSM_FIND_OPPONENT_REPLY = 8,
    VSM_CANCEL_FIND = 9,
    VSM_CANCEL_FIND_REPLY = 10,
    VSM_GAME_SERVER = 12,
    VSM_GAME_DATA = 13,
    VSM_GAME_RESULT = 15,
    VSM_PLAYER_QUERY = 19,
    VSM_PLAYER_QUERY_REPLY = 20,
    VSM_RELATION_REQUEST = 21,
    VSM_RELATION_REPLY = 22,
    VSM_CHALLENGE = 38,
    VSM_CHALLENGE_RECEIVED = 39,
    VSM_CHALLENGE_ANSWER = 40,
    VSM_PING = 44,
    VSM_SERVER_NOTICE = 45,
    VSM_JOIN_GAME = 46,
    VSM_SALT_REQUEST = 57,
    VSM_SALT_REPLY = 58,
    VSM_LOGOUT = 59,
    VSM_LEAVE_GAME = 70,
    VSM_PLAYER_LEFT = 72,
    VSM_HISTORY_REQUEST = 74,
    VSM_HISTORY_LIST = 75,
    VSM_ADVERT = 80,
    VSM_EMAIL_CHECK = 82,
    VSM_EMAIL_CHECK_REPLY = 83,
    VSM_IMAGE_REQUEST = 84,
    VSM_IMAGE_DATA = 85
};

// Challenge outcomes (MsgChallengeAnswer [0]) as the client reads them; 1
// tells a challenged player that the challenge was withdrawn (the client
// only closes its dialog).
enum {
    ANSWER_REJECTED = 0,
    ANSWER_WITHDRAWN = 1,
    ANSWER_BUSY = 2,
    ANSWER_OFFLINE = 3,
    ANSWER_STARTS = 4
};

// The name of a message number for the log ("?" when unknown).
const char* VorlServerMessageName(int number);

// --- records written inside server messages ---

struct CVorlServerStats {
    int games = 0, rank = 0, score = 0, wins = 0, ties = 0, losses = 0;
};

struct CVorlServerPlayer {
    int id = 0;
    std::string name;
    std::string location;
    std::string comment;
    int flags = 0;          // relation flags towards the asking player
    CVorlServerStats stats;
};

struct CVorlServerHistoryRow {
    int64_t matchNumber = 0;
    int result = 0;         // -1 lost, 0 drawn, 1 won
    int points = 0;
    int opponentId = 0;
    std::string opponentName;
    std::string played;     // "d.m.y h:m:s"
};

#endif
