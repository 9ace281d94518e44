#ifndef TARROW_NET_VORLNETWORKSESSION_H
#define TARROW_NET_VORLNETWORKSESSION_H

#include "core/TarrowArray.h"
#include "core/TarrowMap.h"
#include "core/TarrowString.h"
#include "net/ISocketEngineObserver.h"
#include "net/VorlObserverSet.h"
#include "net/VorlStreamAssembler.h"

class CSocketEngine;
class CTarrowPtrList;
class CVorlHistoryEntry;
class CVorlLobby;
class CVorlPlayerRecord;
class IVorlSessionHost;

/*
===============================================================================

    The client's session with the platform: the lobby link and the game link.

    The session owns two socket engines, keeps a status word (low byte the
    lobby state, second byte the game link state), cuts each link's stream
    into whole messages, dispatches them to its observers, sends the requests
    of the screens and the game, and pings idle links. Main thread only;
    observers may call back into the session while they are told.

    Lobby state   0 no link   2 connecting   1 connected, MsgHello sent
                  3 hello accepted   4 MsgLogin sent   5 logged in
    Game state    0 no link   STATUS_GAME_UP link up, MsgJoinGame sent

    Time-outs (frame time): a MsgHello unanswered for HELLO_TIMEOUT drops the
    lobby link and fails the login; a MsgLogin unanswered for LOGIN_TIMEOUT
    fails the login (a later reply is still handled); a single image request
    unanswered for IMAGE_TIMEOUT calls back without an image.

    Links accept only their own kinds: redirects, hello and login replies,
    lobby replies only on the lobby link; on the game link the game server's
    player list, game data, pings, a player leaving and server notices.
    Addresses that the servers send (redirect, game server) need a host and a
    port from 1 to 65535.

===============================================================================
*/
class CVorlNetworkSession : public ISocketEngineObserver {
public:
    enum {
        LOBBY_NONE = 0,
        LOBBY_HELLO_SENT = 1,
        LOBBY_CONNECTING = 2,
        LOBBY_HELLO_ACCEPTED = 3,
        LOBBY_LOGIN_SENT = 4,
        LOBBY_LOGGED_IN = 5,
        STATUS_GAME_UP = 0x100
    };
    static const float HELLO_TIMEOUT;
    static const float LOGIN_TIMEOUT;
    static const float IMAGE_TIMEOUT;
    // Records of one player query reply that are passed on.
    static constexpr int QUERY_SLOTS = 10;
    static constexpr int GAME_DATA_CAPACITY = 2048;

    class StatusObserver {
    public:
        virtual void OnLobbyStatus(CVorlNetworkSession* session, int state) = 0;
        virtual void OnGameStatus(CVorlNetworkSession* session, int state) = 0;
        virtual void OnServerNotice(CVorlNetworkSession* session, int code, int toast, const CTarrowString& text) = 0;

    protected:
        ~StatusObserver() {}
    };

    class LobbyObserver {
    public:
        virtual void OnFindOpponentReply(CVorlNetworkSession* session, int value, int gameId, int status) = 0;
        virtual void OnCancelFindReply(CVorlNetworkSession* session) = 0;
        virtual void OnRelation(CVorlNetworkSession* session, int playerId, int kind, int value,
                                const CTarrowString& text, const CTarrowString& name) = 0;
        virtual void OnHistoryEntry(CVorlNetworkSession* session, int index, const CVorlHistoryEntry* entry) = 0;
        virtual void OnChallengeReceived(CVorlNetworkSession* session, int challengeId, const CTarrowString& name,
                                         const CTarrowString& text) = 0;
        virtual void OnChallengeAnswer(CVorlNetworkSession* session, int playerId, const CTarrowString& name,
                                       const CTarrowString& text, int outcome) = 0;

    protected:
        ~LobbyObserver() {}
    };

    class GameObserver {
    public:
        virtual void OnGameData(CVorlNetworkSession* session, const void* bytes, int length) = 0;
        virtual void OnGameReady(CVorlNetworkSession* session, int ownPlayerId, int gameFlag) = 0;
        virtual void OnPlayerLeft(CVorlNetworkSession* session, int playerId) = 0;

    protected:
        ~GameObserver() {}
    };

    class AdvertisementObserver {
    public:
        virtual void OnAdvert(CVorlNetworkSession* session, const CTarrowString& text, const CTarrowString& link,
                              int& imageSize, const void* image, int& displayTime, int& closeDelay,
                              CTarrowArray<int>& durations, const CTarrowString& text2) = 0;

    protected:
        ~AdvertisementObserver() {}
    };

    class LoginObserver {
    public:
        virtual void OnUpdateRequired(CVorlNetworkSession* session, const CTarrowString& text) = 0;
        virtual void OnLoginFailed(CVorlNetworkSession* session, const CTarrowString& message) = 0;
        virtual void OnSalt(CVorlNetworkSession* session, const CTarrowString& salt) = 0;
        virtual void OnLoggedIn(CVorlNetworkSession* session, int playerId, const CTarrowString& name,
                                const CTarrowString& token, const CTarrowString& text2, const CTarrowString& text5,
                                int number4) = 0;
        virtual void OnEmailChecked(CVorlNetworkSession* session, int code, const CTarrowString& salt) = 0;
        virtual void OnRegistered(CVorlNetworkSession* session, int code, const CTarrowString& text) = 0;

    protected:
        ~LoginObserver() {}
    };

    // Observer of the game engine, forwarding to the session.
    class GameSocketObserver : public ISocketEngineObserver {
    public:
        explicit GameSocketObserver(CVorlNetworkSession* session) : session(session) {}
        void OnSocketStatus(int kind, int code) override { session->OnGameSocketStatus(kind, code); }
        void OnSocketData(const char* bytes, int length) override { session->OnGameSocketData(bytes, length); }
        virtual ~GameSocketObserver() {}

    private:
        CVorlNetworkSession* session;
    };

    // One call with no record first (index = offset), then one per record:
    // (context, filter, index, total, record, no image, 0); a player's image
    // comes later as (context, 0, player id, 0, no record, bytes, size), and
    // only with bytes.
    typedef void (*QueryPlayersCallback)(void* context, int filter, int index, int total,
                                         const CVorlPlayerRecord* record, const void* image, int imageSize);
    // The answer of a single image request: the image file's bytes (decoded
    // by the caller), or null and 0 after the time-out.
    typedef void (*ImageCallback)(const void* image, int size, const CTarrowString& name, void* context);

    CVorlNetworkSession();
    virtual ~CVorlNetworkSession();

    // --- links, status, reassembly ---

    // 1; 0 without a host or when an engine cannot be initialised; 7 when
    // the reassembly buffers cannot be had.
    int Init(IVorlSessionHost* host, StatusObserver* statusObserver);
    // Opens the lobby link (blocking, see CSocketEngine::Connect): 1 when
    // connected (MsgHello is then sent and the lobby state is 1), else 0.
    int Connect(const CTarrowString& host, int port, LoginObserver* loginObserver);
    void Disconnect();
    void DisconnectGame();
    void DisconnectLobby();
    void Shutdown();
    // Timers and keep-alive; the application calls it first in every frame.
    void Update(float step);
    void SendKeepAlive();
    void SetStatus(int word);
    void SetLobbyStatus(int state);
    void SetGameStatus(int value);
    int GetStatus() const { return status; }
    int IsSearchOpen() const { return searchOpen; }

    virtual void AddStatusObserver(StatusObserver* o) { statusObservers.Add(o); }
    virtual void RemoveStatusObserver(StatusObserver* o) { statusObservers.Remove(o); }
    virtual void AddLobbyObserver(LobbyObserver* o) { lobbyObservers.Add(o); }
    virtual void RemoveLobbyObserver(LobbyObserver* o) { lobbyObservers.Remove(o); }
    virtual void AddGameObserver(GameObserver* o) { gameObservers.Add(o); }
    virtual void RemoveGameObserver(GameObserver* o) { gameObservers.Remove(o); }
    virtual void AddAdvertisementObserver(AdvertisementObserver* o) { advertObservers.Add(o); }
    virtual void RemoveAdvertisementObserver(AdvertisementObserver* o) { advertObservers.Remove(o); }

    // Lobby engine events.
    void OnSocketStatus(int kind, int code) override;
    void OnSocketData(const char* bytes, int length) override;
    virtual void OnGameSocketStatus(int kind, int code);
    virtual void OnGameSocketData(const char* bytes, int length);

    // --- requests ---

    void SendHello();
    int RequestSalt(const CTarrowString& name, LoginObserver* observer);
    int Login(const CTarrowString& name, const CTarrowString& digest, LoginObserver* observer);
    void CheckEmail(const CTarrowString& email, const CTarrowString& text, LoginObserver* observer);
    void Register(const CTarrowString& name, const CTarrowString& email, const CTarrowString& digest,
                  const CTarrowString& text3, const CTarrowString& text4, int number5);
    void SendLogout();
    static void HashPassword(CTarrowString& out, const CTarrowString& password, const CTarrowString& salt);

    // The key of the query, or -1 when refused (a query with the same filter
    // and offset is pending, or the message could not be made).
    int64_t QueryPlayers(int filter, const CTarrowString& search, int a, int b, int offset, int count,
                         QueryPlayersCallback callback, void* context);
    static int64_t QueryKey(int filter, int offset);
    void ClearPendingQueries() { pendingQueries.RemoveAll(); }
    void RemovePendingQuery(int64_t key) { pendingQueries.Remove(key); }
    int GetPendingQueryCount() const { return pendingQueries.count; }
    void RequestHistory(int a, int b);
    void FindOpponent(int mode, int players);
    void CancelFindOpponent();
    void Challenge(const CTarrowArray<int>& playerIds, const CTarrowString& text);
    void AnswerChallenge(int challengeId, int accept, const CTarrowString& text);
    void SendRelation(int playerId, int kind, int value, const CTarrowString& text);

    void JoinGame();
    void SendGameData(const void* bytes, int length);
    void ReportResult(const CTarrowArray<int>& playerIds, const CTarrowArray<int>& places);
    void LeaveGame(int keep);

    void RequestImage(int a, int b, const CTarrowString& name, ImageCallback callback, void* context);
    void SendBareRequest();
    void SendTextMessage(const CTarrowString& text);
    int SendAccountRequest(int number0, const CTarrowString& text1, const CTarrowString& text2,
                           const CTarrowString& text3, const CTarrowString& text4, int number5,
                           LoginObserver* observer);
    static void MakeRandomText(CTarrowString& out, int minimum, int maximum, int seed);

    void BuildLinkQuery();
    const CTarrowString& GetLinkQuery() const { return linkQuery; }
    const CTarrowString& GetToken() const { return token; }
    const CTarrowString& GetOwnName() const { return ownName; }
    CVorlLobby* GetLobby() const { return lobby; }
    // The web check of the web-lobby link; overwritten by each call.
    const CTarrowString& MakeWebCheck();

    int GetOwnPlayerId() const { return ownPlayerId; }
    uint64_t GetCurrentGameId() const { return currentGameId; }
    int GetGameFlag() const { return gameFlag; }
    int GetReleaseId() const { return releaseId; }
    LoginObserver* GetPendingLoginObserver() const { return pendingLogin; }
    CSocketEngine* GetLobbyEngine() const { return lobbyEngine; }
    CSocketEngine* GetGameEngine() const { return gameEngine; }
    const CVorlStreamAssembler& GetAssembler(int gameLink) const { return gameLink ? gameStream : lobbyStream; }

    // --- incoming messages ---

    void HandleLobbyMessage(const uint8_t* bytes, int size);
    void HandleGameMessage(const uint8_t* bytes, int size);

private:
    struct PendingQuery {
        QueryPlayersCallback callback;
        void* context;
    };

    static void OnLobbyMessage(void* self, const uint8_t* bytes, int size);
    static void OnGameMessage(void* self, const uint8_t* bytes, int size);
    void Assemble(CVorlStreamAssembler& stream, const char* bytes, int length, int gameLink);

    // The lobby link goes down: disconnected, lobby state 0, hello timer off.
    void DropLobbyLink();
    void NotifyLobby(int oldWord);
    // Encodes with encode(out, capacity) into a buffer of the exact size and
    // sends it: 1, or 0 when the message could not be made.
    template <typename F> int SendMessage(CSocketEngine* engine, F&& encode);
    void LoginFailed(const CTarrowString& message);
    void LoginFailed(const wchar_t* message);

    void OnRedirect(const uint8_t* bytes, int size);
    void OnHelloReply(const uint8_t* bytes, int size);
    void OnLoginReply(const uint8_t* bytes, int size);
    void OnLobbyGameServer(const uint8_t* bytes, int size);
    void OnGameLinkGameServer(const uint8_t* bytes, int size);
    void OnPlayerQueryReply(const uint8_t* bytes, int size);
    void OnImageData(const uint8_t* bytes, int size);
    void OnPing(CSocketEngine* engine, const uint8_t* bytes, int size);
    void OnOtherLobbyMessage(int number, const uint8_t* bytes, int size);

    IVorlSessionHost* host;
    CSocketEngine* lobbyEngine;
    CSocketEngine* gameEngine;
    CVorlLobby* lobby;
    int status;
    LoginObserver* pendingLogin;
    CVorlObserverSet<StatusObserver> statusObservers;
    CVorlObserverSet<LobbyObserver> lobbyObservers;
    CVorlObserverSet<GameObserver> gameObservers;
    CVorlObserverSet<AdvertisementObserver> advertObservers;
    GameSocketObserver gameSocketObserver;
    int ownPlayerId;
    uint64_t currentGameId;
    int gameFlag;
    int releaseId;
    float loginTimer;
    float helloTimer;
    float imageTimer;
    CTarrowString linkQuery;
    CTarrowString token;
    CTarrowString ownName;
    CTarrowString webCheck;
    CTarrowMap<int64_t, PendingQuery> pendingQueries;
    CTarrowMap<int64_t, PendingQuery> pendingImages;
    ImageCallback imageCallback;
    void* imageContext;
    CTarrowString imageName;
    int imagePending;
    CVorlStreamAssembler lobbyStream;
    CVorlStreamAssembler gameStream;
    int searchOpen;
};

#endif
