#ifndef TARROW_CLIENT_VORLMENUSTATE_H
#define TARROW_CLIENT_VORLMENUSTATE_H

#include "client/IVorlMenuScreen.h"
#include "client/VorlAvatarQueue.h"
#include "client/VorlChallengeBook.h"
#include "client/VorlPictureClient.h"
#include "client/VorlPlayerSelection.h"
#include "client/VorlRefusedPictures.h"
#include "core/TarrowMap.h"
#include "core/TarrowString.h"

class CActionRegistry;
class CActionSequenceList;
class CVorlArcadeApplication;
class CVorlNetworkSession;
class CVorlPlayerRecord;
class CTarrowSurface;
class CWidget;
class IVorlGameState;

/*
 * The lobby menu screen: hosts the game (owned, from the application's
 * GetGameState) and lays "menu.xml" of the lobby pack over it. The panel
 * "client_menu" is open (it takes all input, the game is not drawn) or
 * closed (the game runs; the emblem outside the panel stays live). The
 * layout and its action sequences exist while the screen is in front:
 * Activate builds them, Deactivate frees them.
 *
 * While "dialog_box" or "confirm_box" shows the game gets no input; a
 * confirm box that arrives during a match does not hold the game's input.
 * Texts from the server are shown without font colour codes. Main thread.
 */
class CVorlMenuState : public IVorlMenuScreen {
public:
    CVorlMenuState();
    ~CVorlMenuState() override;

    TarrowResult Init(CVorlApplication* application) override;
    void Exit() override;
    int Activate() override;
    void Deactivate() override;
    int Update(float dt) override;
    void Draw() override;
    int OnResize(int width, int height) override;
    int OnPointerDown(int button, int x, int y) override;
    int OnPointerMove(int button, int x, int y) override;
    int OnPointerUp(int button, int x, int y) override;
    int OnKeyDown(int keysym) override;
    int OnChar(int character) override;

    // Session events the application forwards.
    void OnChallengeReceived(int challengeId, const CTarrowString& name, const CTarrowString& text) override;
    void OnChallengeAnswer(int playerId, const CTarrowString& name, const CTarrowString& text, int outcome) override;
    void OnFindOpponentReply(int value, int gameId, int status) override;
    void OnLobbyStatus(int state) override;
    void OnGameStatus(int) override {}
    void ShowRelation(int playerId, int kind, int value, const CTarrowString& text,
                      const CTarrowString& name) override;
    void ShowHistoryEntry(int index, const CVorlHistoryEntry* entry) override;
    void RefreshProfileList() override;

    // Overlay and dialogs.
    void SetLobbyOpen(int open) override;
    void ToggleLobby();
    void HideDialogs() override;
    void EndWaitForMatch() override;
    // 1 while a dialog holds the game's input.
    int IsDialogShown();
    void ShowDialog(const CTarrowString& head, const CTarrowString& text, const CTarrowString& button);
    void ShowConfirm(const CTarrowString& head, const CTarrowString& text);
    void HideDialogBox();
    void HideConfirmBox();

    // Player lists (callbacks of the session's player queries).
    static void OnPlayersQueryReply(void* context, int filter, int index, int total, const CVorlPlayerRecord* record,
                                    const void* image, int imageSize);
    static void OnSelfQueryReply(void* context, int filter, int index, int total, const CVorlPlayerRecord* record,
                                 const void* image, int imageSize);
    // Fills a player item from the record in its user data.
    static void FillPlayerItem(CWidget* item);
    void ClearSearch();
    void NewQuery();
    void ApplyFilter(int button);
    void ActivateLobby();
    void LoadPlayer(CWidget* item);
    void UnloadPlayer(CWidget* item);
    void LoadSelf(CWidget* item);
    void UnloadSelf(CWidget* item);
    void ExpandPlayer(CWidget* sender, int details);
    // A decoded avatar on an image widget: the surface gets its texture, is
    // registered as "player_avatar_icon_<id>.jpg" and shown; the widget holds it.
    // Anything but an image widget: the surface is freed.
    void ShowAvatar(CWidget* avatar, int playerId, CTarrowSurface* surface);
    // Shows every avatar the decoder has finished for this screen, each on the
    // widget that still waits for it (the own profile's for its kind); one
    // whose item has gone is dropped. Update runs it.
    void ShowDecodedAvatars();
    // Hands an avatar picture to the application's picture decoder: a list
    // item's no larger than its widget draws it, the own one at its size. One
    // that does not fit in the decoder's budget yet is kept as a request
    // (the item keeps waiting) and asked for again when there is room.
    void QueueAvatar(int playerId, int kind, const void* bytes, int size);
    // Asks the server again for the refused avatars whose items still wait,
    // as far as the decoder's room allows: a list item's through its page's
    // own query (one for all the page's), the own one through the own
    // profile's record query. A re-ask unanswered for WAIT_SECONDS lapses
    // (LetGoOfReAsk) and is not sent again. Update runs it.
    void AskAgainForAvatars(float dt);
    // The players list's hold on the application's picture decoder (the own profile has its own).
    const CVorlPictureClient& GetAvatarPictures() const { return avatars; }
    const CVorlRefusedPictures& GetRefusedAvatars() const { return refused; }
    void SelectPlayer(CWidget* sender);

    // Challenges and relations.
    void StartGame();
    void EndWait();
    void AnswerReceived(int accept);
    void TogglePlayerRelation(CWidget* sender, int kind);
    void AcceptBuddy(CWidget* sender);
    void RejectBuddy(CWidget* sender);

    // Accessors for the application and tests.
    int IsLobbyOpen() const { return lobbyOpen; }
    CWidget* GetLobbyRoot() const { return lobbyRoot; }
    CWidget* GetLobbyPanel() const { return lobbyPanel; }
    IVorlGameState* GetGame() const { return game; }
    CVorlChallengeBook& GetChallenges() { return challenges; }
    CVorlPlayerSelection& GetSelection() { return selection; }
    CActionSequenceList* GetActionSequences() const { return actionSequences; }
    const CTarrowString& GetSearchText() const { return searchText; }
    float GetRequeryLock() const { return requeryLock; }
    CVorlArcadeApplication* GetApplication() const { return application; }
    CVorlNetworkSession* GetSession() const;

    enum { ACTIONS = 38 };
    // The lobby's actions, in the order they are registered.
    static int GetActionCount();
    static const char* GetActionName(int index);

private:
    struct SBinding {
        CVorlMenuState* menu;
        int index;
    };
    static int RunAction(CWidget* sender, void* context);
    void BuildLayout();
    // Empties "players_list" for a new query (Update, or a reply that came first).
    void ReloadPlayerList();
    void FreeLayout();
    void RegisterActions(CActionRegistry& registry);
    CWidget* FindInRoot(const char* name) const;
    CWidget* FindInPanel(const char* name) const;
    void ShowToast(const CTarrowString& text);
    // A player item's record (its user data) through the nearest expandable; null when none.
    static CVorlPlayerRecord* RecordOf(CWidget* sender, CWidget** item);
    int OwnPlayerId() const;
    // Drops the avatars queued, decoded or refused for the players list, and
    // with own set for the own profile too.
    void CancelAvatars(int own);
    // The player's avatar no longer waits on that item (when it did there).
    void ForgetAvatarOf(CWidget* item, int playerId);
    // The avatar widget that waits for the picture of a request; null when none does.
    CWidget* WaitingAvatar(int playerId, int kind);
    // 1 when an avatar still waits for the request, with its item's index for a list item's; else 0.
    int RequestIndex(const CVorlRefusedPictures::SRequest& r, int* index);
    // Asks the page's query again for its waiting requests when the room holds
    // what its reply brings (taken from room); nothing when it does not.
    // While a query for the page is under way nothing is sent: the requests
    // count as asked, holding no room, and its reply serves them.
    void AskAgainForPage(int offset, int64_t* room);
    // A reply for the page at offset came: its requests wait for their pictures.
    void AnswerRequestsOfPage(int offset);
    // The list's query of the page at offset (OnPlayersQueryReply); its key, or -1 when refused.
    int64_t QueryPage(int offset);
    // The own profile's record query (OnSelfQueryReply); its key, or -1 when refused.
    int64_t QueryOwnRecord();
    // A re-ask of that key lapsed unanswered: the session lets go of the
    // key, and the list's page query or the own record query that it refused
    // meanwhile (an item or the own profile still without its record) is sent.
    void LetGoOfReAsk(int64_t key);
    // The players list's page size (10 without the list).
    int PageSize() const;

    CVorlArcadeApplication* application;
    IVorlGameState* game;
    int lobbyOpen;
    CWidget* lobbyRoot;
    CWidget* lobbyPanel;
    CWidget* ownProfileItem;
    CActionSequenceList* actionSequences;
    CTarrowString searchText;
    CTarrowString searchHint;
    CTarrowMap<int, CWidget*> listItems;
    CTarrowMap<int, CWidget*> pendingAvatars;
    CVorlPictureClient avatars;    // the players list's pictures at the decoder
    CVorlPictureClient ownAvatar;  // the own profile's
    CVorlRefusedPictures refused;  // avatars of both waiting for room there
    CVorlPlayerSelection selection;
    CWidget* expandedItem;
    CVorlChallengeBook challenges;
    int reloadPlayers;
    float requeryLock;
    SBinding bindings[ACTIONS];
};

#endif
