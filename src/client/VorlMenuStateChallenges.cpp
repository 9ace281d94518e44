/*
 * Runs challenges, quick matches and buddy or rival relations between the menu screen and the
 * network session. Requests go out through the session, while the challenges member remembers what
 * is being waited for or still has to be answered, so that a cancel or an answer reaches the right
 * challenge. Replies come back through the On... methods and ShowRelation, which open or close
 * dialogs, show toasts and update the flags in the records that list items carry. FillPlayerItem
 * then redraws an item from its record, so flags have to be changed before it is called.
 */
#include "client/IVorlGameState.h"
#include "client/VorlArcadeApplication.h"
#include "client/VorlMenuState.h"
#include "client/VorlServerText.h"
#include "net/VorlNetworkSession.h"
#include "net/VorlPlayerRecord.h"
#include "ui/Expandable.h"
#include "ui/ToggleButton.h"
#include "ui/Widget.h"

namespace {

CTarrowString T(const char* text) { return CTarrowString(text); }

// Codes are stripped before the length is tested, so a name made of nothing but colour codes also
// becomes "Someone".
CTarrowString NameOrSomeone(const CTarrowString& name)
{
    CTarrowString shown = CVorlServerText::StripColorCodes(name);
    return shown.GetLength() ? shown : T("Someone");
}

}  // namespace

void CVorlMenuState::StartGame()
{
    CVorlNetworkSession* session = GetSession();
    if (!session) return;
    // Selected players are challenged directly; with an empty selection the same button looks for
    // any opponent. Without a game the number of players falls back to 2.
    if (selection.GetCount() > 0) {
        CTarrowArray<int> ids;
        selection.GetPlayerIds(ids);
        session->Challenge(ids, CTarrowString());
        // The own player id is kept as the id of the outgoing challenge. EndWait gets it back and
        // uses it to withdraw.
        challenges.StartChallenge(session->GetOwnPlayerId());
        ShowDialog(T("Challenge!"), T("Waiting for challenge response..."), T("Cancel"));
        return;
    }
    session->FindOpponent(0, game ? game->GetMaxPlayers(0) : 2);
    challenges.StartQuickMatch();
    ShowDialog(T("Quick Match"), T("Waiting for opponents..."), T("Cancel"));
}

void CVorlMenuState::EndWait()
{
    int own = 0;
    // Ends the local wait first and learns whether a challenge of our own has to be withdrawn.
    // Withdrawing is done by answering that challenge with 0. The opponent search is cancelled in
    // either case.
    const int withdraw = challenges.EndWait(&own);
    if (CVorlNetworkSession* session = GetSession()) {
        session->CancelFindOpponent();
        if (withdraw) session->AnswerChallenge(own, 0, CTarrowString());
    }
    HideDialogBox();
}

// Ends the wait locally only: unlike EndWait it sends nothing to the session and leaves the dialog
// alone.
void CVorlMenuState::EndWaitForMatch()
{
    challenges.EndWait(nullptr);
}

void CVorlMenuState::AnswerReceived(int accept)
{
    int id = 0;
    // An answer is sent only if a received challenge was held; the confirm box is closed either
    // way.
    const int had = challenges.TakeReceived(&id);
    CVorlNetworkSession* session = GetSession();
    if (had && session) session->AnswerChallenge(id, accept ? 1 : 0, CTarrowString());
    HideConfirmBox();
}

void CVorlMenuState::OnChallengeReceived(int challengeId, const CTarrowString& name, const CTarrowString&)
{
    challenges.Receive(challengeId);
    CTarrowString text;
    text.Format(L"You have received a challenge from %s", CVorlServerText::StripColorCodes(name));
    ShowConfirm(T("Challenge!"), text);
}

// The box is closed before the session is looked at, so it goes away even without one. The meaning
// of outcome depends on whose id arrives: for the own player 2 and 4 are handled, for another
// player 0, 2 and 3. Other values change nothing further.
void CVorlMenuState::OnChallengeAnswer(int playerId, const CTarrowString& name, const CTarrowString&, int outcome)
{
    HideConfirmBox();
    // A withdrawal of the challenge on screen: nothing is left to answer.
    if (challenges.HasReceived() && challenges.GetReceivedId() == playerId) challenges.TakeReceived(nullptr);
    CVorlNetworkSession* session = GetSession();
    if (!session) return;
    if (playerId == session->GetOwnPlayerId()) {
        if (outcome == 2) ShowDialog(T("Game"), T("You already have a game running"), T("OK"));
        else if (outcome == 4 && game) game->OnChallengeAccepted();
        return;
    }
    if (outcome == 2) {
        ShowDialog(T("Quick Match"), T("Player already in game"), T("OK"));
    } else if (outcome == 3) {
        ShowDialog(T("Game"), T("Player offline"), T("OK"));
    } else if (outcome == 0) {
        CTarrowString text;
        text.Format(L"Player %s rejected the challenge", CVorlServerText::StripColorCodes(name));
        ShowDialog(T("Challenge!"), text, T("OK"));
    }
}

void CVorlMenuState::OnFindOpponentReply(int, int, int status)
{
    if (status == -1) ShowDialog(T("Game"), T("You have already game running"), T("OK"));
}

// Finds the list item around a widget, or the widget itself if it is the item, and returns the
// record stored there. The item is set even when it has no record yet. The record still belongs to
// the item, so callers must not delete it.
CVorlPlayerRecord* CVorlMenuState::RecordOf(CWidget* sender, CWidget** item)
{
    CWidget* it = sender ? sender->FindAncestorOfType(CExpandable::GetClassType()) : nullptr;
    if (!it && sender && sender->IsKindOf(CExpandable::GetClassType())) it = sender;
    if (item) *item = it;
    return it ? (CVorlPlayerRecord*)it->GetUserData() : nullptr;
}

void CVorlMenuState::TogglePlayerRelation(CWidget* sender, int kind)
{
    if (!sender || !sender->IsKindOf(CToggleButton::GetClassType())) return;
    CToggleButton* toggle = (CToggleButton*)sender;
    const int wish = toggle->IsChecked() ? 1 : 0;
    // The click is undone at once, because the switch shows the record's flags and not the wish. A
    // buddy change is drawn by FillPlayerItem below, a rival change when ShowRelation receives
    // kind 3.
    toggle->SetChecked(!wish);
    CVorlNetworkSession* session = GetSession();
    if (!session) return;
    CWidget* item = nullptr;
    CVorlPlayerRecord* record = RecordOf(sender, &item);
    if (!item || !record || record->id == session->GetOwnPlayerId()) return;
    session->SendRelation(record->id, kind, wish ? 0 : 1, CTarrowString());
    if (kind == 0) {
        // The two bits of 0xC hold the buddy state: 0 none, 4 buddy, 8 request sent, 12 request
        // received. Asking an online player turns flags 1 into 9; removing an online buddy turns 5
        // into 1.
        record->flags = (record->flags & ~0xC) | (wish ? 8 : 0);
        FillPlayerItem(item);
    }
    if (wish) ShowToast(T(kind == 1 ? "Rival added!" : "Request pending..."));
    else ShowToast(T(kind == 1 ? "Rival removed." : "Buddy removed."));
}

void CVorlMenuState::AcceptBuddy(CWidget* sender)
{
    CVorlPlayerRecord* record = RecordOf(sender, nullptr);
    CVorlNetworkSession* session = GetSession();
    if (record && session) {
        session->SendRelation(record->id, 2, 0, CTarrowString());
        ShowToast(T("Buddy added!"));
    }
    ApplyFilter(2);
}

void CVorlMenuState::RejectBuddy(CWidget* sender)
{
    CWidget* item = nullptr;
    CVorlPlayerRecord* record = RecordOf(sender, &item);
    CVorlNetworkSession* session = GetSession();
    if (record && session) {
        CWidget* accept = item->FindChild(T("action_accept"), -1);
        // One handler serves two cases. A visible accept button means that the other player asked,
        // so the request is answered with kind 2; otherwise the own pending request is taken back
        // with kind 0.
        const int kind = accept && accept->IsVisible() ? 2 : 0;
        session->SendRelation(record->id, kind, 1, CTarrowString());
        ShowToast(T("Buddy rejected."));
    }
    ApplyFilter(2);
}

void CVorlMenuState::ShowRelation(int playerId, int kind, int value, const CTarrowString&, const CTarrowString& name)
{
    CWidget* item = nullptr;
    CVorlPlayerRecord* record = nullptr;
    // The player may not be in the loaded part of the list. Then record stays null and no item
    // changes, but the toasts for kinds 0 and 2 still appear.
    for (int i = 0; i < listItems.count && !record; i++) {
        CVorlPlayerRecord* r = (CVorlPlayerRecord*)listItems.items[i].value->GetUserData();
        if (r && r->id == playerId) {
            record = r;
            item = listItems.items[i].value;
        }
    }
    CTarrowString text;
    if (kind == 0) {
        if (value != 0) return;
        if (record) {
            record->flags = (record->flags & ~0xC) | 12;
            FillPlayerItem(item);
        }
        text.Format(L"%s wants to be your buddy!", NameOrSomeone(name));
        ShowToast(text);
    } else if (kind == 2) {
        if (record) {
            // Buddy bits by answer: 0 makes a buddy, 1 clears the state, 2 marks a sent request.
            // An online player with a request pending goes from 9 to 5 on value 0.
            const int states[4] = { 4, 0, 8, -1 };
            if (value >= 0 && value <= 2) record->flags = (record->flags & ~0xC) | states[value];
            FillPlayerItem(item);
        }
        const wchar_t* format = value == 1 ? L"%s rejected your buddy request!"
                                : value == 3 ? L"%s cancelled the buddy request!"
                                : value == 0 ? L"%s accepted your buddy request!" : nullptr;
        if (!format) return;
        text.Format(format, NameOrSomeone(name));
        ShowToast(text);
    } else if (kind == 3 && record) {
        // Bit 0x2 is the rival mark, separate from the buddy bits, so a player can be both.
        if (value == 0) record->flags |= 0x2;
        else if (value == 1) record->flags &= ~0x2;
        FillPlayerItem(item);
    }
}
