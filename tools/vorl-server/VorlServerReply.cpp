/*
 * Builds the server's messages: each public function hands a content lambda to Append, which runs
 * it once to measure and again to write at the end of out. The lambda must therefore write the
 * same fields both times. If measuring fails, out is untouched, and if the second pass fails, it
 * is cut back to its old length, so messages already in it survive. Strings from the caller go
 * through VorlServerText::ToWire, and some fields are written with a fixed empty string or 0 to
 * hold their number.
 */
#include "VorlServerReply.h"

#include "core/TarrowString.h"
#include "VorlServerText.h"

namespace VorlServerReply {

namespace {

// The caller gives the tag because the entries number this element differently: field 6 in
// PlayerEntries, field 7 in PlayerQueryReply.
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
    // The number of the list comes from the caller, 0 in FindOpponentReply and 1 in GameServer.
    // With no players the list is still written, without items.
    w.Constructed(VorlElement::LIST_FIELD | field, [&](CVorlElementWriter& list) {
        for (const CVorlServerPlayer& p : players) {
            list.Constructed(VorlElement::SEQUENCE_ITEM, [&](CVorlElementWriter& e) {
                e.IntegerField(0, p.id);
                e.StringField(1, VorlServerText::ToWire(p.name));
                e.StringField(2, VorlServerText::ToWire(p.location));
                // Number 3 is left out of this entry, so the rank is field 4 although it is
                // written fourth, after 0, 1 and 2.
                e.IntegerField(4, p.stats.rank);
                e.StringField(5, VorlServerText::ToWire(p.comment));
                Stats(e, VorlElement::LIST_FIELD | 6, p.stats);
            });
        }
    });
}

}  // namespace

// text and userText have the same type, so exchanging them still compiles; only the argument order
// puts them in fields 0 and 2.
bool HelloReply(std::vector<uint8_t>& out, const std::string& text, int result, const std::string& userText,
                int releaseId)
{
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

// Shares its message number with LoginRefused. Field 0 holds the player id here and a code there,
// and field 1 the token or the refusal text, so a reader has to tell the two apart by the value of
// field 0 or by the fields that follow.
bool LoginReply(std::vector<uint8_t>& out, int playerId, const std::string& token, const std::string& name)
{
    return Append(out, VSM_LOGIN_REPLY, [&](CVorlElementWriter& w) {
        w.IntegerField(0, playerId);
        w.StringField(1, VorlServerText::ToWire(token));
        w.StringField(2, CTarrowString());
        w.StringField(3, VorlServerText::ToWire(name));
        w.IntegerField(4, 0);
        w.StringField(5, CTarrowString());
    });
}

// Ends after field 1, while LoginReply goes on to field 5.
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

// The salt field is written whatever the code is; a caller without a salt passes an empty string.
bool EmailCheckReply(std::vector<uint8_t>& out, int code, const std::string& salt)
{
    return Append(out, VSM_EMAIL_CHECK_REPLY, [&](CVorlElementWriter& w) {
        w.IntegerField(0, code);
        w.StringField(1, VorlServerText::ToWire(salt));
    });
}

// Has the number and the single integer field of the client's Ping in the request tables, so a
// value can travel either way in the same form.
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

// gameId is an int here, while GameServer and PlayerLeft take 64 bits, so a larger id would be
// narrowed before it gets here.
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

bool CancelFindReply(std::vector<uint8_t>& out)
{
    // The content writes nothing, so the message has no fields.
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
        // Taken from the same vector as the list in field 1, so the two agree: two players give 2.
        w.IntegerField(5, (int)players.size());
    });
}

// data must not point into out: Append grows out before the second pass reads data, and growing
// may move the bytes.
bool GameData(std::vector<uint8_t>& out, const uint8_t* data, int size)
{
    return Append(out, VSM_GAME_DATA, [&](CVorlElementWriter& w) { w.OctetsField(0, data, size); });
}

bool PlayerLeft(std::vector<uint8_t>& out, uint64_t gameId, int playerId)
{
    return Append(out, VSM_PLAYER_LEFT, [&](CVorlElementWriter& w) {
        w.Integer64Field(0, gameId);
        w.IntegerField(1, playerId);
    });
}

// total is sent as given and not worked out from players, so a page of 20 entries can go out with
// a total of 300.
bool PlayerQueryReply(std::vector<uint8_t>& out, int total, int offset, int filter,
                      const std::vector<CVorlServerPlayer>& players)
{
    return Append(out, VSM_PLAYER_QUERY_REPLY, [&](CVorlElementWriter& w) {
        w.IntegerField(0, total);
        w.IntegerField(1, offset);
        w.IntegerField(2, filter);
        w.Constructed(VorlElement::LIST_FIELD | 3, [&](CVorlElementWriter& list) {
            for (const CVorlServerPlayer& p : players) {
                // Not the layout of PlayerEntries: the location is field 4 instead of 2, the
                // comment 6 instead of 5 and the statistics 7 instead of 6, flags take field 5,
                // and the rank appears only inside the statistics. Sharing that helper would put
                // values under the wrong numbers.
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

// The caller picks the message number, so different relation messages share this layout. The name
// goes in field 5 after an empty field 4, whereas the client's relation messages carry their
// string in field 4.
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

// Uses the number and field types of the client's ChallengeAnswer in the request tables, four
// integers and then two strings; the second string is always empty here.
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
                    // Keeps the low 31 bits so that the number fits a non-negative int:
                    // 2147483653, which is 2^31 + 5, goes out as 5.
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

bool ImageData(std::vector<uint8_t>& out, int playerId, const std::vector<uint8_t>& image)
{
    return Append(out, VSM_IMAGE_DATA, [&](CVorlElementWriter& w) {
        w.IntegerField(0, playerId);
        w.IntegerField(1, 0);
        // An empty image is passed with size 0, and the field is still written.
        w.OctetsField(2, image.data(), (int)image.size());
    });
}

// Both times are written without conversion, so the caller supplies each in the unit its name
// states.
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
        // All durations go into one list field; an empty vector passes a count of 0.
        w.IntegerListField(5, frameDurations.data(), (int)frameDurations.size());
        w.StringField(6, CTarrowString());
    });
}

}  // namespace VorlServerReply
