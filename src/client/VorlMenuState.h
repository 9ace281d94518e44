#ifndef TARROW_CLIENT_VORLMENUSTATE_H
#define TARROW_CLIENT_VORLMENUSTATE_H

#include "client/IVorlMenuScreen.h"
#include "client/VorlAvatarQueue.h"
#include "client/VorlChallengeBook.h"
#include "client/VorlPlayerSelection.h"
#include "core/TarrowMap.h"
#include "core/TarrowString.h"

class CActionRegistry;
class CActionSequenceList;
class CVorlArcadeApplication;
class CVorlNetworkSession;
class CVorlPlayerRecord;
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
    // An avatar image from the server on an item's image widget: only a PNG or JPEG of at
    // most TARROW_PICTURE_MAX_PIXELS pixels; anything else leaves the widget as it was.
    // With a fit box (both above 0) a larger picture is decoded at most that large.
    void ShowAvatar(CWidget* avatar, int playerId, const void* bytes, int size, int fitWidth = 0, int fitHeight = 0);
    // Decodes the oldest queued avatar for its widget, when that is still waiting for
    // it (Update runs one a frame); 0 when none was queued.
    int ShowNextAvatar();
    // Queues an avatar for ShowNextAvatar; the oldest are shown first when the
    // queue's budget is full.
    void QueueAvatar(int playerId, int kind, const void* bytes, int size);
    const CVorlAvatarQueue& GetAvatarQueue() const { return avatarQueue; }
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
    CVorlAvatarQueue avatarQueue;
    CVorlPlayerSelection selection;
    CWidget* expandedItem;
    CVorlChallengeBook challenges;
    int reloadPlayers;
    float requeryLock;
    SBinding bindings[ACTIONS];
};

#endif
