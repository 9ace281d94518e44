/*
 * Runs two socket links, one to the lobby and one to a game, and turns their events, incoming
 * bytes and elapsed time into one status word and calls to observers. Init must succeed before
 * Connect can work. Received bytes pass through a stream assembler for each link, which hands
 * whole messages to the handlers. Losing the lobby link also ends the game link, while losing the
 * game link leaves the lobby up. Timeouts and keep-alives advance only when Update is called.
 */
#include "net/VorlNetworkSession.h"

#include <new>

#include "net/IVorlSessionHost.h"
#include "net/SocketEngine.h"
#include "net/VorlLobby.h"
#include "net/VorlMessages.h"
#include "net/VorlNetworkSessionSend.h"

const float CVorlNetworkSession::HELLO_TIMEOUT = 40.0f;
const float CVorlNetworkSession::LOGIN_TIMEOUT = 40.0f;
const float CVorlNetworkSession::IMAGE_TIMEOUT = 2.0f;

namespace {
// A link event kind that the socket engine does not raise; handled as a
// failure on the lobby link and as the game link's end on the game link.
const int LINK_KIND_4 = 4;
}

// A negative timer is switched off; Update advances a timer only from 0 upwards.
CVorlNetworkSession::CVorlNetworkSession()
    : host(nullptr), lobbyEngine(nullptr), gameEngine(nullptr), lobby(nullptr), status(0), pendingLogin(nullptr),
      gameSocketObserver(this), ownPlayerId(0), currentGameId(0), gameFlag(0), releaseId(0), loginTimer(-1.0f),
      helloTimer(-1.0f), imageTimer(-1.0f), imageCallback(nullptr), imageContext(nullptr), imagePending(0),
      searchOpen(0)
{
}

CVorlNetworkSession::~CVorlNetworkSession()
{
    // Status observers still registered are told when this takes down a link that was up, so they
    // must still exist here.
    Shutdown();
}

int CVorlNetworkSession::Init(IVorlSessionHost* newHost, StatusObserver* statusObserver)
{
    // Runs before the null test, so Init with a null host on a running session shuts it down and
    // returns 0.
    if (host) Shutdown();
    if (!newHost) return 0;
    host = newHost;
    if (lobbyStream.Init() != TARROW_OK || gameStream.Init() != TARROW_OK) {
        lobbyStream.Free();
        gameStream.Free();
        // A null host marks the session as not set up, so the next Init starts without a Shutdown.
        host = nullptr;
        return TARROW_ERR_MEMORY;
    }
    lobbyEngine = new (std::nothrow) CSocketEngine();
    gameEngine = new (std::nothrow) CSocketEngine();
    // The session itself observes the lobby engine and gameSocketObserver the game engine, which
    // keeps the events of the two links apart.
    const int lobbyResult = lobbyEngine ? lobbyEngine->Init(host, this) : 0;
    const int gameResult = gameEngine ? gameEngine->Init(host, &gameSocketObserver) : 0;
    if (lobbyResult != 1 || gameResult != 1) {
        // The loop goes through the addresses of the members so that it can null them as well as
        // delete the engines.
        for (CSocketEngine** e : { &lobbyEngine, &gameEngine }) {
            if (*e) (*e)->Close();
            delete *e;
            *e = nullptr;
        }
        lobbyStream.Free();
        gameStream.Free();
        host = nullptr;
        // The lobby's failure takes precedence. An engine that could not be allocated counts as
        // result 0, so 1 for the lobby and 0 for the game returns 0.
        return lobbyResult != 1 ? lobbyResult : gameResult;
    }
    currentGameId = 0;
    releaseId = 0;
    gameFlag = 0;
    BuildLinkQuery();
    // Stored directly, before the observer is added, so the observer hears only of later changes.
    status = 0;
    statusObservers.Add(statusObserver);
    searchOpen = 0;
    pendingLogin = nullptr;
    lobby = new (std::nothrow) CVorlLobby();
    // Without memory lobby stays null and Init still returns 1, so code using lobby has to test
    // it.
    if (lobby) lobby->Init(host->GetMinPlayers(), host->GetMaxPlayers());
    return 1;
}

int CVorlNetworkSession::Connect(const CTarrowString& address, int port, LoginObserver* loginObserver)
{
    if (!lobbyEngine) return 0;
    if (lobbyEngine->HasLink()) {
        // A new lobby connection also ends the game link of the old one.
        DisconnectGame();
        DropLobbyLink();
    }
    lobbyEngine->Close();
    lobbyEngine->Init(host, this);
    lobbyStream.Reset();
    // Announced before the engine starts, so observers see the connecting state ahead of any
    // outcome.
    SetLobbyStatus(LOBBY_CONNECTING);
    pendingLogin = loginObserver;
    return lobbyEngine->Connect(address, port, host->GetNetConnection());
}

void CVorlNetworkSession::DropLobbyLink()
{
    if (lobbyEngine) lobbyEngine->Disconnect(0, 0);
    // Bytes of an unfinished message must not be joined to the first bytes of the next link.
    lobbyStream.Reset();
    helloTimer = -1.0f;
    SetLobbyStatus(LOBBY_NONE);
}

void CVorlNetworkSession::Disconnect()
{
    DisconnectGame();
    DisconnectLobby();
}

void CVorlNetworkSession::DisconnectGame()
{
    if (gameEngine) gameEngine->Disconnect(0, 0);
    gameStream.Reset();
    // Keeps the lobby byte and clears the rest. With no game bits set, nothing is stored and no
    // observer is called.
    if (status & 0xFF00) SetStatus(status & 0xFF);
}

void CVorlNetworkSession::DisconnectLobby()
{
    // Without an engine this does nothing, not even a status change.
    if (lobbyEngine) DropLobbyLink();
}

void CVorlNetworkSession::Shutdown()
{
    // The links go down while the observers are still registered, so they hear of the end; only
    // afterwards are the lists cleared.
    DisconnectGame();
    if (lobbyEngine) DropLobbyLink();
    if (lobby) {
        lobby->Clear();
        delete lobby;
        lobby = nullptr;
    }
    // The engines are closed before the streams are freed, because their data callbacks feed those
    // streams.
    for (CSocketEngine** e : { &gameEngine, &lobbyEngine }) {
        if (*e) (*e)->Close();
        delete *e;
        *e = nullptr;
    }
    status = 0;
    statusObservers.Clear();
    lobbyObservers.Clear();
    pendingLogin = nullptr;
    host = nullptr;
    lobbyStream.Free();
    gameStream.Free();
    loginTimer = helloTimer = imageTimer = -1.0f;
}

// The low byte holds the lobby state and the next byte the game state. The new word is stored
// before anyone is told, so observers read the current status. Going from 0x0103 to 0x0003 calls
// only OnGameStatus, with 0.
void CVorlNetworkSession::SetStatus(int word)
{
    const int old = status;
    status = word;
    if ((old & 0xFF) != (word & 0xFF)) {
        statusObservers.Notify([&](StatusObserver* o) { o->OnLobbyStatus(this, word & 0xFF); });
    }
    if ((old & 0xFF00) != (word & 0xFF00)) {
        statusObservers.Notify([&](StatusObserver* o) { o->OnGameStatus(this, word & 0xFF00); });
    }
}

void CVorlNetworkSession::SetLobbyStatus(int state)
{
    SetStatus((status & ~0xFF) | (state & 0xFF));
}

void CVorlNetworkSession::SetGameStatus(int value)
{
    // The value must already lie in bits 8 to 15; unlike the lobby state it is not masked.
    SetStatus((status & ~0xFF00) | value);
}

void CVorlNetworkSession::OnSocketStatus(int kind, int)
{
    switch (kind) {
    case CSocketEngine::CONNECTED:
        SendHello();
        // The state advances and the hello timer starts only if the link is still up after the
        // hello was sent.
        if (lobbyEngine->IsConnected()) {
            SetLobbyStatus(LOBBY_HELLO_SENT);
            helloTimer = 0.0f;
        }
        break;
    case CSocketEngine::LINK_DOWN:
    case CSocketEngine::TIMEOUT:
    case LINK_KIND_4:
        DisconnectGame();
        DropLobbyLink();
        break;
    case CSocketEngine::SOCKET_ERROR:
        DisconnectGame();
        DropLobbyLink();
        // Tested after the drops, since Shutdown sets host to null.
        if (host) {
            host->OnServerNotice(this, -1, 0,
                                 CTarrowString(L"Network error, could not connect to server. Please check your "
                                               L"internet connection settings."));
        }
        break;
    default:
        break;
    }
}

void CVorlNetworkSession::OnGameSocketStatus(int kind, int)
{
    switch (kind) {
    case CSocketEngine::CONNECTED:
        JoinGame();
        // As with the hello, the state is raised only if the link survived the join.
        if (gameEngine->IsConnected()) SetGameStatus(STATUS_GAME_UP);
        break;
    case CSocketEngine::LINK_DOWN:
    case CSocketEngine::SOCKET_ERROR:
    case CSocketEngine::TIMEOUT:
        // A time-out ended one of the link's threads: the link is gone.
        DisconnectGame();
        break;
    case LINK_KIND_4:
        // Clears only the game state; the engine and the stream are not touched.
        if (status & 0xFF00) SetGameStatus(0);
        break;
    default:
        break;
    }
}

void CVorlNetworkSession::OnSocketData(const char* bytes, int length)
{
    Assemble(lobbyStream, bytes, length, 0);
}

void CVorlNetworkSession::OnGameSocketData(const char* bytes, int length)
{
    Assemble(gameStream, bytes, length, 1);
}

void CVorlNetworkSession::OnLobbyMessage(void* self, const uint8_t* bytes, int size)
{
    static_cast<CVorlNetworkSession*>(self)->HandleLobbyMessage(bytes, size);
}

void CVorlNetworkSession::OnGameMessage(void* self, const uint8_t* bytes, int size)
{
    static_cast<CVorlNetworkSession*>(self)->HandleGameMessage(bytes, size);
}

void CVorlNetworkSession::Assemble(CVorlStreamAssembler& stream, const char* bytes, int length, int gameLink)
{
    if (length <= 0) return;
    // The assembler takes a plain function and a context pointer, so the static handlers get the
    // session back from this.
    if (stream.Feed((const uint8_t*)bytes, length, gameLink ? OnGameMessage : OnLobbyMessage, this) == TARROW_OK)
        return;
    // The stream cannot be framed any more.
    if (gameLink) {
        // A broken game stream costs only the game link, a broken lobby stream both.
        DisconnectGame();
    } else {
        DisconnectGame();
        DropLobbyLink();
    }
}

void CVorlNetworkSession::Update(float step)
{
    // Each timer is compared before the step is added, so it fires on the update after reaching
    // its limit. With a step of 1, forty updates bring a timer from 0 to 40 and the forty-first
    // reports the failure.
    if (loginTimer >= 0.0f) {
        if (!pendingLogin) {
            loginTimer = -1.0f;
        } else if (loginTimer < LOGIN_TIMEOUT) {
            loginTimer += step;
        } else {
            loginTimer = -1.0f;
            pendingLogin->OnLoginFailed(this, CTarrowString(L"Could not log in."));
        }
    }
    if (helloTimer >= 0.0f) {
        // An answered hello moves the lobby state on, which stops this timer here.
        if ((status & 0xFF) != LOBBY_HELLO_SENT) {
            helloTimer = -1.0f;
        } else if (helloTimer < HELLO_TIMEOUT) {
            helloTimer += step;
        } else {
            // A server that never answers the hello: the link is given up.
            DisconnectGame();
            // This also switches helloTimer off, so the failure is reported once.
            DropLobbyLink();
            if (pendingLogin) pendingLogin->OnLoginFailed(this, CTarrowString(L"Could not log in."));
        }
    }
    if (imageTimer >= 0.0f) {
        if (!imageCallback) {
            imageTimer = -1.0f;
        } else if (imageTimer < IMAGE_TIMEOUT) {
            imageTimer += step;
        } else {
            // Timer and pending flag are reset before the call, so a request started inside the
            // callback is not undone. A null image of size 0 tells it that nothing arrived.
            imageTimer = -1.0f;
            imagePending = 0;
            imageCallback(nullptr, 0, imageName, imageContext);
        }
    }
    // Either link falling due sends a ping on both, as far as they are connected.
    if (lobbyEngine && lobbyEngine->KeepAliveDue()) SendKeepAlive();
    if (gameEngine && gameEngine->KeepAliveDue()) SendKeepAlive();
}

void CVorlNetworkSession::SendKeepAlive()
{
    for (CSocketEngine* e : { gameEngine, lobbyEngine }) {
        if (e && e->IsConnected()) SendMessage(e, [](uint8_t* o, int c) { return VorlCodec::EncodePing(o, c, -1); });
    }
}
