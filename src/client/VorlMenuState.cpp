/*
 * Shares one screen between a running game and a widget tree laid over it, and decides which of
 * them gets time, drawing and input. Init has to succeed first, since it supplies the application
 * and the game that the rest relies on. Activate then builds the tree from the layout file and
 * wakes the game, and Deactivate undoes both. In between, lobbyOpen and the dialog boxes'
 * visibility steer the input, while widgets are looked up by name when needed and a missing one is
 * skipped.
 */
#include "client/VorlMenuState.h"

#include <new>

#include "app/TarrowKeyCode.h"
#include "client/IVorlGameState.h"
#include "client/VorlArcadeApplication.h"
#include "client/VorlDevice.h"
#include "client/VorlServerText.h"
#include "core/TarrowMD5.h"
#include "net/VorlNetworkSession.h"
#include "net/VorlPlayerRecord.h"
#include "ui/ActionRegistry.h"
#include "ui/ActionSequenceList.h"
#include "ui/InfiniteList.h"
#include "ui/LayoutDocument.h"
#include "ui/TextWidget.h"
#include "ui/Widget.h"

#ifndef TARROW_WEB_HOST
// Has to be a string literal: ToggleLobby joins it to its neighbours at compile time, where the
// whole takes the wide prefix of the first piece.
#define TARROW_WEB_HOST "www.vorl.example.com"
#endif

namespace {


CTarrowString T(const char* text) { return CTarrowString(text); }

// Does nothing when the name is not found or belongs to another kind of widget; the kind check is
// what makes the cast valid.
void SetTextOf(CWidget* in, const char* name, const CTarrowString& text)
{
    CWidget* w = in ? in->FindChild(T(name), -1) : nullptr;
    if (w && w->IsKindOf(CTextWidget::GetClassType())) ((CTextWidget*)w)->SetText(text);
}

// The builder binds a widget's start-up event after its creation, so it never
// fires for a built tree: the screen runs them once the layout stands (the
// settings page shows the stored settings this way).
void RunStartupEvents(CWidget* w)
{
    // A widget's own event runs before its children's. The child list is fetched afterwards and
    // its count read again on each turn, so children that the event adds are visited too.
    if (w->GetOnStartup()->IsBound()) w->GetOnStartup()->Call(w);
    CTarrowArray<CWidget*>* children = w->GetChildren();
    for (int i = 0; i < children->GetCount(); i++)
        if (CWidget* child = (*children)[i]) RunStartupEvents(child);
}

}  // namespace

CVorlMenuState::CVorlMenuState()
    : application(nullptr), game(nullptr), lobbyOpen(0), lobbyRoot(nullptr), lobbyPanel(nullptr),
      ownProfileItem(nullptr), actionSequences(nullptr), expandedItem(nullptr), reloadPlayers(0), requeryLock(0.0f)
{
}

// The avatars' handles cancel what they still have at the decoder as they go.
CVorlMenuState::~CVorlMenuState() {}

// With own at 0 only the players list's pictures and refused requests go, and the own profile
// keeps waiting for its picture. Otherwise both clients are cancelled and the refused requests are
// emptied altogether.
void CVorlMenuState::CancelAvatars(int own)
{
    avatars.Cancel();
    if (!own) {
        refused.ForgetKind(CVorlAvatarQueue::KIND_LIST);
        return;
    }
    ownAvatar.Cancel();
    refused.Clear();
}

CVorlNetworkSession* CVorlMenuState::GetSession() const
{
    return application ? application->GetSession() : nullptr;
}

// Gives 0 when there is no session.
int CVorlMenuState::OwnPlayerId() const
{
    CVorlNetworkSession* s = GetSession();
    return s ? s->GetOwnPlayerId() : 0;
}

TarrowResult CVorlMenuState::Init(CVorlApplication* app)
{
    application = (CVorlArcadeApplication*)app;
    if (!application) return TARROW_ERR_ARGUMENT;
    avatars.Attach(application->GetPictureDecoder());
    ownAvatar.Attach(application->GetPictureDecoder());
    const TarrowResult packs = application->AddMediaPackForScreen(T("vorllobby"));
    if (packs != TARROW_OK) return packs;
    lobbyOpen = 0;
    lobbyPanel = nullptr;
    lobbyRoot = nullptr;
    reloadPlayers = 0;
    // Owned from here on, even when its Init fails below: Exit shuts it down and deletes it.
    game = application->GetGameState();
    if (!game) return TARROW_ERR_ARGUMENT;
    const TarrowResult result = game->Init(application);
    if (result == TARROW_OK) {
        game->SetApplication(application);
        requeryLock = 0.0f;
    }
    return result;
}

void CVorlMenuState::Exit()
{
    if (game) {
        game->Exit();
        delete game;
        game = nullptr;
    }
    FreeLayout();
}

int CVorlMenuState::Activate()
{
    // Set directly and not through SetLobbyOpen, so the game gets no OnLobbyHidden call from here.
    lobbyOpen = 0;
    // A failed build leaves lobbyRoot null; the screen then goes on with the game alone, as its
    // users check the pointer.
    if (!lobbyRoot) BuildLayout();
    if (game) game->Activate();
    searchText.Empty();
    return 1;
}

void CVorlMenuState::Deactivate()
{
    if (game) game->Deactivate();
    FreeLayout();
}

void CVorlMenuState::FreeLayout()
{
    if (lobbyRoot) {
        lobbyRoot->Release();
        delete lobbyRoot;
        lobbyRoot = nullptr;
    }
    // Points into the tree just deleted, so it is only cleared.
    lobbyPanel = nullptr;
    CancelAvatars(1);
    // The sequences of the layout go with it: a running one would keep a sender that no longer exists.
    if (actionSequences) {
        actionSequences->DeleteAll();
        delete actionSequences;
        actionSequences = nullptr;
    }
}

// The registry and the document live only for the build, while the sequence list stays until
// FreeLayout. When an allocation fails nothing is laid out, and a list already made is reused by
// the next attempt.
void CVorlMenuState::BuildLayout()
{
    if (!actionSequences) actionSequences = new (std::nothrow) CActionSequenceList();
    CActionRegistry* registry = new (std::nothrow) CActionRegistry();
    CLayoutDocument* document = new (std::nothrow) CLayoutDocument();
    if (!registry || !document || !actionSequences) {
        delete registry;
        delete document;
        return;
    }
    registry->SetSequenceList(actionSequences);
    RegisterActions(*registry);
    // May still point to an item of the previous tree.
    expandedItem = nullptr;
    document->Init(application, registry, nullptr);
    // A failed load skips the build but not the clean-up below.
    if (document->Load(T("menu.xml")) == TARROW_OK) {
        ITarrowGraphicsContext* target = application->GetDrawingTarget();
        const int w = target ? target->GetWidth() : application->GetScreenWidth();
        const int h = target ? target->GetHeight() : application->GetScreenHeight();
        lobbyRoot = document->Build(w, h);
    }
    document->Unload();
    registry->Clear();
    if (lobbyRoot) {
        lobbyPanel = lobbyRoot->FindChild(T("client_menu"), -1);
        // The hint is read before the start-up events run, so it is the text the layout itself
        // gives the field.
        CWidget* search = lobbyPanel ? lobbyPanel->FindChild(T("search_text"), -1) : nullptr;
        if (search && search->IsKindOf(CTextWidget::GetClassType()))
            searchHint = ((CTextWidget*)search)->GetDisplayText();
        RunStartupEvents(lobbyRoot);
    }
    // The document was handed the registry, so it goes first.
    delete document;
    delete registry;
}

void CVorlMenuState::ReloadPlayerList()
{
    // Cleared even when there is no list, so Update does not try again each frame.
    reloadPlayers = 0;
    CWidget* list = FindInPanel("players_list");
    if (list && list->IsKindOf(CInfiniteList::GetClassType())) {
        CInfiniteList* l = (CInfiniteList*)list;
        l->ClearItems();
        // From 0 to -1 is an empty range: -1 - 0 + 1 = 0 items.
        l->SetMinIndex(0);
        l->SetMaxIndex(-1);
    }
}

int CVorlMenuState::Update(float dt)
{
    if (reloadPlayers) ReloadPlayerList();
    const int expired = challenges.Update(dt);
    if (expired & CVorlChallengeBook::WAIT_EXPIRED) EndWait();
    // May end slightly below zero: 0.01 less a frame of 0.016 leaves -0.006, and the countdown
    // stops there.
    if (requeryLock > 0.0f) requeryLock -= dt;
    // Decoded off the main thread: here they only become textures.
    ShowDecodedAvatars();
    AskAgainForAvatars(dt);
    if (actionSequences) actionSequences->Update(dt);
    if (game) game->Update(dt);
    if (lobbyRoot) lobbyRoot->Update(dt);
    return 1;
}

void CVorlMenuState::Draw()
{
    // The game is left out only when an open panel really exists; without a panel it is still
    // drawn.
    if (game && !(lobbyOpen && lobbyPanel)) game->Draw();
    ITarrowGraphicsContext* target = application ? application->GetDrawingTarget() : nullptr;
    if (!target) return;
    // Drops any clip the game's drawing left behind, which could cut off the tree drawn over it.
    target->SetClip(nullptr);
    if (lobbyRoot) lobbyRoot->DrawRoot(target);
}

int CVorlMenuState::OnResize(int width, int height)
{
    if (lobbyRoot) lobbyRoot->SetRect({ 0, 0, width, height });
    if (game) game->OnResize(width, height);
    return 1;
}

int CVorlMenuState::OnPointerDown(int button, int x, int y)
{
    // The tree comes first and the state is read afterwards, so a press that opens the panel or a
    // dialog during routing does not reach the game as well.
    if (lobbyRoot) lobbyRoot->RoutePointerDown(button, x, y);
    if (!lobbyOpen && game && !IsDialogShown()) game->OnPointerDown(button, x, y);
    return 1;
}

int CVorlMenuState::OnPointerMove(int button, int x, int y)
{
    if (lobbyRoot) lobbyRoot->RoutePointerMove(button, x, y);
    if (!lobbyOpen && game && !IsDialogShown()) game->OnPointerMove(button, x, y);
    return 1;
}

int CVorlMenuState::OnPointerUp(int button, int x, int y)
{
    if (lobbyRoot) lobbyRoot->RoutePointerUp(button, x, y);
    if (!lobbyOpen && game && !IsDialogShown()) game->OnPointerUp(button, x, y);
    return 1;
}

// Unlike pointer events, a key goes to one side only: the tree while the lobby is open, else the
// game unless a dialog holds it.
int CVorlMenuState::OnKeyDown(int keysym)
{
    if (lobbyOpen) {
        if (lobbyRoot) lobbyRoot->RouteKeyDown(keysym);
        // Escape stands for the handset's Back key, which no desktop keysym gives.
        const TarrowKeyCode code = TE_KeysymToKeyCode((unsigned)keysym);
        if (code == TARROW_KEY_BACK || code == TARROW_KEY_ESCAPE) ToggleLobby();
    } else if (game && !IsDialogShown()) {
        game->OnKeyDown(keysym);
    }
    return 1;
}

int CVorlMenuState::OnChar(int character)
{
    if (lobbyOpen) {
        if (lobbyRoot) lobbyRoot->RouteChar(character);
    } else if (game && !IsDialogShown()) {
        game->OnChar(character);
    }
    return 1;
}

// Enabled and visible change together, so a hidden panel takes no input. The game is told on every
// call, even when the state stays the same.
void CVorlMenuState::SetLobbyOpen(int open)
{
    lobbyOpen = open ? 1 : 0;
    if (lobbyPanel) {
        lobbyPanel->SetEnabled(lobbyOpen);
        lobbyPanel->SetVisible(lobbyOpen);
    }
    if (!game) return;
    if (lobbyOpen) game->OnLobbyShown();
    else game->OnLobbyHidden();
}

void CVorlMenuState::ToggleLobby()
{
    if (lobbyPanel) {
        SetLobbyOpen(!lobbyOpen);
        return;
    }
    // No panel: the web lobby in the browser. The overlay stays closed, so
    // the game keeps its input.
    CVorlNetworkSession* session = GetSession();
    CVorlDevice* device = application ? application->GetDevice() : nullptr;
    if (!session || !device || !game) return;
    CTarrowString info[6];
    device->GetDeviceInfo(info);
    CTarrowString check;
    // The parts are joined without separators, so their order matters: id 7, key "k", token "t",
    // device text "d" and release 3 give "7ktd3". The next call replaces that text with its MD5 in
    // hex.
    check.Format(L"%d%s%s%s%d", session->GetOwnPlayerId(), game->GetGameKey(), session->GetToken(), info[2],
                 session->GetReleaseId());
    TE_MakeMD5Hex(check);
    CTarrowString url;
    // The link query follows the check directly, so it has to bring its own "&" when it adds
    // parameters.
    url.Format(L"http://" TARROW_WEB_HOST "/api/forward.php?link=vorl_game&token=%s&check=%s%s", session->GetToken(),
               check, session->GetLinkQuery());
    device->OpenUrl(url);
}

// The dialog boxes are looked up from the root, not from the panel, because they also show while
// the panel is hidden.
CWidget* CVorlMenuState::FindInRoot(const char* name) const
{
    return lobbyRoot ? lobbyRoot->FindChild(T(name), -1) : nullptr;
}

CWidget* CVorlMenuState::FindInPanel(const char* name) const
{
    return lobbyPanel ? lobbyPanel->FindChild(T(name), -1) : nullptr;
}

void CVorlMenuState::HideDialogs()
{
    HideConfirmBox();
    HideDialogBox();
}

int CVorlMenuState::IsDialogShown()
{
    CWidget* dialog = FindInRoot("dialog_box");
    CWidget* confirm = FindInRoot("confirm_box");
    // Both boxes must exist before either can hold the input; without a layout the answer is
    // therefore 0.
    if (!dialog || !confirm) return 0;
    if (dialog->IsVisible()) return 1;
    // A challenge offered during a match waits on screen without holding the game.
    return confirm->IsVisible() && !(application && application->gameLinkUp);
}

void CVorlMenuState::ShowDialog(const CTarrowString& head, const CTarrowString& text, const CTarrowString& button)
{
    CWidget* box = FindInRoot("dialog_box");
    if (!box) return;
    // Both boxes use the same child names, so the search starts at the box and not at the root.
    // The texts are set before the box becomes visible.
    SetTextOf(box, "dialog_head", head);
    SetTextOf(box, "dialog_text", text);
    SetTextOf(box, "button_head", button);
    box->SetVisible(1);
}

void CVorlMenuState::ShowConfirm(const CTarrowString& head, const CTarrowString& text)
{
    CWidget* box = FindInRoot("confirm_box");
    if (!box) return;
    SetTextOf(box, "dialog_head", head);
    SetTextOf(box, "dialog_text", text);
    box->SetVisible(1);
}

void CVorlMenuState::HideDialogBox()
{
    if (CWidget* box = FindInRoot("dialog_box")) box->SetVisible(0);
}

void CVorlMenuState::HideConfirmBox()
{
    if (CWidget* box = FindInRoot("confirm_box")) box->SetVisible(0);
}

void CVorlMenuState::OnLobbyStatus(int state)
{
    // State 0 is treated as the lost link, and it is reported from here only while the lobby is
    // open.
    if (game && state == 0 && lobbyOpen && application)
        application->OnServerNotice(nullptr, -1, 0, T("Connection lost"));
}

void CVorlMenuState::ShowToast(const CTarrowString& text)
{
    if (application) application->ShowToast(nullptr, text, 0.0f);
}
