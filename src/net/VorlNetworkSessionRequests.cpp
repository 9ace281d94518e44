// The session's requests: each encodes one message and hands it to a link.
#include "net/VorlNetworkSession.h"

#include <stdlib.h>
#include <time.h>

#include "core/TarrowMD5.h"
#include "net/IVorlSessionHost.h"
#include "net/VorlLobby.h"
#include "net/VorlMessages.h"
#include "net/VorlNetworkSessionSend.h"

using namespace VorlCodec;

namespace {

// The hello and the link query both take the id from here, so an empty id from the host becomes
// "Ovi" in both. The host is used unchecked; callers test it first.
CTarrowString ResellerId(IVorlSessionHost* host)
{
    CTarrowString id = host->GetResellerId();
    if (id.IsEmpty()) id = CTarrowString("Ovi");
    return id;
}

}  // namespace

// --- login-type requests ---

void CVorlNetworkSession::SendHello()
{
    if (!lobbyEngine || !host) return;
    CTarrowString info[6];
    host->GetDeviceInfo(info);
    CTarrowString client;
    client.Format(L"standalone-id:%d;full-version:%d;standalone-version:%s;opengl:%d;user-agent:%s",
                  host->GetGameId(), host->IsFullVersion() ? 1 : 0, host->GetGameVersion(), 1, info[5]);
    const int width = host->GetScreenWidth();
    const int height = host->GetScreenHeight();
    const CTarrowString reseller = ResellerId(host);
    const CTarrowString anyAddress("0.0.0.0");
    // SendMessage calls the encoder twice, first with a null buffer to learn the size and then to
    // write, and sends only when both sizes agree. What the encoder uses is therefore read into
    // locals beforehand.
    SendMessage(lobbyEngine, [&](uint8_t* o, int c) {
        return EncodeHello(o, c, 1, width, height, info[0], info[4], 1, 1, anyAddress, anyAddress, 25, client,
                           reseller, info[2], 1, info[3], 0, 3);
    });
}

// Returns 1 when the observer got the login slot and 0 when it was refused. The outcome of the
// send is not part of the result.
int CVorlNetworkSession::RequestSalt(const CTarrowString& name, LoginObserver* observer)
{
    // There is one slot for a waiting observer. While another observer holds it the request is
    // refused, but the same observer may ask again.
    if (!lobbyEngine || (pendingLogin && pendingLogin != observer)) return 0;
    pendingLogin = observer;
    SendMessage(lobbyEngine, [&](uint8_t* o, int c) { return EncodeSaltRequest(o, c, name); });
    return 1;
}

// Takes over the observer slot whoever held it, unlike RequestSalt. The digest goes out as given;
// no hashing happens here.
int CVorlNetworkSession::Login(const CTarrowString& name, const CTarrowString& digest, LoginObserver* observer)
{
    // The lobby state is the low byte of status, so it is masked before comparing.
    if (!lobbyEngine || (status & 0xFF) == LOBBY_NONE) return 0;
    pendingLogin = observer;
    const CTarrowString none;
    if (!SendMessage(lobbyEngine, [&](uint8_t* o, int c) { return EncodeLogin(o, c, name, digest, 1, none); }))
        return 0;
    // A link lost while sending has already ended in state 0.
    if ((status & 0xFF) == LOBBY_NONE) return 0;
    // Set only after a successful send and a second look at the state; otherwise a link lost
    // during the send would be shown as a login under way.
    SetLobbyStatus(LOBBY_LOGIN_SENT);
    loginTimer = 0.0f;
    return 1;
}

// The observer replaces the one in pendingLogin without a check.
void CVorlNetworkSession::CheckEmail(const CTarrowString& email, const CTarrowString& text, LoginObserver* observer)
{
    if (!lobbyEngine) return;
    pendingLogin = observer;
    SendMessage(lobbyEngine, [&](uint8_t* o, int c) { return EncodeEmailCheck(o, c, email, text); });
}

// Stores no observer, so pendingLogin stays as it was. The encoder takes the digest before the
// email, the reverse of the parameters here. A null link is handled by SendMessage, which then
// returns 0.
void CVorlNetworkSession::Register(const CTarrowString& name, const CTarrowString& email,
                                   const CTarrowString& digest, const CTarrowString& text3,
                                   const CTarrowString& text4, int number5)
{
    SendMessage(lobbyEngine,
                [&](uint8_t* o, int c) { return EncodeRegister(o, c, name, digest, email, text3, text4, number5); });
}

// Sends only on a connected link with a login sent or completed. The status is left alone here.
void CVorlNetworkSession::SendLogout()
{
    const int state = status & 0xFF;
    if (!lobbyEngine || !lobbyEngine->IsConnected() || (state != LOBBY_LOGIN_SENT && state != LOBBY_LOGGED_IN))
        return;
    SendMessage(lobbyEngine, [](uint8_t* o, int c) { return EncodeLogout(o, c); });
}

// The salt follows the password and the joined text is replaced by its MD5 hex digest: "abc" with
// salt "12" hashes "abc12". The work is done on a copy, so out may be the same string as an input.
void CVorlNetworkSession::HashPassword(CTarrowString& out, const CTarrowString& password, const CTarrowString& salt)
{
    CTarrowString text(password);
    text.Append(salt);
    TE_MakeMD5Hex(text);
    out = text;
}

// --- lobby requests ---

int64_t CVorlNetworkSession::QueryKey(int filter, int offset)
{
    // The filter in the high word for every offset, -1 (the count) too.
    return (int64_t)(((uint64_t)(uint32_t)filter << 32) | (uint32_t)offset);
}

// Returns the key under which the callback waits, or -1 when no query was entered. Filter 2 with
// offset 10 gives 2 * 2^32 + 10 = 8589934602.
int64_t CVorlNetworkSession::QueryPlayers(int filter, const CTarrowString& search, int a, int b, int offset,
                                          int count, QueryPlayersCallback callback, void* context)
{
    if (!lobbyEngine) return -1;
    imagePending = 0;
    const int64_t key = QueryKey(filter, offset);
    // One query for each filter and offset can wait at a time; a repeat is refused before anything
    // is sent.
    if (pendingQueries.Find(key) >= 0) return -1;
    if (!SendMessage(lobbyEngine,
                     [&](uint8_t* o, int c) { return EncodePlayerQuery(o, c, filter, offset, count, search, a, b); }))
        return -1;
    // Entered only after the send succeeded, so a failed send leaves no entry waiting for an
    // answer.
    const PendingQuery query = { callback, context };
    if (pendingQueries.Insert(key, query) < 0) return -1;
    return key;
}

void CVorlNetworkSession::RequestHistory(int a, int b)
{
    if (!host) return;
    const int game = host->GetGameId();
    SendMessage(lobbyEngine, [&](uint8_t* o, int c) { return EncodeHistoryRequest(o, c, game, a, b); });
}

// A search that is still open is cancelled first, so the cancel message precedes the new search on
// the link.
void CVorlNetworkSession::FindOpponent(int mode, int players)
{
    if (!lobbyEngine) return;
    const int game = host->GetGameId();
    if (searchOpen) SendMessage(lobbyEngine, [&](uint8_t* o, int c) { return EncodeCancelFind(o, c, game); });
    SendMessage(lobbyEngine, [&](uint8_t* o, int c) { return EncodeFindOpponent(o, c, game, mode, players); });
    searchOpen = 1;
}

void CVorlNetworkSession::CancelFindOpponent()
{
    if (!lobbyEngine || !searchOpen) return;
    const int game = host->GetGameId();
    SendMessage(lobbyEngine, [&](uint8_t* o, int c) { return EncodeCancelFind(o, c, game); });
    searchOpen = 0;
}

void CVorlNetworkSession::Challenge(const CTarrowArray<int>& playerIds, const CTarrowString& text)
{
    if (!lobbyEngine) return;
    const int game = host->GetGameId();
    SendMessage(lobbyEngine, [&](uint8_t* o, int c) {
        return EncodeChallenge(o, c, game, playerIds.items, playerIds.count, text);
    });
}

// The encoder takes accept first and the challenge id after the game id. The player id sent is the
// session's own, and the text before the caller's is empty.
void CVorlNetworkSession::AnswerChallenge(int challengeId, int accept, const CTarrowString& text)
{
    if (!lobbyEngine) return;
    const int game = host->GetGameId();
    const CTarrowString none;
    SendMessage(lobbyEngine, [&](uint8_t* o, int c) {
        return EncodeChallengeAnswer(o, c, accept, game, challengeId, ownPlayerId, none, text);
    });
}

// Kinds 0 and 1 are sent as requests, kinds 2 and 3 as replies numbered 0 and 1, so kind 3 goes
// out as reply 1. The two player ids change places between the forms. Other kinds send nothing.
void CVorlNetworkSession::SendRelation(int playerId, int kind, int value, const CTarrowString& text)
{
    if (kind == 0 || kind == 1) {
        SendMessage(lobbyEngine, [&](uint8_t* o, int c) {
            return EncodeRelationRequest(o, c, playerId, ownPlayerId, kind, value, text);
        });
    } else if (kind == 2 || kind == 3) {
        SendMessage(lobbyEngine, [&](uint8_t* o, int c) {
            return EncodeRelationReply(o, c, ownPlayerId, playerId, kind - 2, value, text);
        });
    }
}

// --- game-link requests ---

void CVorlNetworkSession::JoinGame()
{
    if (!gameEngine) return;
    // Without a lobby the player count is sent as 0.
    const int players = lobby ? lobby->GetPlayerCount() : 0;
    const int game = host->GetGameId();
    SendMessage(gameEngine, [&](uint8_t* o, int c) {
        return EncodeJoinGame(o, c, 1, currentGameId, players, gameFlag, ownPlayerId, game);
    });
}

void CVorlNetworkSession::SendGameData(const void* bytes, int length)
{
    // A null pointer is accepted only with length 0, which still goes on to the encoder.
    if (length < 0 || (length > 0 && !bytes)) return;
    SendMessage(gameEngine, [&](uint8_t* o, int c) { return EncodeGameData(o, c, bytes, length); });
}

// Each array goes with its own count, so matching ids to places is up to the caller.
void CVorlNetworkSession::ReportResult(const CTarrowArray<int>& playerIds, const CTarrowArray<int>& places)
{
    if (!gameEngine) return;
    const int game = host->GetGameId();
    SendMessage(gameEngine, [&](uint8_t* o, int c) {
        return EncodeGameResult(o, c, currentGameId, game, 0, playerIds.items, playerIds.count, places.items,
                                places.count);
    });
}

// With keep set only the message is sent; the link and the lobby's players stay.
void CVorlNetworkSession::LeaveGame(int keep)
{
    if (!gameEngine) return;
    SendMessage(gameEngine, [&](uint8_t* o, int c) { return EncodeLeaveGame(o, c, currentGameId, keep ? 1 : 0); });
    if (keep) return;
    // The engine lets the message out before the link goes down.
    DisconnectGame();
    if (lobby) lobby->DeletePlayers();
}

// --- requests without a caller in this program ---

void CVorlNetworkSession::RequestImage(int a, int b, const CTarrowString& name, ImageCallback callback,
                                       void* context)
{
    // A negative imageTimer means no request is running. Zero or more blocks a second one, so the
    // single callback slot serves one request at a time.
    if (!lobbyEngine || imageTimer >= 0.0f) return;
    // A null callback leaves the earlier callback, context and name in place.
    if (callback) {
        imageCallback = callback;
        imageContext = context;
        imageName = name;
    }
    SendMessage(lobbyEngine, [&](uint8_t* o, int c) { return EncodeImageRequest(o, c, a, b); });
    imagePending = 1;
    imageTimer = 0.0f;
}

void CVorlNetworkSession::SendBareRequest()
{
    SendMessage(lobbyEngine, [](uint8_t* o, int c) { return EncodeBareRequest(o, c); });
}

// The payload is a zero byte, the low byte of the own player id, the unit count in four bytes and
// then two bytes per unit, low byte first. "Hi" gives count 2 and 6 + 4 = 10 bytes.
void CVorlNetworkSession::SendTextMessage(const CTarrowString& text)
{
    if (!lobbyEngine || text.IsEmpty()) return;
    // Longer text is cut to 250 units, which the fixed payload buffer is sized for.
    const int n = text.GetLength() < 250 ? text.GetLength() : 250;
    uint8_t payload[6 + 2 * 250];
    payload[0] = 0;
    payload[1] = (uint8_t)ownPlayerId;
    TE_WriteU32LE(payload + 2, (uint32_t)n);
    for (int i = 0; i < n; i++) {
        payload[6 + 2 * i] = (uint8_t)text[i];
        payload[7 + 2 * i] = (uint8_t)(text[i] >> 8);
    }
    const int size = 6 + 2 * n;
    SendMessage(lobbyEngine, [&](uint8_t* o, int c) { return EncodeTextMessage(o, c, payload, size); });
}

int CVorlNetworkSession::SendAccountRequest(int number0, const CTarrowString& text1, const CTarrowString& text2,
                                            const CTarrowString& text3, const CTarrowString& text4, int number5,
                                            LoginObserver* observer)
{
    if (status == 0 || !lobbyEngine) return 0;
    SendMessage(lobbyEngine, [&](uint8_t* o, int c) {
        return EncodeAccountRequest(o, c, number0, text1, text2, text3, text4, number5);
    });
    pendingLogin = observer;
    return 1;
}

void CVorlNetworkSession::MakeRandomText(CTarrowString& out, int minimum, int maximum, int seed)
{
    static const char alphabet[] = "AaBbCcDdEeFfGgHhIiJjKkLlMmNnOoPpQqRrSsTtUuVvWwXxYyZz0123456789-_";
    srand((unsigned)time(nullptr) + (unsigned)seed);
    // Keeps the modulus below at 1 or more: minimum 5 with maximum 3 becomes 5 to 5.
    if (maximum < minimum) maximum = minimum;
    // Both ends are included: 4 to 8 takes a remainder of 0 to 4 and adds 4.
    const int length = minimum + rand() % (maximum - minimum + 1);
    if (length <= 0) {
        out.Empty();
        return;
    }
    TarrowChar* units = out.AllocBuffer(length + 1);
    // The alphabet has exactly 64 characters, so the remainder covers each of them and never
    // reaches the closing zero. A change to one needs a change to the other.
    for (int i = 0; i < length; i++) units[i] = (TarrowChar)alphabet[rand() % 64];
}

// --- strings for web links ---

void CVorlNetworkSession::BuildLinkQuery()
{
    // Without a host the earlier linkQuery is kept.
    if (!host) return;
    const CTarrowString reseller = ResellerId(host);
    // A release id of 0 is left out altogether: game 12 gives "&game=12&rid=Ovi" when the host has
    // no reseller id.
    if (releaseId != 0)
        linkQuery.Format(L"&game=%d&release=%d&rid=%s", host->GetGameId(), releaseId, reseller);
    else
        linkQuery.Format(L"&game=%d&rid=%s", host->GetGameId(), reseller);
}

// The result refers to the member webCheck, so the next call overwrites it. Without a host the key
// and device text are empty, and the digest is still made.
const CTarrowString& CVorlNetworkSession::MakeWebCheck()
{
    CTarrowString info[6];
    CTarrowString key;
    if (host) {
        host->GetDeviceInfo(info);
        key = host->GetGameKey();
    }
    // The parts are joined without separators, so their order is part of the result. Player 7, key
    // "k", token "t", device text "d" and release 3 give "7ktd3", which is then hashed.
    webCheck.Format(L"%d%s%s%s%d", ownPlayerId, key, token, info[2], releaseId);
    TE_MakeMD5Hex(webCheck);
    return webCheck;
}
