/*
 * Decodes a client's message bytes into a CVorlServerRequest and builds the server's own messages,
 * both as numbered, tagged fields. Reading is driven by a table: Decode opens the message, finds
 * its entry in CLIENT_MESSAGES and stores each listed field under its wire number, from where
 * Text, Octets and List hand it out, or an empty value when it did not come. Writing has no table:
 * a reply function gives Append a message number and a lambda that writes the fields, and returns
 * Append's result. So the layout of a message that both sides send stands in two places.
 */
#include "VorlServerMessages.h"

#include "core/TarrowString.h"
#include "net/VorlElementReader.h"
#include "VorlServerText.h"

namespace {

// The number is the one on the wire, and Decode uses it as the index into the request's arrays, so
// it has to stay within their size.
struct FieldSpec {
    int number;
    VorlServerFieldType type;
};

struct MessageSpec {
    int number;
    const char* name;
    FieldSpec fields[VSM_MAX_FIELDS];
};

// Client messages, with the fields the client writes. A spec's field list
// ends at the first entry of number -1 (or after VSM_MAX_FIELDS).
const FieldSpec END = {-1, VSF_INT};

// Entries left out of a field list are zero-filled and so read as field number 0, not as an end.
// Hence the explicit END: without it Logout, which has no fields, would seem to declare a field 0.
const MessageSpec CLIENT_MESSAGES[] = {
    {VSM_HELLO, "Hello",
     {{0, VSF_INT}, {1, VSF_INT}, {2, VSF_INT}, {3, VSF_STRING}, {4, VSF_STRING}, {5, VSF_INT}, {6, VSF_INT},
      {7, VSF_STRING}, {8, VSF_STRING}, {9, VSF_INT}, {10, VSF_STRING}, {11, VSF_STRING}, {12, VSF_STRING},
      {13, VSF_INT}, {14, VSF_STRING}, {15, VSF_INT}, {16, VSF_INT}}},
    {VSM_REGISTER, "Register",
     {{0, VSF_STRING}, {1, VSF_STRING}, {2, VSF_STRING}, {3, VSF_STRING}, {4, VSF_STRING}, {5, VSF_INT}, END}},
    {VSM_LOGIN, "Login", {{0, VSF_STRING}, {1, VSF_STRING}, {2, VSF_INT}, {3, VSF_STRING}, END}},
    {VSM_FIND_OPPONENT, "FindOpponent", {{0, VSF_INT}, {1, VSF_INT}, {2, VSF_INT}, END}},
    {VSM_CANCEL_FIND, "CancelFind", {{0, VSF_INT}, END}},
    {VSM_GAME_DATA, "GameData", {{0, VSF_OCTETS}, END}},
    {VSM_GAME_RESULT, "GameResult",
     {{0, VSF_INT64}, {1, VSF_INT}, {2, VSF_INT}, {3, VSF_INT_LIST}, {4, VSF_INT_LIST}, END}},
    {VSM_PLAYER_QUERY, "PlayerQuery",
     {{0, VSF_INT}, {1, VSF_INT}, {2, VSF_INT}, {3, VSF_STRING}, {4, VSF_INT}, {5, VSF_INT}, END}},
    {VSM_RELATION_REQUEST, "RelationRequest",
     {{0, VSF_INT}, {1, VSF_INT}, {2, VSF_INT}, {3, VSF_INT}, {4, VSF_STRING}, END}},
    {VSM_RELATION_REPLY, "RelationReply",
     {{0, VSF_INT}, {1, VSF_INT}, {2, VSF_INT}, {3, VSF_INT}, {4, VSF_STRING}, END}},
    {VSM_CHALLENGE, "Challenge", {{0, VSF_INT}, {1, VSF_INT_LIST}, {2, VSF_STRING}, END}},
    {VSM_CHALLENGE_ANSWER, "ChallengeAnswer",
     {{0, VSF_INT}, {1, VSF_INT}, {2, VSF_INT}, {3, VSF_INT}, {4, VSF_STRING}, {5, VSF_STRING}, END}},
    {VSM_PING, "Ping", {{0, VSF_INT}, END}},
    {VSM_JOIN_GAME, "JoinGame",
     {{0, VSF_INT}, {1, VSF_INT64}, {2, VSF_INT}, {3, VSF_INT}, {4, VSF_INT}, {5, VSF_INT}, END}},
    {VSM_SALT_REQUEST, "SaltRequest", {{0, VSF_STRING}, END}},
    {VSM_LOGOUT, "Logout", {END}},
    {VSM_LEAVE_GAME, "LeaveGame", {{0, VSF_INT64}, {1, VSF_INT}, END}},
    {VSM_HISTORY_REQUEST, "HistoryRequest", {{0, VSF_INT}, {1, VSF_INT}, {2, VSF_INT}, END}},
    {VSM_EMAIL_CHECK, "EmailCheck", {{0, VSF_STRING}, {1, VSF_STRING}, END}},
    {VSM_IMAGE_REQUEST, "ImageRequest", {{0, VSF_INT}, {1, VSF_INT}, END}},
};

const int CLIENT_MESSAGE_COUNT = (int)(sizeof CLIENT_MESSAGES / sizeof CLIENT_MESSAGES[0]);

// Used for names alone. A number that both sides send, such as VSM_PING, has its name in
// CLIENT_MESSAGES and needs no entry here.
const struct {
    int number;
    const char* name;
} SERVER_MESSAGE_NAMES[] = {
    {VSM_REDIRECT, "Redirect"}, {VSM_HELLO_REPLY, "HelloReply"}, {VSM_REGISTER_REPLY, "RegisterReply"},
    {VSM_LOGIN_REPLY, "LoginReply"}, {VSM_FIND_OPPONENT_REPLY, "FindOpponentReply"},
    {VSM_CANCEL_FIND_REPLY, "CancelFindReply"}, {VSM_GAME_SERVER, "GameServer"},
    {VSM_PLAYER_QUERY_REPLY, "PlayerQueryReply"}, {VSM_CHALLENGE_RECEIVED, "ChallengeReceived"},
    {VSM_SERVER_NOTICE, "ServerNotice"}, {VSM_SALT_REPLY, "SaltReply"}, {VSM_PLAYER_LEFT, "PlayerLeft"},
    {VSM_HISTORY_LIST, "HistoryList"}, {VSM_ADVERT, "Advert"}, {VSM_EMAIL_CHECK_REPLY, "EmailCheckReply"},
};

// Returns the index in CLIENT_MESSAGES, not the message number: VSM_LOGIN is 5 but gives 2, the
// third entry. -1 means that clients do not send this number.
int FindSpec(int number)
{
    for (int i = 0; i < CLIENT_MESSAGE_COUNT; ++i)
        if (CLIENT_MESSAGES[i].number == number) return i;
    return -1;
}

// Null when the message does not declare the field. The index bound matters for Hello, whose list
// has no END.
const FieldSpec* FindField(const MessageSpec& spec, int field)
{
    for (int i = 0; i < VSM_MAX_FIELDS && spec.fields[i].number >= 0; ++i)
        if (spec.fields[i].number == field) return &spec.fields[i];
    return nullptr;
}

// The accessors return references, so the value for an absent field must outlive the call; these
// two last as long as the program.
const std::string EMPTY_TEXT;
const std::vector<int> EMPTY_LIST;

}  // namespace

// Looks among the client messages first, then the server's. The result is a string literal, so the
// caller may keep it and never frees it.
const char* VorlServerMessageName(int number)
{
    const int spec = FindSpec(number);
    if (spec >= 0) return CLIENT_MESSAGES[spec].name;
    for (const auto& n : SERVER_MESSAGE_NAMES)
        if (n.number == number) return n.name;
    return "?";
}

const char* CVorlServerRequest::GetName() const
{
    return VorlServerMessageName(number);
}

const std::string& CVorlServerRequest::Text(int field) const
{
    return Has(field) ? texts[field] : EMPTY_TEXT;
}

// Sets size in either case, so an absent field gives null with size 0 and not a stale size.
const uint8_t* CVorlServerRequest::Octets(int field, int& size) const
{
    size = Has(field) ? octetSizes[field] : 0;
    return Has(field) ? octets[field] : nullptr;
}

const std::vector<int>& CVorlServerRequest::List(int field) const
{
    return Has(field) ? lists[field] : EMPTY_LIST;
}

// Returns 1 when the message was read, 0 when it is malformed and 4 when it is well opened but its
// number is not in CLIENT_MESSAGES. Fields may come in any order or be left out; a missing one is
// no error here. After a 0, fields read before the bad one are still marked present, so the caller
// must go by the result.
int CVorlServerRequest::Decode(const uint8_t* bytes, int size)
{
    CVorlElementReader r;
    number = r.OpenMessage(bytes, size);
    if (number < 0) return 0;
    spec = FindSpec(number);
    // number is already set here, so GetName still works for a message that is not in the client
    // table.
    if (spec < 0) return 4;
    const MessageSpec& table = CLIENT_MESSAGES[spec];
    while (!r.AtEnd()) {
        // Only looks at the tag: SkipElement below needs the whole element, tag included.
        const int tag = r.PeekByte();
        const int field = tag & VorlElement::NUMBER_MASK;
        const FieldSpec* f = FindField(table, field);
        if (!f) {
            // A field the table does not list is stepped over, so a client may send more than the
            // server knows. Only an element that cannot be skipped fails the message.
            if (!r.SkipElement()) return 0;
            continue;
        }
        // The top three bits of the tag give the form of the field, the number being masked out.
        const bool list = (tag & 0xE0) == VorlElement::LIST_FIELD;
        const bool primitive = (tag & 0xE0) == VorlElement::FIELD;
        // The form must fit the declared type: GameResult's field 3 has to be a list and Login's
        // field 0 must not be one, else the message is refused before any content is read.
        if (f->type == VSF_INT_LIST ? !list : !primitive) return 0;
        // The tag is used up only now; the readers below start behind it.
        r.SkipByte();
        bool ok = false;
        switch (f->type) {
        case VSF_INT: {
            int v = 0;
            ok = r.Integer(v);
            ints[field] = v;
            break;
        }
        case VSF_INT64: {
            uint64_t v = 0;
            ok = r.Integer64(v);
            // The cast keeps the bits, so a value with its top bit set is stored as a negative
            // number.
            ints[field] = (int64_t)v;
            break;
        }
        case VSF_STRING: {
            CTarrowString text;
            ok = r.String(text);
            // Text is converted from its wire form once, here, so Text returns it ready for use.
            if (ok) texts[field] = VorlServerText::FromWire(text);
            break;
        }
        case VSF_OCTETS:
            ok = r.Octets(octets[field], octetSizes[field]);
            break;
        case VSF_INT_LIST: {
            CVorlElementReader items;
            ok = r.Content(items);
            // A field that comes twice replaces its list instead of adding to it.
            lists[field].clear();
            while (ok && !items.AtEnd()) {
                int v = 0;
                ok = items.SkipIf(VorlElement::INTEGER_ITEM) && items.Integer(v);
                if (ok) lists[field].push_back(v);
                // Checked after each item, so a list of 64 passes, and the 65th ends the loop and
                // fails the message however many follow.
                if (lists[field].size() > 64) ok = false;
            }
            break;
        }
        }
        if (!ok) return 0;
        // Set last, so a field whose content failed is not marked present.
        present[field] = true;
    }
    return 1;
}

namespace VorlServerReply {

namespace {

// Takes the whole tag, since the record sits under different numbers: 6 in PlayerEntries, 7 in
// PlayerQueryReply.
void Stats(CVorlElementWriter& w, int tag, const CVorlServerStats& s)
{
    w.Constructed(tag, [&](CVorlElementWriter& c) {
        c.IntegerField(0, s.games);
        c.IntegerField(1, s.rank);
        c.IntegerField(2, s.score);
        c.IntegerField(3, s.wins);
        c.IntegerField(4, s.ties);
        c.IntegerField(5, s.losses);
    });
}

// Player entries of [8] and [12]: [0] id, [1] name, [2] location, [4] rank,
// [5] comment, [6] statistics.
void PlayerEntries(CVorlElementWriter& w, int field, const std::vector<CVorlServerPlayer>& players)
{
    // Each level must write to the writer it is handed, not to an outer one, or the nesting is
    // lost. With no players the list field is still written, without items.
    w.Constructed(VorlElement::LIST_FIELD | field, [&](CVorlElementWriter& list) {
        for (const CVorlServerPlayer& p : players) {
            list.Constructed(VorlElement::SEQUENCE_ITEM, [&](CVorlElementWriter& e) {
                e.IntegerField(0, p.id);
                e.StringField(1, VorlServerText::ToWire(p.name));
                e.StringField(2, VorlServerText::ToWire(p.location));
                // The rank goes out twice: here, and as field 1 of the statistics.
                e.IntegerField(4, p.stats.rank);
                e.StringField(5, VorlServerText::ToWire(p.comment));
                Stats(e, VorlElement::LIST_FIELD | 6, p.stats);
            });
        }
    });
}

}  // namespace

bool HelloReply(std::vector<uint8_t>& out, const std::string& text, int result, const std::string& userText,
                int releaseId)
{
    // The lambda captures the arguments by reference, here and in the functions below, so it may
    // run only during the Append call.
    return Append(out, VSM_HELLO_REPLY, [&](CVorlElementWriter& w) {
        w.StringField(0, VorlServerText::ToWire(text));
        w.IntegerField(1, result);
        w.StringField(2, VorlServerText::ToWire(userText));
        w.IntegerField(3, releaseId);
    });
}

bool Redirect(std::vector<uint8_t>& out, const std::string& hostAndPort)
{
    return Append(out, VSM_REDIRECT,
                  [&](CVorlElementWriter& w) { w.StringField(0, VorlServerText::ToWire(hostAndPort)); });
}

bool RegisterReply(std::vector<uint8_t>& out, int code, const std::string& text)
{
    return Append(out, VSM_REGISTER_REPLY, [&](CVorlElementWriter& w) {
        w.IntegerField(0, code);
        w.StringField(1, VorlServerText::ToWire(text));
    });
}

bool LoginReply(std::vector<uint8_t>& out, int playerId, const std::string& token, const std::string& name)
{
    return Append(out, VSM_LOGIN_REPLY, [&](CVorlElementWriter& w) {
        w.IntegerField(0, playerId);
        w.StringField(1, VorlServerText::ToWire(token));
        // Fields 2 and 5 carry empty strings and field 4 a zero, so that the message has all
        // numbers from 0 to 5.
        w.StringField(2, CTarrowString());
        w.StringField(3, VorlServerText::ToWire(name));
        w.IntegerField(4, 0);
        w.StringField(5, CTarrowString());
    });
}

// Goes out under the same message number as LoginReply, with the code in field 0, where a login
// has the player id, and only one field after it.
bool LoginRefused(std::vector<uint8_t>& out, int code, const std::string& text)
{
    return Append(out, VSM_LOGIN_REPLY, [&](CVorlElementWriter& w) {
        w.IntegerField(0, code);
        w.StringField(1, VorlServerText::ToWire(text));
    });
}

bool SaltReply(std::vector<uint8_t>& out, const std::string& salt)
{
    return Append(out, VSM_SALT_REPLY, [&](CVorlElementWriter& w) { w.StringField(0, VorlServerText::ToWire(salt)); });
}

bool EmailCheckReply(std::vector<uint8_t>& out, int code, const std::string& salt)
{
    return Append(out, VSM_EMAIL_CHECK_REPLY, [&](CVorlElementWriter& w) {
        w.IntegerField(0, code);
        w.StringField(1, VorlServerText::ToWire(salt));
    });
}

bool Ping(std::vector<uint8_t>& out, int value)
{
    return Append(out, VSM_PING, [&](CVorlElementWriter& w) { w.IntegerField(0, value); });
}

bool ServerNotice(std::vector<uint8_t>& out, int code, const std::string& text, int toast)
{
    return Append(out, VSM_SERVER_NOTICE, [&](CVorlElementWriter& w) {
        w.IntegerField(0, code);
        w.StringField(1, VorlServerText::ToWire(text));
        w.IntegerField(2, toast);
    });
}

bool FindOpponentReply(std::vector<uint8_t>& out, const std::vector<CVorlServerPlayer>& players, int waiting,
                       int gameId, int status)
{
    return Append(out, VSM_FIND_OPPONENT_REPLY, [&](CVorlElementWriter& w) {
        PlayerEntries(w, 0, players);
        w.IntegerField(1, waiting);
        w.IntegerField(2, gameId);
        w.IntegerField(3, status);
    });
}

// The message has no fields; its number says it all.
bool CancelFindReply(std::vector<uint8_t>& out)
{
    return Append(out, VSM_CANCEL_FIND_REPLY, [](CVorlElementWriter&) {});
}

bool GameServer(std::vector<uint8_t>& out, uint64_t gameId, const std::vector<CVorlServerPlayer>& players,
                int joinFlag, const std::string& address)
{
    return Append(out, VSM_GAME_SERVER, [&](CVorlElementWriter& w) {
        w.Integer64Field(0, gameId);
        PlayerEntries(w, 1, players);
        w.IntegerField(2, joinFlag);
        w.IntegerField(3, 0);
        w.StringField(4, VorlServerText::ToWire(address));
        // Repeats the number of entries in the list of field 1, so both must come from the same
        // vector.
        w.IntegerField(5, (int)players.size());
    });
}

// The bytes go out as they are, without the text conversion that strings get.
bool GameData(std::vector<uint8_t>& out, const uint8_t* data, int size)
{
    return Append(out, VSM_GAME_DATA, [&](CVorlElementWriter& w) { w.OctetsField(0, data, size); });
}

// Same field types as the client's LeaveGame: a 64-bit game id, then an int.
bool PlayerLeft(std::vector<uint8_t>& out, uint64_t gameId, int playerId)
{
    return Append(out, VSM_PLAYER_LEFT, [&](CVorlElementWriter& w) {
        w.Integer64Field(0, gameId);
        w.IntegerField(1, playerId);
    });
}

bool PlayerQueryReply(std::vector<uint8_t>& out, int total, int offset, int filter,
                      const std::vector<CVorlServerPlayer>& players)
{
    return Append(out, VSM_PLAYER_QUERY_REPLY, [&](CVorlElementWriter& w) {
        w.IntegerField(0, total);
        w.IntegerField(1, offset);
        w.IntegerField(2, filter);
        // Not PlayerEntries, because the numbers differ: here location is 4 instead of 2, comment
        // 6 instead of 5, and the flags are added as 5.
        w.Constructed(VorlElement::LIST_FIELD | 3, [&](CVorlElementWriter& list) {
            for (const CVorlServerPlayer& p : players) {
                list.Constructed(VorlElement::SEQUENCE_ITEM, [&](CVorlElementWriter& e) {
                    e.IntegerField(0, p.id);
                    e.StringField(1, VorlServerText::ToWire(p.name));
                    e.StringField(2, CTarrowString());
                    e.StringField(3, CTarrowString());
                    e.StringField(4, VorlServerText::ToWire(p.location));
                    e.IntegerField(5, p.flags);
                    e.StringField(6, VorlServerText::ToWire(p.comment));
                    Stats(e, VorlElement::LIST_FIELD | 7, p.stats);
                });
            }
        });
    });
}

// The caller picks the message number. The layout is not the one Decode reads for relation
// messages: those end with a string in field 4, while here 4 is empty and the name is in 5.
bool Relation(std::vector<uint8_t>& out, int number, int first, int second, int kind, int value,
              const std::string& name)
{
    return Append(out, number, [&](CVorlElementWriter& w) {
        w.IntegerField(0, first);
        w.IntegerField(1, second);
        w.IntegerField(2, kind);
        w.IntegerField(3, value);
        w.StringField(4, CTarrowString());
        w.StringField(5, VorlServerText::ToWire(name));
    });
}

bool ChallengeReceived(std::vector<uint8_t>& out, int gameId, int challengerId, const std::string& name,
                       const std::string& text)
{
    return Append(out, VSM_CHALLENGE_RECEIVED, [&](CVorlElementWriter& w) {
        w.IntegerField(0, gameId);
        w.IntegerField(1, challengerId);
        w.StringField(2, VorlServerText::ToWire(name));
        w.StringField(3, VorlServerText::ToWire(text));
    });
}

// outcome is one of the ANSWER_ values. The field types match those the table lists for the
// client's own ChallengeAnswer.
bool ChallengeAnswer(std::vector<uint8_t>& out, int outcome, int gameId, int playerId, int otherId,
                     const std::string& name)
{
    return Append(out, VSM_CHALLENGE_ANSWER, [&](CVorlElementWriter& w) {
        w.IntegerField(0, outcome);
        w.IntegerField(1, gameId);
        w.IntegerField(2, playerId);
        w.IntegerField(3, otherId);
        w.StringField(4, VorlServerText::ToWire(name));
        w.StringField(5, CTarrowString());
    });
}

bool HistoryList(std::vector<uint8_t>& out, const std::vector<CVorlServerHistoryRow>& rows)
{
    return Append(out, VSM_HISTORY_LIST, [&](CVorlElementWriter& w) {
        w.Constructed(VorlElement::LIST_FIELD | 0, [&](CVorlElementWriter& list) {
            for (const CVorlServerHistoryRow& h : rows) {
                list.Constructed(VorlElement::SEQUENCE_ITEM, [&](CVorlElementWriter& e) {
                    // Keeps the low 31 bits, so that a 64-bit match number fits an int and is
                    // never negative: 2147483653 (0x80000005) goes out as 5.
                    e.IntegerField(0, (int)(h.matchNumber & 0x7FFFFFFF));
                    e.IntegerField(1, h.result);
                    e.IntegerField(2, h.points);
                    e.IntegerField(3, h.opponentId);
                    e.StringField(4, VorlServerText::ToWire(h.opponentName));
                    e.StringField(5, VorlServerText::ToWire(h.played));
                });
            }
        });
    });
}

// Mind the units: displaySeconds is in seconds but closeDelayMs in milliseconds, so 5000 there is
// five seconds.
bool Advert(std::vector<uint8_t>& out, const std::string& text, const std::string& link,
            const std::vector<uint8_t>& image, int displaySeconds, int closeDelayMs,
            const std::vector<int>& frameDurations)
{
    return Append(out, VSM_ADVERT, [&](CVorlElementWriter& w) {
        w.StringField(0, VorlServerText::ToWire(text));
        w.StringField(1, VorlServerText::ToWire(link));
        w.OctetsField(2, image.data(), (int)image.size());
        w.IntegerField(3, displaySeconds);
        w.IntegerField(4, closeDelayMs);
        w.IntegerListField(5, frameDurations.data(), (int)frameDurations.size());
        w.StringField(6, CTarrowString());
    });
}

}  // namespace VorlServerReply
