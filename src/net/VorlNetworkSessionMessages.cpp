// The session's dispatch of every whole message of its two links.
#include "net/VorlNetworkSession.h"

#include "net/IVorlSessionHost.h"
#include "net/VorlElement.h"
#include "net/VorlLobby.h"
#include "net/VorlMessages.h"
#include "net/VorlNetworkSessionSend.h"
#include "net/VorlPlayer.h"

using namespace VorlCodec;

namespace {

// "host:port" as the servers send it: a host before the first ':' and a
// decimal port from 1 to 65535 after it (blanks before it skipped, text
// after its digits ignored). 1, or 0 with nothing stored.
int ParseAddress(const CTarrowString& address, CTarrowString& host, int& port)
{
    const int colon = address.FindChar(':');
    const int length = address.GetLength();
    // Rejects a colon at index 0, which would mean an empty host, and any result outside the text.
    // An empty address fails here whatever the search returns, since its length is 0.
    if (colon <= 0 || colon >= length) return 0;
    int at = colon + 1;
    while (at < length && (address[at] == ' ' || address[at] == '\t')) at++;
    int value = 0, digits = 0;
    for (; at < length && address[at] >= '0' && address[at] <= '9'; at++, digits++) {
        value = value * 10 + (address[at] - '0');
        // Tested after each digit, so value is at most 65535 before the next multiplication and
        // the int can't overflow. "99999" is refused at its fifth digit, while leading zeros do no
        // harm: "0080" gives 80.
        if (value > 65535) return 0;
    }
    if (digits == 0 || value < 1) return 0;
    // The outputs are written after the last check, so a refusal leaves the caller's variables
    // alone. "abc:70x" stores "abc" and 70.
    host = CTarrowString(address, 0, colon);
    port = value;
    return 1;
}

// Texts for refused logins, chosen by the negative id of the reply. OnLoginReply doesn't come here
// for -1 and -8, because those replies bring their own message.
const wchar_t* LoginErrorText(int playerId)
{
    switch (playerId) {
    case -2:
    case -3:
        return L"Please check your player name and password.";
    case -4:
        return L"Player is banned.";
    case -7:
        return L"You are already logged in.";
    default:
        return L"Something went wrong, please try again.";
    }
}

// Enough players with distinct ids for a match.
int HasPlayers(const CTarrowPtrList& entries, int minimum, int maximum)
{
    // A scratch lobby does the counting, so the session's own lobby stays unchanged when the list
    // turns out too short.
    CVorlLobby check;
    check.Init(minimum, maximum);
    check.Refill(entries);
    const int n = check.GetPlayerCount();
    check.Clear();
    // Two players is the floor even when minimum is lower: with a minimum of 1, a single player
    // still gives 0.
    return n >= minimum && n >= 2;
}

}  // namespace

// Leaves pendingLogin set, unlike OnLoginReply, so the same observer can still hear of later
// events. Does nothing when no observer is waiting.
void CVorlNetworkSession::LoginFailed(const CTarrowString& message)
{
    if (pendingLogin) pendingLogin->OnLoginFailed(this, message);
}

void CVorlNetworkSession::LoginFailed(const wchar_t* message)
{
    LoginFailed(CTarrowString(message));
}

// The tag only selects the handler. Each handler gets the complete message again, tag included,
// and decodes it itself.
void CVorlNetworkSession::HandleLobbyMessage(const uint8_t* bytes, int size)
{
    const int number = VorlElement::ReadMessageTag(bytes, size);
    switch (number) {
    case VORL_MSG_REDIRECT:
        OnRedirect(bytes, size);
        break;
    case VORL_MSG_HELLO_REPLY:
        OnHelloReply(bytes, size);
        break;
    case VORL_MSG_LOGIN_REPLY:
        OnLoginReply(bytes, size);
        break;
    case VORL_MSG_GAME_SERVER:
        OnLobbyGameServer(bytes, size);
        break;
    case VORL_MSG_PLAYER_QUERY_REPLY:
        OnPlayerQueryReply(bytes, size);
        break;
    case VORL_MSG_PING:
        // The link the ping came in on is passed along, so that the answer goes back over the same
        // link.
        OnPing(lobbyEngine, bytes, size);
        break;
    case VORL_MSG_IMAGE_DATA:
        OnImageData(bytes, size);
        break;
    default:
        OnOtherLobbyMessage(number, bytes, size);
        break;
    }
}

void CVorlNetworkSession::HandleGameMessage(const uint8_t* bytes, int size)
{
    const int number = VorlElement::ReadMessageTag(bytes, size);
    switch (number) {
    case VORL_MSG_GAME_SERVER:
        OnGameLinkGameServer(bytes, size);
        break;
    case VORL_MSG_GAME_DATA: {
        // The bytes live on this stack frame, so observers must copy what they want to keep after
        // OnGameData returns.
        uint8_t data[GAME_DATA_CAPACITY];
        int copied = 0;
        if (DecodeGameData(bytes, size, data, sizeof data, copied) != 1) break;
        gameObservers.Notify([&](GameObserver* o) { o->OnGameData(this, data, copied); });
        break;
    }
    case VORL_MSG_PING:
        OnPing(gameEngine, bytes, size);
        break;
    case VORL_MSG_PLAYER_LEFT: {
        uint64_t game = 0;
        int player = 0;
        // A notice that carries another game's id is ignored, so the departure isn't reported for
        // the current game.
        if (DecodePlayerLeft(bytes, size, game, player) != 1 || game != currentGameId) break;
        gameObservers.Notify([&](GameObserver* o) { o->OnPlayerLeft(this, player); });
        break;
    }
    case VORL_MSG_SERVER_NOTICE:
        // The one lobby kind a game server may send: a text for the user.
        OnOtherLobbyMessage(number, bytes, size);
        break;
    default:
        // Lobby replies, redirects and logins come only on the lobby link.
        break;
    }
}

// Moves the session to another lobby server. Both links go down before the address is looked at,
// so an unusable address leaves the session without a link.
void CVorlNetworkSession::OnRedirect(const uint8_t* bytes, int size)
{
    DisconnectGame();
    DropLobbyLink();
    CTarrowString address;
    DecodeRedirect(bytes, size, address);
    CTarrowString target;
    int port = 0;
    if (address.GetLength() > 255 || !ParseAddress(address, target, port)) return;
    // Handing over the observer that is already waiting lets a login begun before the redirect
    // carry on at the new server.
    Connect(target, port, pendingLogin);
}

void CVorlNetworkSession::OnHelloReply(const uint8_t* bytes, int size)
{
    CTarrowString text, notice;
    int result = 0, release = 0;
    const int decoded = DecodeHelloReply(bytes, size, text, result, notice, release);
    // Any hello reply stops the timer, a refusal too, so the time-out can't report a second
    // failure for the same hello.
    helloTimer = -1.0f;
    // Taken over before the verdict, so a refused client also has the new release number in its
    // link query.
    if (release > 0) {
        releaseId = release;
        BuildLinkQuery();
    }
    if (decoded == 1 && result >= 0) {
        SetLobbyStatus(LOBBY_HELLO_ACCEPTED);
        return;
    }
    DisconnectGame();
    DropLobbyLink();
    // With a notice the refusal is reported as a required update; without one it becomes a plain
    // login failure. The links are already down when the observer hears of it.
    if (!pendingLogin) return;
    if (notice.IsEmpty()) LoginFailed(L"Unknown error");
    else pendingLogin->OnUpdateRequired(this, notice);
}

void CVorlNetworkSession::OnLoginReply(const uint8_t* bytes, int size)
{
    loginTimer = -1.0f;
    LoginObserver* observer = pendingLogin;
    if (!observer) return;
    // A refusal leaves the session's own id, token and name as they were.
    int id = ownPlayerId, number4 = 0;
    CTarrowString replyToken, text2, name, text5;
    DecodeLoginReply(bytes, size, id, replyToken, text2, name, number4, text5);
    // Cleared before the observer is called through the local copy, so a new request it starts
    // from the callback isn't wiped out afterwards.
    pendingLogin = nullptr;
    if (id >= 0) {
        // Id, token and name are stored before the state changes, so code that runs on the change
        // to LOBBY_LOGGED_IN already finds the new values.
        ownPlayerId = id;
        token = replyToken;
        ownName = name;
        SetLobbyStatus(LOBBY_LOGGED_IN);
        observer->OnLoggedIn(this, id, ownName, token, text2, text5, number4);
        return;
    }
    // For these two codes the token field holds the text to show to the user; the other refusals
    // get a fixed text.
    if (id == -1 || id == -8) observer->OnLoginFailed(this, replyToken);
    else observer->OnLoginFailed(this, CTarrowString(LoginErrorText(id)));
}

void CVorlNetworkSession::OnLobbyGameServer(const uint8_t* bytes, int size)
{
    // Ignored while the game byte of the status is set or the engine has a link: a status of 0x105
    // masks to 0x100, so a running game isn't replaced.
    if ((status & 0xFF00) || !gameEngine || gameEngine->HasLink()) return;
    CVorlGameServerInfo info;
    CTarrowString target;
    int port = 0;
    const int decoded = DecodeGameServer(bytes, size, info);
    if (decoded == 1 && ParseAddress(info.address, target, port)) {
        if (lobby) lobby->Refill(info.players);
        currentGameId = info.gameId;
        // Stored before the connect, whose join message carries it.
        gameFlag = info.joinFlag ? 1 : 0;
        // Drops bytes left from an earlier game link, which would otherwise be joined to the front
        // of the new link's first message.
        gameStream.Reset();
        // The search counts as over only once the link is up. Until then searchOpen keeps
        // challenges and adverts from being passed on.
        if (gameEngine->Connect(target, port, host->GetNetConnection()) == 1) searchOpen = 0;
    }
    VorlDeleteRecords<CVorlPlayerEntry>(info.players);
}

// The list is tried out in HasPlayers first; the real lobby is refilled and the observers are told
// only when it suffices for a match. The decoded entries are freed on both paths.
void CVorlNetworkSession::OnGameLinkGameServer(const uint8_t* bytes, int size)
{
    CVorlGameServerInfo info;
    if (DecodeGameServer(bytes, size, info) == 1 && lobby &&
        HasPlayers(info.players, lobby->minPlayers, lobby->maxPlayers)) {
        lobby->Refill(info.players);
        VorlDeleteRecords<CVorlPlayerEntry>(info.players);
        gameObservers.Notify([&](GameObserver* o) { o->OnGameReady(this, ownPlayerId, gameFlag); });
        return;
    }
    VorlDeleteRecords<CVorlPlayerEntry>(info.players);
}

void CVorlNetworkSession::OnPlayerQueryReply(const uint8_t* bytes, int size)
{
    int total = 0, offset = 0, filter = 0;
    CVorlPlayerRecord* slots[QUERY_SLOTS] = {};
    DecodePlayerQueryReply(bytes, size, total, offset, filter, slots, QUERY_SLOTS);
    // Replies are matched to their query by filter and offset together. One that matches no
    // pending query is dropped, but its records are still deleted below.
    const int at = pendingQueries.Find(QueryKey(filter, offset));
    if (at >= 0) {
        const PendingQuery query = pendingQueries.items[at].value;
        // Out of the table before the calls, which may ask again.
        pendingQueries.RemoveAt(at);
        if (query.callback) {
            query.callback(query.context, filter, offset, total, nullptr, nullptr, 0);
            // The first null slot ends the list. Indexes count from the query's offset: with
            // offset 20 the third record is reported as 22.
            for (int i = 0; i < QUERY_SLOTS && slots[i]; i++) {
                query.callback(query.context, filter, offset + i, total, slots[i], nullptr, 0);
                // Keeps the callback and context under the player's id, so that OnImageData can
                // deliver the picture when it arrives.
                pendingImages.AddUnique(slots[i]->id, query);
            }
        }
    }
    // The records belong to this method, so a callback must copy what it needs before it returns.
    // Deleting the unused null slots has no effect.
    for (CVorlPlayerRecord* record : slots) delete record;
}

// One message can serve two waiting parties: the single image request, and a player query that
// listed this player.
void CVorlNetworkSession::OnImageData(const uint8_t* bytes, int size)
{
    int player = 0, number1 = 0, imageSize = 0;
    uint8_t* image = nullptr;
    DecodeImageData(bytes, size, player, number1, image, imageSize);
    if (imagePending && imageCallback) {
        const ImageCallback callback = imageCallback;
        // The request is closed before the call, so a new one made inside the callback isn't
        // cancelled afterwards and the time-out can't fire for this one.
        imagePending = 0;
        imageCallback = nullptr;
        imageTimer = -1.0f;
        callback(image, imageSize, imageName, imageContext);
    }
    const int at = pendingImages.Find(player);
    if (at >= 0) {
        // Copied out because RemoveAt invalidates the entry, and removed first because the
        // callback may start new queries.
        const PendingQuery query = pendingImages.items[at].value;
        pendingImages.RemoveAt(at);
        // Without bytes there is no picture, and the call would read as a reply with no players.
        if (query.callback && image) query.callback(query.context, 0, player, 0, nullptr, image, imageSize);
    }
    // The buffer is only lent to the callbacks and ends here; deleting null is harmless when no
    // image came.
    delete[] image;
}

// Answers by echoing the message unchanged. A negative value gets no answer.
void CVorlNetworkSession::OnPing(CSocketEngine* engine, const uint8_t* bytes, int size)
{
    int value = 0;
    DecodePing(bytes, size, value);
    if (value >= 0 && engine) engine->Send((const char*)bytes, size);
}

void CVorlNetworkSession::OnOtherLobbyMessage(int number, const uint8_t* bytes, int size)
{
    switch (number) {
    case VORL_MSG_REGISTER_REPLY: {
        // Registration and email check replies leave pendingLogin in place, so the observer stays
        // for the next step; a salt reply releases it.
        if (!pendingLogin) break;
        int code = 0;
        CTarrowString text;
        DecodeRegisterReply(bytes, size, code, text);
        pendingLogin->OnRegistered(this, code, text);
        break;
    }
    case VORL_MSG_FIND_OPPONENT_REPLY: {
        CTarrowPtrList entries;
        int value = -1, game = -1, state = -1;
        DecodeFindOpponentReply(bytes, size, entries, value, game, state);
        // The lobby is refilled before the observers are told, so they can read the new player
        // list from it.
        if (lobby) lobby->Refill(entries);
        VorlDeleteRecords<CVorlPlayerEntry>(entries);
        lobbyObservers.Notify([&](LobbyObserver* o) { o->OnFindOpponentReply(this, value, game, state); });
        break;
    }
    case VORL_MSG_CANCEL_FIND_REPLY:
        lobbyObservers.Notify([&](LobbyObserver* o) { o->OnCancelFindReply(this); });
        break;
    case VORL_MSG_RELATION_REQUEST:
    case VORL_MSG_RELATION_REPLY: {
        int asking = 0, asked = 0, kind = 0, value = 0;
        CTarrowString text, name;
        DecodeRelation(bytes, size, asking, asked, kind, value, text, name);
        const bool reply = number == VORL_MSG_RELATION_REPLY;
        // The player reported is the other side: the one asking in a request, the one asked in a
        // reply. Adding 2 keeps replies apart from requests, so kind 1 in a reply is told as 3.
        const int player = reply ? asked : asking;
        const int told = reply ? kind + 2 : kind;
        lobbyObservers.Notify([&](LobbyObserver* o) { o->OnRelation(this, player, told, value, text, name); });
        break;
    }
    case VORL_MSG_CHALLENGE_RECEIVED: {
        if (searchOpen) break;
        int unused = 0, challenger = 0;
        CTarrowString name, text;
        DecodeChallengeReceived(bytes, size, unused, challenger, name, text);
        lobbyObservers.Notify([&](LobbyObserver* o) { o->OnChallengeReceived(this, challenger, name, text); });
        break;
    }
    case VORL_MSG_CHALLENGE_ANSWER: {
        int outcome = 0, number1 = 0, player = 0, number3 = 0;
        CTarrowString name, text;
        DecodeChallengeAnswer(bytes, size, outcome, number1, player, number3, name, text);
        lobbyObservers.Notify([&](LobbyObserver* o) { o->OnChallengeAnswer(this, player, name, text, outcome); });
        break;
    }
    case VORL_MSG_SERVER_NOTICE: {
        int code = 0, toast = 0;
        CTarrowString text;
        DecodeServerNotice(bytes, size, code, text, toast);
        statusObservers.Notify([&](StatusObserver* o) { o->OnServerNotice(this, code, toast, text); });
        break;
    }
    case VORL_MSG_SALT_REPLY: {
        LoginObserver* observer = pendingLogin;
        if (!observer) break;
        CTarrowString salt, text;
        DecodeSaltReply(bytes, size, salt, text);
        pendingLogin = nullptr;
        // An empty salt counts as a failed login, with the same text as a wrong name or password.
        if (!salt.IsEmpty()) observer->OnSalt(this, salt);
        else observer->OnLoginFailed(this, CTarrowString(L"Please check your player name and password."));
        break;
    }
    case VORL_MSG_HISTORY_LIST: {
        CTarrowPtrList entries;
        DecodeHistoryList(bytes, size, entries);
        for (int i = 0; i < entries.count; i++) {
            const CVorlHistoryEntry* entry = static_cast<const CVorlHistoryEntry*>(entries.items[i]);
            // Each entry is announced separately with its index from 0. The pointer is valid only
            // during the call, as the list is deleted after the loop.
            lobbyObservers.Notify([&](LobbyObserver* o) { o->OnHistoryEntry(this, i, entry); });
        }
        VorlDeleteRecords<CVorlHistoryEntry>(entries);
        break;
    }
    case VORL_MSG_ADVERT: {
        if (searchOpen) break;
        CTarrowString text, link, text6;
        uint8_t* image = nullptr;
        int imageSize = 0, displayTime = 0, closeDelay = 0;
        CTarrowArray<int> durations;
        DecodeAdvert(bytes, size, text, link, image, imageSize, displayTime, closeDelay, durations, text6);
        // Size, times and durations go out by reference, so a change made by one observer is seen
        // by those told after it. The image is freed once they have been told.
        advertObservers.Notify([&](AdvertisementObserver* o) {
            o->OnAdvert(this, text, link, imageSize, image, displayTime, closeDelay, durations, text6);
        });
        delete[] image;
        break;
    }
    case VORL_MSG_EMAIL_CHECK_REPLY: {
        if (!pendingLogin) break;
        int code = 0;
        CTarrowString salt;
        DecodeEmailCheckReply(bytes, size, code, salt);
        pendingLogin->OnEmailChecked(this, code, salt);
        break;
    }
    default:
        break;
    }
}
