/*
 * Fills the lobby's player list and the own profile from session queries and brings in the
 * players' pictures. An item that loads asks for its whole page; the reply copies each record into
 * its item, which owns the copy until it is unloaded. Pictures arrive separately, are decoded in
 * the background and are shown once ShowDecodedAvatars collects them. A picture refused for lack
 * of memory is remembered, and AskAgainForAvatars repeats the query when there is room. A new
 * search or filter drops the list's pending state first, so that old answers do not land in the
 * new list.
 */
#include <GLES2/gl2.h>

#include <new>
#include <vector>

#include "client/IVorlGameState.h"
#include "client/VorlArcadeApplication.h"
#include "client/VorlMenuState.h"
#include "client/VorlPictureDecoder.h"
#include "client/VorlPlayerFilter.h"
#include "client/VorlServerText.h"
#include "net/VorlHistoryEntry.h"
#include "net/VorlNetworkSession.h"
#include "net/VorlPlayerRecord.h"
#include "graphics/TarrowSurface.h"
#include "ui/Expandable.h"
#include "ui/GridLayout.h"
#include "ui/ImageWidget.h"
#include "ui/InfiniteList.h"
#include "ui/TextWidget.h"
#include "ui/ToggleButton.h"
#include "ui/WebButton.h"
#include "ui/Widget.h"

namespace {

CTarrowString T(const char* text) { return CTarrowString(text); }

CWidget* Child(CWidget* in, const char* name) { return in ? in->FindChild(T(name), -1) : nullptr; }

// Null for a missing child as well as for one of another type, so the setters below skip fields
// that a layout does not have.
CTextWidget* TextChild(CWidget* in, const char* name)
{
    CWidget* w = Child(in, name);
    return w && w->IsKindOf(CTextWidget::GetClassType()) ? (CTextWidget*)w : nullptr;
}

CToggleButton* ToggleChild(CWidget* in, const char* name)
{
    CWidget* w = Child(in, name);
    return w && w->IsKindOf(CToggleButton::GetClassType()) ? (CToggleButton*)w : nullptr;
}

void SetText(CWidget* in, const char* name, const CTarrowString& text)
{
    if (CTextWidget* t = TextChild(in, name)) t->SetText(text);
}

void SetNumber(CWidget* in, const char* name, int value)
{
    CTarrowString s;
    s.FormatInt(value);
    SetText(in, name, s);
}

void SetShown(CWidget* in, const char* name, int shown)
{
    if (CWidget* w = Child(in, name)) w->SetVisible(shown);
}

// The item index an item's name holds; 0 when the name is not a number.
int ReadIndex(CWidget* item, int* index)
{
    const CTarrowString& name = item->GetName();
    const int n = name.GetLength();
    // Ten digits are enough for the largest int and cannot overflow the 64-bit sum. The range
    // check after the loop still turns away values such as 2147483648. On failure *index is left
    // untouched.
    if (n == 0 || n > 10) return 0;
    long long v = 0;
    for (int i = 0; i < n; i++) {
        if (name[i] < '0' || name[i] > '9') return 0;
        v = v * 10 + (name[i] - '0');
    }
    if (v > 0x7FFFFFFF) return 0;
    *index = (int)v;
    return 1;
}

// Stores a copy of the record in the item, created on first use and overwritten in place later.
// The item owns it: UnloadPlayer and UnloadSelf delete it. Null means that memory for a first copy
// ran out.
CVorlPlayerRecord* CopyInto(CWidget* item, const CVorlPlayerRecord* record)
{
    CVorlPlayerRecord* mine = (CVorlPlayerRecord*)item->GetUserData();
    if (!mine) {
        mine = new (std::nothrow) CVorlPlayerRecord();
        if (!mine) return nullptr;
        item->SetUserData(mine);
    }
    *mine = *record;
    // Shown as they are: the fonts' colour codes never come from the server.
    mine->name = CVorlServerText::StripColorCodes(record->name);
    mine->location = CVorlServerText::StripColorCodes(record->location);
    mine->comment = CVorlServerText::StripColorCodes(record->comment);
    return mine;
}

}  // namespace

// Draws an item from its record and can be repeated after any change of flags. Values are written
// under both the player_ and the my_ names, so the same method serves list items and the own
// profile; names that an item lacks are skipped.
void CVorlMenuState::FillPlayerItem(CWidget* item)
{
    CVorlPlayerRecord* r = item ? (CVorlPlayerRecord*)item->GetUserData() : nullptr;
    if (!r) return;
    SetText(item, "player_name", r->name);
    SetNumber(item, "player_score", r->stats.score);
    SetNumber(item, "my_score", r->stats.score);
    SetNumber(item, "player_rank", r->stats.rank);
    SetNumber(item, "my_rank", r->stats.rank);
    SetText(item, "player_location", r->location);
    SetText(item, "player_comment", r->comment);
    const int online = r->flags & 0x1;
    // The two buddy bits choose which group of buttons is visible: 0 and 4 show the plain actions,
    // 8 and 12 the request buttons. Within the latter, 12 offers accept and reject, 8 shows the
    // pending request and its cancel.
    const int buddy = r->flags & 0xC;
    SetShown(item, "player_status", online);
    SetShown(item, "player_invite_button", online);
    SetShown(item, "player_action_buttons", buddy == 0 || buddy == 4);
    SetShown(item, "player_request_buttons", buddy == 8 || buddy == 12);
    if (buddy == 0 || buddy == 4)
        if (CToggleButton* b = ToggleChild(item, "action_buddy")) b->SetChecked(buddy == 4);
    if (CToggleButton* b = ToggleChild(item, "action_rival")) b->SetChecked((r->flags & 0x2) != 0);
    if (buddy == 8 || buddy == 12) {
        for (const char* n : { "buddy_request_add", "action_accept", "accept_head", "reject_head" })
            SetShown(item, n, buddy == 12);
        for (const char* n : { "buddy_request_pending", "cancel_head" }) SetShown(item, n, buddy == 8);
    }
    SetNumber(item, "my_wins", r->stats.wins);
    SetNumber(item, "my_ties", r->stats.ties);
    SetNumber(item, "my_losses", r->stats.losses);
    // Summed as floats, so large counts cannot overflow an int. Each share is cut to a whole
    // number, so one win, one tie and one loss give 33, 33 and 33, which do not add up to 100.
    // Without games all three are 0.
    const float sum = (float)r->stats.wins + (float)r->stats.ties + (float)r->stats.losses;
    const int counts[3] = { r->stats.wins, r->stats.ties, r->stats.losses };
    const char* names[3] = { "my_wins_percent", "my_ties_percent", "my_losses_percent" };
    for (int i = 0; i < 3; i++) SetNumber(item, names[i], sum > 0.0f ? (int)((float)counts[i] * 100.0f / sum) : 0);
}

// Empties both the field and searchText, the copy that page queries send. Without a search field
// neither is touched.
void CVorlMenuState::ClearSearch()
{
    CTextWidget* field = TextChild(lobbyPanel, "search_text");
    if (!field) return;
    field->SetText(CTarrowString());
    field->SetDisplayText(searchHint);
    searchText.Empty();
}

// Starts the list over with the current filter and search text. The lock, the cleared selection
// and the reload mark are set even when there is no session to ask.
void CVorlMenuState::NewQuery()
{
    // ActivateLobby does nothing while this is above zero, so opening the lobby right after a
    // query does not send another.
    requeryLock = 5.0f;
    if (!lobbyPanel) return;
    CWidget* loading = Child(lobbyPanel, "loading_player_list");
    SetText(loading, "loading_text", T("Waiting for results..."));
    if (loading) loading->SetVisible(1);
    // The selection is kept by list index, and the same index may mean another player in the new
    // results.
    selection.Clear();
    if (CTextWidget* field = TextChild(lobbyPanel, "search_text")) searchText = field->GetText();
    reloadPlayers = 1;
    CVorlNetworkSession* session = GetSession();
    if (!session) return;
    listItems.RemoveAll();
    pendingAvatars.RemoveAll();
    // The own profile's avatar is not the list's.
    CancelAvatars(0);
    // This drops the keys of all queries under way, including those of picture re-asks. Those
    // requests must stop waiting for a reply, hence the next call.
    session->ClearPendingQueries();
    refused.ForgetReAsks();
    // Offset -1 with size 0 asks for the number of results only. The records follow page by page
    // as LoadPlayer is called for the items.
    session->QueryPlayers(CVorlPlayerFilter::Get(), searchText, 0, 0, -1, 0, &OnPlayersQueryReply, this);
    // Nor is its record: a record query it still waited for is sent again.
    if (ownProfileItem && !ownProfileItem->GetUserData()) QueryOwnRecord();
}

// Makes the filter buttons act like radio buttons and starts a query. The index picks a button; an
// unknown one changes nothing.
void CVorlMenuState::ApplyFilter(int index)
{
    const SVorlFilterButton* button = CVorlPlayerFilter::GetButton(index);
    if (!lobbyPanel || !button) return;
    int switched = 1;
    if (CToggleButton* own = ToggleChild(lobbyPanel, button->toggle)) {
        // A click has already flipped the switch. If the filter was on before, it now reads
        // unchecked: it is put back on and the search text is kept. Turning to another filter
        // clears the search.
        switched = own->IsChecked();
        own->SetChecked(1);
    }
    for (int i = 0; i < CVorlPlayerFilter::BUTTONS; i++)
        if (i != index)
            if (CToggleButton* other = ToggleChild(lobbyPanel, CVorlPlayerFilter::GetButton(i)->toggle))
                other->SetChecked(0);
    // Has to come before NewQuery, which reads the current filter for its query.
    CVorlPlayerFilter::Set(button->filter);
    if (switched) ClearSearch();
    SetText(Child(lobbyPanel, "loading_player_list"), "loading_title", T(button->title));
    NewQuery();
}

// Queries again with the filter already in force and then sets the switches to match it, the
// reverse of ApplyFilter, where a switch decides the filter.
void CVorlMenuState::ActivateLobby()
{
    if (requeryLock > 0.0f) return;
    NewQuery();
    CToggleButton* toggles[CVorlPlayerFilter::BUTTONS];
    // All switches are collected before one is changed, so a panel that lacks one keeps its
    // switches as they were.
    for (int i = 0; i < CVorlPlayerFilter::BUTTONS; i++) {
        toggles[i] = ToggleChild(lobbyPanel, CVorlPlayerFilter::GetButton(i)->toggle);
        if (!toggles[i]) return;
    }
    const int filter = CVorlPlayerFilter::Get();
    for (int i = 0; i < CVorlPlayerFilter::BUTTONS; i++)
        toggles[i]->SetChecked(CVorlPlayerFilter::IsToggleOnAtLobby(CVorlPlayerFilter::GetButton(i), filter));
    SetText(Child(lobbyPanel, "loading_player_list"), "loading_title", T(CVorlPlayerFilter::GetLobbyTitle(filter)));
}

// A missing list or a size below 1 gives the default, so page offsets are never worked out with a
// zero size. Queries and range checks must share this value, or replies would be matched to the
// wrong page.
int CVorlMenuState::PageSize() const
{
    CWidget* list = FindInPanel("players_list");
    const int size =
        list && list->IsKindOf(CInfiniteList::GetClassType()) ? ((CInfiniteList*)list)->GetPageSize() : 0;
    return size < 1 ? (int)CVorlPlayerFilter::DEFAULT_PAGE_SIZE : size;
}

void CVorlMenuState::LoadPlayer(CWidget* item)
{
    int index = 0;
    if (!lobbyPanel || !GetSession() || !item || !ReadIndex(item, &index)) return;
    // The item's name is its index. An entry left under that index is replaced, so replies go to
    // the newest widget.
    listItems.Remove(index);
    listItems.Insert(index, item);
    QueryPage(CVorlPlayerFilter::GetPageOffset(index, PageSize()));
}

// Returns the query's key, or -1 when it was not sent. Items of one page load one after another,
// so their calls ask for the same page; those made while its query is under way are refused.
int64_t CVorlMenuState::QueryPage(int offset)
{
    CVorlNetworkSession* session = GetSession();
    return session ? session->QueryPlayers(CVorlPlayerFilter::Get(), searchText, 0, 0, offset, PageSize(),
                                           &OnPlayersQueryReply, this)
                   : -1;
}

int64_t CVorlMenuState::QueryOwnRecord()
{
    CVorlNetworkSession* session = GetSession();
    return session ? session->QueryPlayers(CVorlPlayerFilter::OWN_PLAYER, CTarrowString(), 0, 0, 0, 1,
                                           &OnSelfQueryReply, this)
                   : -1;
}

// Gives up a re-ask that has lapsed without a reply.
void CVorlMenuState::LetGoOfReAsk(int64_t key)
{
    CVorlNetworkSession* session = GetSession();
    if (!session) return;
    // Must come before the queries below, which would be refused again while this key is pending.
    session->RemovePendingQuery(key);
    // The screen's own queries that the re-ask's key refused meanwhile are
    // sent now: the page of list items loaded without their record, the own
    // profile's record.
    const int pageSize = PageSize();
    for (int i = 0; i < listItems.count; i++) {
        const int offset = CVorlPlayerFilter::GetPageOffset(listItems.items[i].key, pageSize);
        CWidget* item = listItems.items[i].value;
        if (item && !item->GetUserData() && CVorlNetworkSession::QueryKey(CVorlPlayerFilter::Get(), offset) == key) {
            QueryPage(offset);
            // One query brings the records of the whole page, so the first item found without one
            // is enough.
            break;
        }
    }
    if (ownProfileItem && !ownProfileItem->GetUserData() &&
        CVorlNetworkSession::QueryKey(CVorlPlayerFilter::OWN_PLAYER, 0) == key)
        QueryOwnRecord();
}

void CVorlMenuState::UnloadPlayer(CWidget* item)
{
    if (!item) return;
    // ExpandPlayer would otherwise close a widget that is no longer in use.
    if (item == expandedItem) expandedItem = nullptr;
    int index = 0;
    if (ReadIndex(item, &index)) {
        const int at = listItems.Find(index);
        // Another item may have taken the index meanwhile; its entry must survive the unloading of
        // this one.
        if (at >= 0 && listItems.items[at].value == item) listItems.RemoveAt(at);
    }
    CVorlPlayerRecord* record = (CVorlPlayerRecord*)item->GetUserData();
    if (record) {
        // Comes before the delete because it needs the id from the record.
        ForgetAvatarOf(item, record->id);
        delete record;
    }
    item->SetUserData(nullptr);
}

// Takes over the surface in all cases: it ends up in the widget or is released and deleted here. A
// null surface, from a picture that did not decode, changes nothing.
void CVorlMenuState::ShowAvatar(CWidget* avatar, int playerId, CTarrowSurface* surface)
{
    if (!surface) return;
    if (!avatar || !avatar->IsKindOf(CImageWidget::GetClassType()) || !application) {
        surface->Release();
        delete surface;
        return;
    }
    surface->MakeTexture(GL_RGBA, GL_UNSIGNED_BYTE, 1);
    CTarrowString name;
    // One name per player, so a newer picture replaces the registered one instead of adding a
    // second.
    name.Format(L"player_avatar_icon_%d.jpg", playerId);
    CImageWidget* image = (CImageWidget*)avatar;
    // A later picture of the player: the one this image shows gives up the name.
    if (CTarrowSurface* before = application->FindSurface(name, nullptr)) {
        application->ReleaseSurface(before);
        if (image->GetSurface() == before) image->SetSurface(nullptr);
    }
    const int registered = application->AddSurface(name, surface);
    image->SetSurface(surface);
    // The widget holds it now; a registered surface drops the manager's first count.
    if (registered) application->ReleaseSurface(surface);
}

void CVorlMenuState::ForgetAvatarOf(CWidget* item, int playerId)
{
    const int at = pendingAvatars.Find(playerId);
    // The same player may by now be waiting on another item. Only a wait that belongs to this item
    // is dropped, along with its refused request.
    if (at < 0 || pendingAvatars.items[at].value->FindAncestorOfType(CExpandable::GetClassType()) != item) return;
    pendingAvatars.RemoveAt(at);
    refused.Forget(playerId, CVorlAvatarQueue::KIND_LIST);
}

// Null means that nobody waits for the picture. The own picture ignores playerId and goes to the
// profile item, while list pictures are looked up by player id.
CWidget* CVorlMenuState::WaitingAvatar(int playerId, int kind)
{
    if (kind == CVorlAvatarQueue::KIND_OWN) return ownProfileItem ? Child(ownProfileItem, "player_avatar") : nullptr;
    CWidget** avatar = pendingAvatars.FindValue(playerId);
    return avatar ? *avatar : nullptr;
}

void CVorlMenuState::QueueAvatar(int playerId, int kind, const void* bytes, int size)
{
    int w = 0, h = 0;
    if (kind == CVorlAvatarQueue::KIND_LIST) {
        CWidget* avatar = WaitingAvatar(playerId, kind);
        if (!avatar) return;
        // Another player's picture is held no larger than it is drawn.
        const CTarrowRect* r = avatar->GetRect();
        // At least 1 in each direction, because 0 is what the own picture passes to be kept at its
        // full size.
        w = r->right - r->left > 0 ? r->right - r->left : 1;
        h = r->bottom - r->top > 0 ? r->bottom - r->top : 1;
    }
    // The own picture is held as it comes.
    CVorlPictureClient& client = kind == CVorlAvatarQueue::KIND_OWN ? ownAvatar : avatars;
    const TarrowResult queued = client.Put(playerId, kind, bytes, size, w, h);
    // Only a lack of memory is worth another try, so the size is noted for AskAgainForAvatars.
    // With any other result, success or not, an earlier request is dropped.
    if (queued == TARROW_ERR_MEMORY) {
        refused.Refuse(playerId, kind, size);
    } else {
        refused.Forget(playerId, kind);
    }
}

// Tells whether a refused picture is still wanted. The index is written only for list pictures;
// for the own one it keeps the caller's value.
int CVorlMenuState::RequestIndex(const CVorlRefusedPictures::SRequest& r, int* index)
{
    CWidget* avatar = WaitingAvatar(r.playerId, r.kind);
    if (r.kind == CVorlAvatarQueue::KIND_OWN) return avatar != nullptr;
    CWidget* item = avatar ? avatar->FindAncestorOfType(CExpandable::GetClassType()) : nullptr;
    return item && ReadIndex(item, index);
}

// Marks the waiting list pictures on the page that has just been answered. With offset 20 and a
// page size of 10, these are the items 20 to 29.
void CVorlMenuState::AnswerRequestsOfPage(int offset)
{
    const int pageSize = PageSize();
    int index = 0;
    for (int i = 0; i < refused.GetCount(); i++) {
        const CVorlRefusedPictures::SRequest& r = refused.Get(i);
        if (r.kind == CVorlAvatarQueue::KIND_LIST && RequestIndex(r, &index) && index >= offset &&
            index - offset < pageSize)
            refused.MarkAnswered(i);
    }
}

// Asks once for a page on behalf of all its refused pictures, if the reply fits into the room
// left. *room shrinks by what is reserved, so later pages in the same pass see the rest.
void CVorlMenuState::AskAgainForPage(int offset, int64_t* room)
{
    CVorlNetworkSession* session = GetSession();
    const int pageSize = PageSize();
    // The page's requests that wait, and the room the reply needs: it brings
    // the record of every item of the page the list holds, and so their
    // pictures, each counted at the largest refused one.
    std::vector<int> waiting;
    int64_t sizes = 0;
    int largest = 0;
    int index = 0;
    for (int i = 0; i < refused.GetCount(); i++) {
        const CVorlRefusedPictures::SRequest& r = refused.Get(i);
        if (r.kind != CVorlAvatarQueue::KIND_LIST || r.state != CVorlRefusedPictures::WAITING ||
            !RequestIndex(r, &index) || index < offset || index - offset >= pageSize)
            continue;
        waiting.push_back(i);
        sizes += r.size;
        if (r.size > largest) largest = r.size;
    }
    int items = 0;
    for (int i = 0; i < listItems.count; i++)
        items += listItems.items[i].key >= offset && listItems.items[i].key - offset < pageSize;
    // With 10 items held and refused pictures of 5000 and 3000 bytes, 10 * 5000 = 50000 are
    // needed, since the reply may bring a picture for each item. The cast keeps the product from
    // overflowing an int.
    int64_t need = (int64_t)items * largest;
    if (need < sizes) need = sizes;
    // Without this cap, a page that needs more than the whole budget could never be asked for
    // again.
    if (need > (int64_t)CVorlPictureDecoder::QUEUE_BUDGET) need = CVorlPictureDecoder::QUEUE_BUDGET;
    if (waiting.empty() || !session || need > *room) return;
    // The page's own query: refused while one for the page is under way,
    // whose reply brings them too. They count as asked then, holding no
    // room, so that the page is not tried again every frame meanwhile.
    const int64_t key = QueryPage(offset);
    const bool sent = key != -1;
    if (sent) *room -= need;
    for (size_t k = 0; k < waiting.size(); k++) {
        // The first request carries the surplus so that the shares add up to need: in the example
        // above 50000 - (8000 - 5000) = 47000, and 3000 for the second.
        const int64_t own = refused.Get(waiting[k]).size;
        refused.MarkAsked(waiting[k], !sent ? 0 : k == 0 ? need - (sizes - own) : own, key);
    }
}

// Retries refused pictures as the decoder's queue empties. Lapsed re-asks are let go first, so
// their pages can be queried again in the same pass.
void CVorlMenuState::AskAgainForAvatars(float dt)
{
    std::vector<int64_t> lapsed;
    refused.Update(dt, &lapsed);
    for (int64_t key : lapsed) LetGoOfReAsk(key);
    CVorlPictureDecoder* decoder = avatars.GetDecoder();
    CVorlNetworkSession* session = GetSession();
    if (!decoder || !session || refused.GetCount() == 0) return;
    // Room is the budget less what is queued for decoding and what earlier re-asks have reserved
    // for replies still to come. It can be negative, and then no request with a size above zero is
    // sent.
    int64_t room = (int64_t)CVorlPictureDecoder::QUEUE_BUDGET - decoder->GetQueuedBytes() - refused.GetHeldBytes();
    const int pageSize = PageSize();
    // The header does not advance i, because ForgetAt moves the next request into the same place.
    for (int i = 0; i < refused.GetCount();) {
        const CVorlRefusedPictures::SRequest& r = refused.Get(i);
        int index = 0;
        if (!RequestIndex(r, &index)) {
            // Its item went: nobody waits for the picture any more.
            refused.ForgetAt(i);
            continue;
        }
        if (r.state != CVorlRefusedPictures::WAITING) {
            i++;
        } else if (r.kind == CVorlAvatarQueue::KIND_LIST) {
            // This marks all waiting requests of the page as asked, so later rounds of the loop
            // pass over them and the page is tried once.
            AskAgainForPage(CVorlPlayerFilter::GetPageOffset(index, pageSize), &room);
            i++;
        } else {
            // The own profile's record query, refused while one is under way.
            int64_t key = -1;
            // The query is sent only when the picture fits; the key is set in the same condition
            // so that a refused query reserves nothing.
            if (r.size <= room && (key = QueryOwnRecord()) != -1) {
                room -= r.size;
                refused.MarkAsked(i, r.size, key);
            }
            i++;
        }
    }
}

// Collects finished pictures from both decoder clients until neither has more. If nobody waits for
// one any longer, ShowAvatar frees its surface.
void CVorlMenuState::ShowDecodedAvatars()
{
    CVorlPictureDecoder::SFinished done;
    while (avatars.Take(done) || ownAvatar.Take(done)) {
        // Looked up before the entry is removed below, as it is found through that entry.
        CWidget* avatar = WaitingAvatar(done.playerId, done.kind);
        // A list item's is tried once, whether it decoded or not.
        if (done.kind != CVorlAvatarQueue::KIND_OWN) pendingAvatars.Remove(done.playerId);
        // A picture that did not decode leaves the one shown as it was.
        ShowAvatar(avatar, done.playerId, done.surface);
    }
}

// Handles four kinds of reply. With an image, index is a player id; with a record it is a place in
// the list. With neither, an index of 0 or more is the offset of an answered page, and a negative
// one belongs to the count query.
void CVorlMenuState::OnPlayersQueryReply(void* context, int filter, int index, int total,
                                         const CVorlPlayerRecord* record, const void* image, int imageSize)
{
    CVorlMenuState* self = (CVorlMenuState*)context;
    if (!self) return;
    // A page's reply ends its re-ask, whether the page is still shown or not.
    if (!record && !image && index >= 0) self->refused.Replied(CVorlNetworkSession::QueryKey(filter, index));
    if (!self->lobbyPanel) return;
    CWidget* loading = Child(self->lobbyPanel, "loading_player_list");
    if (total == 0 && index < 0) {
        SetText(loading, "loading_text", T("No results."));
        if (loading) loading->SetVisible(1);
    }
    if (image) {
        // Told of each picture that arrives, even when nobody waits for it now.
        self->refused.PictureCame();
        // Decoded off the main thread, while the item still waits for it.
        if (self->pendingAvatars.Find(index) >= 0) self->QueueAvatar(index, CVorlAvatarQueue::KIND_LIST, image, imageSize);
        return;
    }
    // A page's reply brings its records again, and the pictures of its players who have one.
    if (!record && index >= 0) self->AnswerRequestsOfPage(index);
    // A reply may come before the update that empties the list for its query:
    // empty it now, or the update would take the new count away again.
    if (self->reloadPlayers) self->ReloadPlayerList();
    // The list runs from 0 to total - 1, so a total of 0 gives an upper end of -1 and an empty
    // list.
    CWidget* list = Child(self->lobbyPanel, "players_list");
    if (list && list->IsKindOf(CInfiniteList::GetClassType())) {
        ((CInfiniteList*)list)->SetMinIndex(0);
        ((CInfiniteList*)list)->SetMaxIndex(total - 1);
    }
    if (!record) return;
    // The item may have been unloaded since the query; its record is then dropped.
    CWidget** found = self->listItems.FindValue(index);
    if (found && *found) {
        CWidget* item = *found;
        // Another player in this place now: the one before no longer waits on this item.
        const CVorlPlayerRecord* before = (const CVorlPlayerRecord*)item->GetUserData();
        if (before && before->id != record->id) self->ForgetAvatarOf(item, before->id);
        // Overwrites the old record in place, so the comparison of ids has to come before it.
        CVorlPlayerRecord* mine = CopyInto(item, record);
        if (mine) {
            FillPlayerItem(item);
            if (CToggleButton* invite = ToggleChild(item, "player_invite_button"))
                invite->SetChecked(self->selection.Contains(index));
            // The picture comes later under the player's id. A wait already entered for this
            // player is kept.
            CWidget* avatar = Child(item, "player_avatar");
            if (avatar && self->pendingAvatars.Find(mine->id) < 0) self->pendingAvatars.Insert(mine->id, avatar);
            if (CWidget* frame = item->FindChild(T("loading_frame"), 1)) frame->SetVisible(0);
            CWidget* report = Child(item, "action_report");
            if (report && report->IsKindOf(CWebButton::GetClassType())) {
                CTarrowString url(((CWebButton*)report)->GetURL());
                CTarrowString id;
                id.FormatInt(mine->id);
                url.ReplaceFirst(T("PLAYER_ID"), id);
                ((CWebButton*)report)->SetURL(url);
            }
        }
    }
    if (loading) loading->SetVisible(0);
}

// Opens, closes or switches the item around the sender, closes the one open before and scrolls the
// list until the item is in view. A sender outside any item only forgets the open one.
void CVorlMenuState::ExpandPlayer(CWidget* sender, int details)
{
    CWidget* item = sender;
    if (item && !item->IsKindOf(CExpandable::GetClassType()))
        item = item->FindAncestorOfType(CExpandable::GetClassType());
    if (!item) {
        expandedItem = nullptr;
        return;
    }
    // Closing the item open before moves this one up by the height it gives back.
    int shift = 0;
    if (expandedItem && expandedItem != item) {
        CExpandable* old = (CExpandable*)expandedItem;
        // Positions in the list are still the old ones at this point. If an item above shrinks
        // from 300 to 100, shift is -200 and corrects the scroll target below.
        const int before = old->GetStateHeight();
        old->SetState(0);
        if (old->GetRect()->top < item->GetRect()->top) shift = old->GetStateHeight() - before;
    }
    expandedItem = item;
    CExpandable* e = (CExpandable*)item;
    // Without details the states go 0 to 1, 1 to 0 and 2 to 1. With details they go 0 to 1, 1 to 2
    // and 2 to 1, so the item never closes this way.
    e->SetState(details ? e->GetState() % 2 + 1 : (e->GetState() + 1) % 2);
    CWidget* parent = item->GetParent();
    if (parent && parent->IsKindOf(CGridLayout::GetClassType())) {
        CGridLayout* list = (CGridLayout*)parent;
        const int top = item->GetRect()->top;
        const int height = e->GetStateHeight();
        const int listHeight = list->GetRect()->bottom - list->GetRect()->top;
        // An item that starts above the view is aligned to its top edge, one that ends below it to
        // the bottom edge. With top 500, height 200, a list height of 300 and scroll position 300,
        // the target is 400 before shift and border; an item fully in view does not scroll.
        if (top < list->GetScrollY())
            list->ScrollTo(list->GetScrollX(), shift + top + (details ? 1 : -1) * list->GetBorder(1), 0.5f);
        else if (top + height > list->GetScrollY() + listHeight)
            list->ScrollTo(list->GetScrollX(), shift + top + height - listHeight - list->GetBorder(3), 0.5f);
    }
    if (!details)
        if (CToggleButton* arrow = ToggleChild(item, "arrow")) arrow->SetChecked(0);
}

void CVorlMenuState::SelectPlayer(CWidget* sender)
{
    if (!sender || !sender->IsKindOf(CToggleButton::GetClassType())) return;
    CToggleButton* button = (CToggleButton*)sender;
    CWidget* item = nullptr;
    CVorlPlayerRecord* record = RecordOf(sender, &item);
    if (!item) return;
    // A player who is offline cannot be invited, so the click is taken back.
    if (record && !(record->flags & 0x1)) {
        button->SetChecked(0);
        button->ResetAnimation();
        return;
    }
    int index = 0;
    if (!ReadIndex(item, &index)) return;
    // A selected player is not entered twice; the button only matters here when it was switched
    // off.
    if (selection.Contains(index)) {
        if (!button->IsChecked()) selection.Deselect(index);
        return;
    }
    if (!button->IsChecked() || !record) return;
    int dropped = -1;
    // When the limit is reached, Select may push out an earlier choice and return its index.
    // Without a game the limit is 2.
    selection.Select(index, record->id, game ? game->GetMaxPlayers(0) : 2, &dropped);
    if (dropped >= 0 && item->GetParent()) {
        // Items are named by their index in decimal, the form ReadIndex reads. If the dropped item
        // is not loaded there is no button to clear; it is set from the selection when its record
        // arrives.
        CTarrowString name;
        name.FormatInt(dropped);
        CWidget* other = item->GetParent()->FindChild(name, 1);
        if (CToggleButton* b = ToggleChild(other, "player_invite_button")) b->SetChecked(0);
    }
}

void CVorlMenuState::LoadSelf(CWidget* item)
{
    CVorlNetworkSession* session = GetSession();
    if (!session) return;
    // Set before the queries, because OnSelfQueryReply ignores records and pictures while there is
    // no profile item.
    ownProfileItem = item;
    session->QueryPlayers(CVorlPlayerFilter::OWN_PLAYER, CTarrowString(), 0, 0, -1, 0, &OnSelfQueryReply, this);
    QueryOwnRecord();
    session->RequestHistory(5, -1);
}

void CVorlMenuState::UnloadSelf(CWidget* item)
{
    // The id is worked out as in OnSelfQueryReply, with 0 when there is no game, so the request is
    // found under the id it was entered with.
    refused.Forget(game ? game->GetOwnPlayerId() : 0, CVorlAvatarQueue::KIND_OWN);
    if (item) {
        delete (CVorlPlayerRecord*)item->GetUserData();
        item->SetUserData(nullptr);
    }
    // Replies that still arrive find no profile item and are dropped.
    ownProfileItem = nullptr;
}

// Replies have the same forms as in OnPlayersQueryReply, but the picture is filed under the own
// player id from the game and not under index.
void CVorlMenuState::OnSelfQueryReply(void* context, int filter, int index, int, const CVorlPlayerRecord* record,
                                      const void* image, int imageSize)
{
    CVorlMenuState* self = (CVorlMenuState*)context;
    if (!self) return;
    const int reply = !record && !image && index >= 0;
    if (reply) self->refused.Replied(CVorlNetworkSession::QueryKey(filter, index));
    if (!self->ownProfileItem) return;
    const int own = self->game ? self->game->GetOwnPlayerId() : 0;
    if (image) {
        self->refused.PictureCame();
        self->QueueAvatar(own, CVorlAvatarQueue::KIND_OWN, image, imageSize);
        return;
    }
    // The record query's reply: the picture follows when the player has one.
    if (reply && (filter & 0x20)) self->refused.MarkAnswered(self->refused.Find(own, CVorlAvatarQueue::KIND_OWN));
    if (record && (filter & 0x20) && CopyInto(self->ownProfileItem, record)) FillPlayerItem(self->ownProfileItem);
}

void CVorlMenuState::ShowHistoryEntry(int index, const CVorlHistoryEntry* entry)
{
    if (!ownProfileItem || !entry) return;
    // Entries count from 0, the widgets' names from 1: entry 0 fills my_result_1, my_points_1 and
    // my_opponent_1.
    const int n = index + 1;
    static const char* const kResults[3] = { "loss", "draw", "win" };
    // Maps -1, 0 and 1 to loss, draw and win. The second remainder keeps other negative results
    // inside the table: -3 gives -2, then 1, a draw.
    const int r = ((entry->result + 1) % 3 + 3) % 3;
    CTarrowString name;
    name.Format(L"my_result_%d", n);
    if (CWidget* w = ownProfileItem->FindChild(name, -1))
        if (w->IsKindOf(CTextWidget::GetClassType())) ((CTextWidget*)w)->SetText(T(kResults[r]));
    name.Format(L"my_points_%d", n);
    if (CWidget* w = ownProfileItem->FindChild(name, -1))
        if (w->IsKindOf(CTextWidget::GetClassType())) {
            CTarrowString s;
            s.FormatInt(entry->points);
            ((CTextWidget*)w)->SetText(s);
        }
    name.Format(L"my_opponent_%d", n);
    if (CWidget* w = ownProfileItem->FindChild(name, -1))
        if (w->IsKindOf(CTextWidget::GetClassType()))
            ((CTextWidget*)w)->SetText(CVorlServerText::StripColorCodes(entry->opponent));
}

// Searches from lobbyRoot and not from the lobby panel; a missing list or a widget of another type
// is left alone.
void CVorlMenuState::RefreshProfileList()
{
    CWidget* list = lobbyRoot ? lobbyRoot->FindChild(T("profile_list"), -1) : nullptr;
    if (list && list->IsKindOf(CInfiniteList::GetClassType())) ((CInfiniteList*)list)->ClearItems();
}
