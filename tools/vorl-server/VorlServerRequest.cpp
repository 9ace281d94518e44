/*
 * Turns the bytes of a client message into typed fields that the getters return by number. Decode
 * finds the message in CLIENT_MESSAGES, then walks the elements, checks each known one against the
 * type in the table and stores it in the array for that type, marking it present. The getters ask
 * Has first, so a missing field gives a default rather than a stale or invalid slot. The same
 * table, with a second list for the server's messages, supplies the names.
 */
#include "VorlServerRequest.h"

#include "core/TarrowString.h"
#include "net/VorlElementReader.h"
#include "VorlServerText.h"

namespace {

struct FieldSpec {
    int number;
    VorlServerFieldType type;
};

// Places left out of an initializer are zero, which reads as field 0 of type VSF_INT and not as an
// end. A shorter list therefore needs END: without it, Logout would accept a field 0.
struct MessageSpec {
    int number;
    const char* name;
    FieldSpec fields[VSM_MAX_FIELDS];
};

// Client messages, with the fields the client writes. A spec's field list
// ends at the first entry of number -1 (or after VSM_MAX_FIELDS).
const FieldSpec END = {-1, VSF_INT};

// Hello fills all 17 places and so has no END. Field numbers must stay below VSM_MAX_FIELDS,
// because Decode uses them as indexes into the request's arrays.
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

// Holds just the names that CLIENT_MESSAGES lacks. Ping, GameData and ChallengeAnswer are also
// sent by the server, but VorlServerMessageName finds them in the client table first.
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
    {VSM_IMAGE_DATA, "ImageData"},
};

int FindSpec(int number)
{
    for (int i = 0; i < CLIENT_MESSAGE_COUNT; ++i)
        if (CLIENT_MESSAGES[i].number == number) return i;
    return -1;
}

const FieldSpec* FindField(const MessageSpec& spec, int field)
{
    // The bound is tested before the number, so a full list such as Hello's ends without a read
    // past the array.
    for (int i = 0; i < VSM_MAX_FIELDS && spec.fields[i].number >= 0; ++i)
        if (spec.fields[i].number == field) return &spec.fields[i];
    return nullptr;
}

// Text and List return references, so a missing field needs an object that outlives the call.
const std::string EMPTY_TEXT;
const std::vector<int> EMPTY_LIST;

}  // namespace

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

// Has checks the range too, so a field of 17 gives the empty text instead of an index past the
// array. A field present with another type gives its unused slot here, which is also empty.
const std::string& CVorlServerRequest::Text(int field) const
{
    return Has(field) ? texts[field] : EMPTY_TEXT;
}

const uint8_t* CVorlServerRequest::Octets(int field, int& size) const
{
    size = Has(field) ? octetSizes[field] : 0;
    return Has(field) ? octets[field] : nullptr;
}

const std::vector<int>& CVorlServerRequest::List(int field) const
{
    return Has(field) ? lists[field] : EMPTY_LIST;
}

// Expects a fresh object for each message, as present is set field by field and not cleared at the
// start. After a result of 0, fields read before the bad one are still marked present, so the
// result must be checked before any field is used.
int CVorlServerRequest::Decode(const uint8_t* bytes, int size)
{
    CVorlElementReader r;
    number = r.OpenMessage(bytes, size);
    if (number < 0) return 0;
    spec = FindSpec(number);
    // number is already set, so GetName can still name a message that is only in the server's
    // list.
    if (spec < 0) return 4;
    const MessageSpec& table = CLIENT_MESSAGES[spec];
    while (!r.AtEnd()) {
        // The tag is only peeked at, because an unknown field is skipped as a whole element, tag
        // included. A known one has its tag consumed after the shape check.
        const int tag = r.PeekByte();
        const int field = tag & VorlElement::NUMBER_MASK;
        const FieldSpec* f = FindField(table, field);
        if (!f) {
            if (!r.SkipElement()) return 0;
            continue;
        }
        const bool list = (tag & 0xE0) == VorlElement::LIST_FIELD;
        const bool primitive = (tag & 0xE0) == VorlElement::FIELD;
        // The top three bits of the tag give the shape: an integer list must come as a list, every
        // other type as a plain field.
        if (f->type == VSF_INT_LIST ? !list : !primitive) return 0;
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
            // Keeps the 64 bits in the signed slot; Int64 casts them back, so values from 2^63 up
            // return unchanged.
            ints[field] = (int64_t)v;
            break;
        }
        case VSF_STRING: {
            CTarrowString text;
            ok = r.String(text);
            if (ok) texts[field] = VorlServerText::FromWire(text);
            break;
        }
        case VSF_OCTETS:
            ok = r.Octets(octets[field], octetSizes[field]);
            break;
        case VSF_INT_LIST: {
            CVorlElementReader items;
            ok = r.Content(items);
            // If a field is repeated, the later list replaces the earlier one instead of extending
            // it.
            lists[field].clear();
            while (ok && !items.AtEnd()) {
                int v = 0;
                ok = items.SkipIf(VorlElement::INTEGER_ITEM) && items.Integer(v);
                if (ok) lists[field].push_back(v);
                // A list of 64 items passes; the 65th is stored and then fails the whole message,
                // which bounds how far one list can grow.
                if (lists[field].size() > 64) ok = false;
            }
            break;
        }
        }
        if (!ok) return 0;
        // Set only after a successful read, so a field whose first read fails is not reported by
        // Has.
        present[field] = true;
    }
    return 1;
}

