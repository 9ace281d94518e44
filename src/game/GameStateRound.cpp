/*
 * Plays the rounds of a match on three pages that hand over to each other. The first lets the
 * player pick a move, sends it and waits for the opponent's; with both moves known it scores the
 * round and pushes the second, which shuffles, reveals the moves and records the round in the
 * statistics. From there play goes back to the get-ready page, or to the third page once the match
 * is finished, which shows the outcome and returns to the menu. The pages share the moves, the
 * round result and the score through the owning CGameState, so these must be set before the reveal
 * reads them.
 */
#include "game/GameSubStates.h"

#include "TarrowSound/ITarrowSoundSource.h"
#include "ui/IWidgetDevice.h"

namespace {

// Both tables are indexed by move minus 1, so rock, paper and scissors must stay in the order of
// the move values 1, 2 and 3.
const char* const kButtons[3] = { "button-rock.png", "button-paper.png", "button-scissors.png" };
const char* const kIcons[3] = { "icon-rock.png", "icon-paper.png", "icon-scissors.png" };
const char* const kWaiting[4] = { "Waiting for opponent", "Waiting for opponent .", "Waiting for opponent ..",
                                  "Waiting for opponent ..." };

// Own wins come first: two won and one lost gives "2 - 1".
CTarrowString ScoreText(const CMatchScore& score)
{
    CTarrowString text;
    text.Format(L"%d - %d", score.GetOwnWins(), score.GetOpponentWins());
    return text;
}

}

// Choose

CGameState::CChoose::CChoose()
    : buttons{ nullptr, nullptr, nullptr }, apply(nullptr), score(nullptr), icons{ nullptr, nullptr, nullptr },
      highlight(nullptr), sent(0), waiting(nullptr), dotTimer(0.0f), dots(0), pressed(nullptr), elapsed(0.0f),
      moveSounds{ nullptr, nullptr, nullptr }, disabledSound(nullptr), buttonSound(nullptr), vibrated(0),
      selected(nullptr), normal{ nullptr, nullptr, nullptr }, selectedImage(nullptr), selectImage(nullptr)
{
}

// Elements and texts are required and end the load with their error code; sounds and surfaces may
// be null. A partial load is cleaned up by Unload, which accepts null fields.
int CGameState::CChoose::Load(CGameState* game)
{
    CSubState::Load(game);
    int r;
    if ((r = Text(&score, "0 - 0")) != 1) return r;
    if ((r = Element(&apply, "button-apply-disabled.png")) != 1) return r;
    for (int i = 0; i < 3; i++)
        if ((r = Element(&icons[i], kIcons[i])) != 1) return r;
    for (int i = 0; i < 3; i++)
        if ((r = Element(&buttons[i], kButtons[i])) != 1) return r;
    if ((r = Element(&highlight, "highlight.png")) != 1) return r;
    if ((r = Text(&waiting, kWaiting[0])) != 1) return r;
    const char* sounds[3] = { "rock.wav", "paper.wav", "scissors.wav" };
    for (int i = 0; i < 3; i++) moveSounds[i] = Sound(sounds[i]);
    disabledSound = Sound("disabled-item.wav");
    buttonSound = Sound("button.wav");
    for (int i = 0; i < 3; i++) normal[i] = Surface(kButtons[i]);
    selectedImage = Surface("button-selected.png");
    selectImage = Surface("button-select.png");
    return 1;
}

void CGameState::CChoose::Unload()
{
    Free(&score);
    Free(&apply);
    for (int i = 0; i < 3; i++) {
        Free(&icons[i]);
        Free(&buttons[i]);
        Free(&moveSounds[i]);
        Free(&normal[i]);
    }
    Free(&highlight);
    Free(&waiting);
    Free(&disabledSound);
    Free(&buttonSound);
    Free(&selectedImage);
    Free(&selectImage);
    pressed = selected = nullptr;
}

// Resets everything a previous round left behind, since the same page object serves each round.
// ownMove must go back to MOVE_NONE, because Tick sends it as it stands when time runs out. The
// queue of opponent moves is not touched, so a move that arrived before this page was entered
// still counts.
void CGameState::CChoose::Enter()
{
    owner->ownMove = MOVE_NONE;
    owner->opponentMove = MOVE_NONE;
    done = 0;
    apply->SetImage(CTarrowString("button-apply-disabled.png"), 1, 1);
    highlight->SetVisible(0);
    for (int i = 0; i < 3; i++) buttons[i]->SetImage(CTarrowString(kButtons[i]), 1, 1);
    pressed = nullptr;
    waiting->SetText(CTarrowString(kWaiting[0]));
    selected = nullptr;
    sent = 0;
    dots = 0;
    vibrated = 0;
    dotTimer = 0.0f;
    elapsed = 0.0f;
}

void CGameState::CChoose::SendMove(GameMove move)
{
    uint8_t packet[MOVE_PACKET_SIZE];
    EncodeMovePacket(move, packet);
    owner->SendGameData(packet, MOVE_PACKET_SIZE);
}

int CGameState::CChoose::Tick(float dt)
{
    // Without this test another tick could take a further move from the queue and score the round
    // twice.
    if (done) return 1;
    elapsed += dt;
    // Gives one vibration per round, on the first tick after Enter.
    if (!vibrated) {
        vibrated = 1;
        if (owner->device) owner->device->Vibrate(0);
    }
    if (!sent) {
        // After 20 seconds the current pick is sent even if it was never confirmed: a player who
        // tapped paper once sends paper, one who tapped nothing sends MOVE_NONE. Until a move has
        // been sent the tick ends here, so the opponent's move is not looked at before the own one
        // is fixed.
        if (elapsed <= 20.0f) return 1;
        SendMove(owner->ownMove);
        sent = 1;
    }
    dotTimer += dt;
    if (dotTimer >= 0.5f) {
        if (++dots > 3) dots = 0;
        waiting->SetText(CTarrowString(kWaiting[dots]));
        dotTimer = 0.0f;
    }
    GameMove move;
    // Takes one move per round and leaves later ones queued for the next. The showdown's Enter
    // reads neither the score nor the result, so pushing it before PlayRound does no harm; both
    // are ready by the time it reveals the round.
    if (owner->opponentMoves.Pop(&move)) {
        owner->opponentMove = move;
        owner->PushSubState(owner->showdown);
        owner->roundResult = owner->matchScore.PlayRound(owner->ownMove, owner->opponentMove);
        if (owner->matchScore.IsFinished()) owner->opponentLeft = 0;
        score->SetText(ScoreText(owner->matchScore));
        Finish();
    }
    return 1;
}

void CGameState::CChoose::Draw()
{
    // Once the move is out there is nothing left to pick, so the waiting text replaces the whole
    // board of buttons.
    if (sent) {
        waiting->Draw();
        return;
    }
    score->Draw();
    apply->Draw();
    highlight->Draw();
    for (int i = 0; i < 3; i++) buttons[i]->Draw();
    for (int i = 0; i < 3; i++) icons[i]->Draw();
}

int CGameState::CChoose::Layout(int, int)
{
    const CTarrowVector2 b = B();
    apply->SetPosition(b.x - 0.4f, b.y - 0.4f);
    // Score and icons take their places from apply and the buttons, which therefore have to be
    // positioned first.
    score->SetPosition(apply->GetPosition().x, apply->GetPosition().y - 0.35f);
    buttons[0]->SetPosition(b.x - 0.45f, b.y + 0.45f);
    buttons[1]->SetPosition(b.x + 0.3f, b.y + 0.3f);
    buttons[2]->SetPosition(b.x + 0.45f, b.y - 0.45f);
    for (int i = 0; i < 3; i++) icons[i]->SetPosition(buttons[i]->GetPosition());
    waiting->SetPosition(b);
    return 0;
}

// A first tap selects a move and a second tap on the same button confirms it. Tapping rock, paper,
// rock only selects, because selected changes each time; one more tap on rock sends it. After
// sending or finishing, presses are ignored.
int CGameState::CChoose::OnPointerDown(int, int x, int y)
{
    if (sent || done) return 1;
    const float fx = (float)x, fy = (float)y;
    for (int i = 0; i < 3; i++) {
        CUIElement* button = buttons[i];
        if (!button->HitTestRect(fx, fy)) continue;
        // Sets all three images, so the button selected before gets its normal picture back.
        for (int j = 0; j < 3; j++)
            buttons[j]->SetImage(CTarrowString(j == i ? "button-selected.png" : kButtons[j]), 1, 1);
        owner->TapBurst(fx, fy);
        owner->PlaySound(moveSounds[i]);
        highlight->SetPosition(button->GetPosition());
        highlight->SetVisible(1);
        // The button index plus one is the move: the middle button, index 1, gives 2, which is
        // paper.
        owner->ownMove = (GameMove)(i + 1);
        apply->SetImage(CTarrowString("button-select.png"), 1, 1);
        if (selected == button) {
            owner->TapBurst(fx, fy);
            owner->PlaySound(buttonSound);
            SendMove(owner->ownMove);
            sent = 1;
        } else {
            selected = button;
        }
        return 1;
    }
    if (apply->HitTestRect(fx, fy)) {
        // Apply reacts only when a move is chosen; otherwise the press just plays the disabled
        // sound and leaves pressed alone, so the release does nothing.
        if (owner->ownMove != MOVE_NONE) {
            apply->SetFrame(0);
            pressed = apply;
        } else {
            owner->PlaySound(disabledSound);
        }
    }
    return 1;
}

int CGameState::CChoose::OnPointerUp(int, int x, int y)
{
    const float fx = (float)x, fy = (float)y;
    // sent is tested again because the time limit in Tick may have sent the move while apply was
    // held down; without it the opponent would get two packets for one round.
    if (pressed == apply && !sent && apply->HitTestRect(fx, fy)) {
        owner->TapBurst(fx, fy);
        owner->PlaySound(buttonSound);
        SendMove(owner->ownMove);
        sent = 1;
    }
    if (pressed) pressed->SetFrame(0);
    pressed = nullptr;
    return 1;
}

// Showdown

CGameState::CShowdown::CShowdown()
    : icons{ nullptr, nullptr }, buttons{ nullptr, nullptr }, highlights{ nullptr, nullptr }, timer(0.0f),
      result(nullptr), score(nullptr), phase(0), shuffleCountdown(0.0f), shuffleCount(0),
      sounds{ nullptr, nullptr, nullptr, nullptr }
{
}

int CGameState::CShowdown::Load(CGameState* game)
{
    CSubState::Load(game);
    int r;
    if ((r = Text(&result, "You Win!")) != 1) return r;
    if ((r = Text(&score, "0 - 0")) != 1) return r;
    for (int i = 0; i < 2; i++) {
        if ((r = Element(&icons[i], kIcons[0])) != 1) return r;
        if ((r = Element(&buttons[i], "button-selected.png")) != 1) return r;
        if ((r = Element(&highlights[i], "highlight.png")) != 1) return r;
    }
    const char* names[4] = { "shuffle.wav", "lost.wav", "tie.wav", "won.wav" };
    for (int i = 0; i < 4; i++) sounds[i] = Sound(names[i]);
    return 1;
}

void CGameState::CShowdown::Unload()
{
    Free(&result);
    Free(&score);
    for (int i = 0; i < 2; i++) {
        Free(&icons[i]);
        Free(&buttons[i]);
        Free(&highlights[i]);
    }
    for (ITarrowSoundSource*& s : sounds) Free(&s);
}

// Hides everything and starts the clock at zero. The buttons get the neutral picture so that the
// moves of the last round do not show.
void CGameState::CShowdown::Enter()
{
    done = 0;
    phase = 0;
    timer = 0.0f;
    result->SetVisible(0);
    score->SetVisible(0);
    for (int i = 0; i < 2; i++) {
        icons[i]->SetVisible(0);
        buttons[i]->SetVisible(0);
        buttons[i]->SetImage(CTarrowString("button-selected.png"), 1, 1);
        highlights[i]->SetVisible(0);
    }
    shuffleCountdown = 0.0f;
    shuffleCount = 0;
}

void CGameState::CShowdown::ShowIcon(int side, GameMove move)
{
    // Any value but rock, paper and scissors shows "no move".
    if (!IsPlayableMove(move)) {
        icons[side]->ReleaseImage();
        return;
    }
    icons[side]->SetImage(CTarrowString(kIcons[move - 1]), 1, 1);
}

// Differs from ShowIcon in that it also sets the icon's visibility and the button picture. A
// player without a move gets an empty neutral button.
void CGameState::CShowdown::ShowMove(int side, GameMove move)
{
    if (!IsPlayableMove(move)) {
        icons[side]->SetVisible(0);
        buttons[side]->SetImage(CTarrowString("button-selected.png"), 1, 1);
        return;
    }
    icons[side]->SetImage(CTarrowString(kIcons[move - 1]), 1, 1);
    icons[side]->SetVisible(1);
    buttons[side]->SetImage(CTarrowString(kButtons[move - 1]), 1, 1);
}

// Moves through stages by timer: a hidden pause up to 0.5, the shuffle up to 1.5, the reveal up to
// 3.5, then the next page. phase marks that a stage has done its one-time work, and its sense
// alternates: the pause sets it to 1, the shuffle clears it to 0 and the reveal sets it to 1
// again. A stage added between them would have to keep that alternation.
int CGameState::CShowdown::Tick(float dt)
{
    if (done) return 1;
    if (timer < 0.5f) {
        timer += dt;
        if (!phase) {
            ShowIcon(0, owner->ownMove);
            ShowIcon(1, owner->opponentMove);
            for (int i = 0; i < 2; i++) icons[i]->SetPosition(buttons[i]->GetPosition());
            phase = 1;
        }
    } else if (timer < 1.5f) {
        if (phase) {
            for (int i = 0; i < 2; i++) {
                buttons[i]->SetVisible(1);
                icons[i]->SetVisible(1);
            }
            phase = 0;
        }
        // The shuffle does not advance timer but counts steps. Steps 0 to 4 each show a random
        // pair for about 0.08 seconds, step 5 changes no picture, and once the count is 6 timer
        // jumps just past 1.5, so the next tick starts the reveal.
        if (shuffleCount > 5) {
            timer = 1.50001f;
        } else if (shuffleCountdown > 0.0f) {
            shuffleCountdown -= dt;
        } else {
            if (shuffleCount == 0) owner->PlaySound(sounds[0]);
            if (shuffleCount <= 4) {
                const GameMove h = owner->view.RandomInt(1, 3), l = owner->view.RandomInt(1, 3);
                ShowIcon(0, h);
                // The button behind each icon shows a different move from the icon itself. Both
                // helpers have to return 1 to 3, since their result minus 1 indexes kButtons.
                buttons[0]->SetImage(CTarrowString(kButtons[MoveThatBeats(h) - 1]), 1, 1);
                ShowIcon(1, l);
                buttons[1]->SetImage(CTarrowString(kButtons[MoveBeatenBy(l) - 1]), 1, 1);
            }
            shuffleCount++;
            shuffleCountdown = 0.08f;
        }
    } else if (timer < 3.5f) {
        timer += dt;
        if (!phase) {
            for (int i = 0; i < 2; i++) {
                const CTarrowVector2& p = buttons[i]->GetScreenPosition();
                const CTarrowVector2& s = buttons[i]->GetSize();
                // Half the size is added to reach the middle of the button: a left edge at 100 and
                // a width of 60 give 130.
                owner->TapBurst(p.x + s.x * 0.5f, p.y + s.y * 0.5f);
            }
            // Sits inside the one-time block, so a round enters the statistics once although this
            // stage lasts many ticks.
            owner->statistics.RoundPlayed(owner->roundResult, owner->ownMove);
            score->SetText(ScoreText(owner->matchScore));
            ShowMove(0, owner->ownMove);
            ShowMove(1, owner->opponentMove);
            // Sound 0 is the shuffle, so the result maps to result plus 2: lost is 1, a tie 2 and
            // won 3. Side 0 is the player and side 1 the opponent, and a draw highlights both.
            if (owner->roundResult == -1) {
                owner->PlaySound(sounds[1]);
                result->SetText(CTarrowString("You Lose"));
                highlights[1]->SetVisible(1);
            } else if (owner->roundResult == 1) {
                owner->PlaySound(sounds[3]);
                result->SetText(CTarrowString("You Win!"));
                highlights[0]->SetVisible(1);
            } else {
                owner->PlaySound(sounds[2]);
                result->SetText(CTarrowString("  Draw!"));
                highlights[0]->SetVisible(1);
                highlights[1]->SetVisible(1);
            }
            result->SetVisible(1);
            score->SetVisible(1);
            phase = 1;
        }
    } else {
        // The cast gives both branches of the conditional a common type, as the two pages are
        // different classes.
        owner->PushSubState(owner->matchScore.IsFinished() ? (CSubState*)owner->winner : owner->getReady);
        Finish();
    }
    return 1;
}

void CGameState::CShowdown::Draw()
{
    // These limits repeat those in Tick and must change together with them, or a stage would be
    // drawn with the wrong set of elements.
    if (timer < 0.5f) {
        shuffleCountdown = 0.0f;
        return;
    }
    if (timer < 1.5f) {
        for (int i = 0; i < 2; i++) buttons[i]->Draw();
        for (int i = 0; i < 2; i++) icons[i]->Draw();
        return;
    }
    if (timer < 3.5f) {
        result->Draw();
        score->Draw();
        for (int i = 0; i < 2; i++) highlights[i]->Draw();
        for (int i = 0; i < 2; i++) buttons[i]->Draw();
        for (int i = 0; i < 2; i++) icons[i]->Draw();
    }
}

int CGameState::CShowdown::Layout(int, int)
{
    const CTarrowVector2 b = B();
    result->SetPosition(b.x, b.y - 0.6f);
    score->SetPosition(b.x, b.y - 0.4f);
    buttons[0]->SetPosition(b.x - 0.4f, b.y);
    buttons[1]->SetPosition(b.x + 0.4f, b.y);
    // Icons and highlights copy the button positions, so this loop has to follow the buttons' own
    // placement.
    for (int i = 0; i < 2; i++) {
        icons[i]->SetPosition(buttons[i]->GetPosition());
        highlights[i]->SetPosition(buttons[i]->GetPosition());
    }
    return 0;
}

// Winner

int CGameState::CWinner::Load(CGameState* game)
{
    CSubState::Load(game);
    int r = Element(&picture, "you-win.png");
    if (r != 1) return r;
    const char* names[3] = { "lost.wav", "tie.wav", "won.wav" };
    for (int i = 0; i < 3; i++) sounds[i] = Sound(names[i]);
    return 1;
}

void CGameState::CWinner::Unload()
{
    Free(&picture);
    for (ITarrowSoundSource*& s : sounds) Free(&s);
}

// Picture and sound both follow the match result, not that of the last round. The sound index is
// the result plus 1: lost gives 0, a tie 1 and won 2.
void CGameState::CWinner::Enter()
{
    done = 0;
    timer = 0.0f;
    const int r = owner->matchScore.GetResult();
    picture->SetImage(CTarrowString(r == -1 ? "you-lose.png" : (r == 1 ? "you-win.png" : "its-a-tie.png")), 1, 1);
    picture->SetPosition(B());
    owner->PlaySound(sounds[r == -1 ? 0 : (r == 1 ? 2 : 1)]);
}

// Shows the outcome for just over 2.5 seconds, then reports the match once; the done test keeps a
// later tick from reporting it again.
int CGameState::CWinner::Tick(float dt)
{
    if (done) return 1;
    timer += dt;
    if (timer > 2.5f) {
        owner->PushSubState(owner->menu);
        owner->FinishMatch(owner->matchScore.GetResult());
        owner->playerNames[0]->SetVisible(0);
        owner->playerNames[1]->SetVisible(0);
        Finish();
    }
    return 1;
}

void CGameState::CWinner::Draw()
{
    picture->Draw();
}

int CGameState::CWinner::Layout(int, int)
{
    picture->SetPosition(B());
    return 0;
}
