/*
 * Runs the menu page with its opponent search and timed messages, and the short page that
 * announces a round before play moves on to choosing a move. Both pages get their images, texts
 * and sounds through helpers that go by way of the owning CGameState, so a page must be loaded
 * before it is entered, ticked or drawn. Input on the menu takes two steps: a press remembers an
 * element, and the release acts only if it is still over that element. The current mode decides
 * what Tick counts, what Draw shows and which elements a press can reach.
 */
#include "game/GameSubStates.h"

#include <new>

#include "graphics/TarrowSurface.h"
#include "TarrowSound/ITarrowSoundSource.h"
#include "ui/IWidgetDevice.h"
#include "ui/IWidgetResources.h"
#include "ui/WebButton.h"

static const char* const kPointsFont = "points.fnt";

// Page helpers

int CGameState::CSubState::Element(CUIElement** element, const char* image)
{
    return owner->LoadElement(element, image);
}

int CGameState::CSubState::Text(CUIText** text, const char* value)
{
    return owner->LoadText(text, value, kPointsFont);
}

// Gives null when the owner has no resources. The Load methods do not check for that, so a missing
// sound does not make a page fail to load.
ITarrowSoundSource* CGameState::CSubState::Sound(const char* name)
{
    return owner->view.resources ? owner->view.resources->GetSound(CTarrowString(name)) : nullptr;
}

CTarrowSurface* CGameState::CSubState::Surface(const char* name)
{
    return owner->view.resources ? owner->view.resources->GetSurface(CTarrowString(name), (CTarrowRect*)nullptr)
                                 : nullptr;
}

// The page owns its elements, hence Unload and then delete. Null is accepted and the pointer is
// cleared, so this also works after a Load that stopped half way, or when called twice.
void CGameState::CSubState::Free(CUIElement** element)
{
    if (*element) (*element)->Unload();
    delete *element;
    *element = nullptr;
}

void CGameState::CSubState::Free(CUIText** text)
{
    if (*text) (*text)->Unload();
    delete *text;
    *text = nullptr;
}

// Sounds are handed back to the resources rather than deleted. The pointer is cleared even when
// there is no owner or no resources to take it.
void CGameState::CSubState::Free(ITarrowSoundSource** sound)
{
    if (*sound && owner && owner->view.resources) owner->view.resources->ReleaseSound(*sound);
    *sound = nullptr;
}

void CGameState::CSubState::Free(CTarrowSurface** surface)
{
    if (*surface && owner && owner->view.resources) owner->view.resources->ReleaseSurface(*surface);
    *surface = nullptr;
}

// Menu

static const char* const kFinding[4] = { "Finding Player", "Finding Player .", "Finding Player ..",
                                         "Finding Player ..." };

CGameState::CMenu::CMenu()
    : title(nullptr), play(nullptr), exit(nullptr), help(nullptr), speaker(nullptr), pressed(nullptr), mode(0),
      texts{ nullptr, nullptr, nullptr, nullptr }, modeTimer(0.0f), dotTimer(0.0f), dots(0), click(nullptr),
      logoutAfterMessage(0), speakerOn(nullptr), speakerOff(nullptr)
{
}

// Stops at the first element or text that fails and returns its code. Whatever was loaded before
// that stays in the fields until Unload frees it.
int CGameState::CMenu::Load(CGameState* game)
{
    CSubState::Load(game);
    int r;
    if ((r = Element(&title, "title.png")) != 1) return r;
    if ((r = Element(&play, "button-play.png")) != 1) return r;
    if ((r = Element(&exit, "button-exit.png")) != 1) return r;
    if ((r = Element(&help, "button-help.png")) != 1) return r;
    if ((r = Element(&speaker, "speaker.png")) != 1) return r;
    const char* messages[4] = { kFinding[0], "No Players Found", "DISCONNECT", "Opponent Left, You Win" };
    for (int i = 0; i < 4; i++)
        if ((r = Text(&texts[i], messages[i])) != 1) return r;
    click = Sound("kl-button.wav");
    speakerOn = Surface("speaker.png");
    speakerOff = Surface("speaker-muted.png");
    // The element was loaded with the picture for sound on, so only the muted state needs a change
    // here.
    if (owner->AreSoundsMuted()) SetSpeakerIcon(0);
    return 1;
}

void CGameState::CMenu::Unload()
{
    CUIElement** elements[5] = { &title, &play, &exit, &help, &speaker };
    for (CUIElement** e : elements) Free(e);
    for (CUIText*& t : texts) Free(&t);
    Free(&click);
    Free(&speakerOn);
    Free(&speakerOff);
    pressed = nullptr;
}

void CGameState::CMenu::Enter()
{
    logoutAfterMessage = 0;
    done = 0;
    pressed = nullptr;
    mode = 0;
    texts[0]->SetText(CTarrowString(kFinding[0]));
    dotTimer = 0.0f;
    dots = 0;
}

const CTarrowString& CGameState::CMenu::GetFindingText() const
{
    return texts[0]->GetText();
}

void CGameState::CMenu::SetSpeakerIcon(int on)
{
    speaker->SetImage(CTarrowString(on ? "speaker.png" : "speaker-muted.png"), 1, 1);
}

int CGameState::CMenu::Tick(float dt)
{
    switch (mode) {
    case MENU_FINDING:
        dotTimer += dt;
        modeTimer += dt;
        // The timer restarts from zero, so the excess is dropped: 0.45 plus a dt of 0.1 gives
        // 0.55, the text advances and 0.05 is lost. dots runs 0, 1, 2, 3 and back to 0, which
        // keeps it inside kFinding.
        if (dotTimer >= 0.5f) {
            if (++dots > 3) dots = 0;
            texts[0]->SetText(CTarrowString(kFinding[dots]));
            dotTimer = 0.0f;
        }
        // The limit counts from the start of the search: the press on play sets modeTimer to 0,
        // and an idle menu does not advance it before the release.
        if (modeTimer > 20.0f) {
            SetMode(MENU_NO_PLAYERS);
            owner->CancelFindOpponent();
        }
        break;
    case MENU_NO_PLAYERS:
    case MENU_OPPONENT_LEFT:
    case MENU_DISCONNECT:
        modeTimer += dt;
        if (modeTimer > 2.5f) {
            // Must be read before mode is cleared. The flag is dropped ahead of Relogin, so one
            // message leads to one new login.
            const int wasDisconnect = mode == MENU_DISCONNECT;
            mode = 0;
            modeTimer = 0.0f;
            if (wasDisconnect && logoutAfterMessage) {
                logoutAfterMessage = 0;
                owner->Relogin();
            }
        }
        break;
    default:
        break;
    }
    return 1;
}

void CGameState::CMenu::Draw()
{
    if (mode == MENU_IDLE) {
        title->Draw();
        help->Draw();
        exit->Draw();
        play->Draw();
        speaker->Draw();
        return;
    }
    // Outside the idle mode the page looks like the running game, with the board behind a single
    // message.
    owner->DrawBoard();
    owner->menuButton->Draw();
    owner->closeButton->Draw();
    owner->timerBacks[0]->Draw();
    owner->timerBacks[1]->Draw();
    if (CUIText* message = GetMessage()) message->Draw();
}

int CGameState::CMenu::Layout(int, int)
{
    const int l = owner->landscape;
    title->SetPosition(0.0f, l ? -0.45f : -0.8042f);
    play->SetPosition(l ? -0.5f : -0.1f, l ? 0.43f : 0.05f);
    exit->SetPosition(l ? 0.33f : 0.25f, l ? 0.37f : 0.44f);
    help->SetPosition(l ? -0.05f : -0.02f, l ? 0.67f : 0.8f);
    speaker->SetPosition(l ? -1.1f : -0.7f, l ? 0.77f : 0.95f);
    for (CUIText* t : texts) t->SetPosition(B());
    return 0;
}

// The speaker and the owner's two buttons react over their whole rectangle, the others within a
// circle of 0.4 times their height: an element 0.5 high reacts up to 0.2 from the centre, so its
// corners do not count.
int CGameState::CMenu::Hits(CUIElement* element, float x, float y) const
{
    if (element == speaker || element == owner->closeButton || element == owner->menuButton)
        return element->HitTestRect(x, y);
    return element->HitTestCircle(x, y, 0.4f * element->GetSize().y);
}

int CGameState::CMenu::OnPointerDown(int, int x, int y)
{
    const float fx = (float)x, fy = (float)y;
    // During a search the menu's own elements are not drawn, so only the owner's two buttons may
    // be pressed.
    if (mode == MENU_FINDING) {
        if (Hits(owner->closeButton, fx, fy)) pressed = owner->closeButton;
        if (Hits(owner->menuButton, fx, fy)) pressed = owner->menuButton;
        return 1;
    }
    CUIElement* order[4] = { play, exit, help, speaker };
    for (CUIElement* e : order) {
        // The lobby link is gone and Relogin follows the message: no search on it.
        if (e == play && logoutAfterMessage) continue;
        if (Hits(e, fx, fy)) {
            pressed = e;
            if (e == play) modeTimer = 0.0f;
            break;
        }
    }
    return 1;
}

int CGameState::CMenu::OnPointerUp(int, int x, int y)
{
    const float fx = (float)x, fy = (float)y;
    // Sliding off the element before the release cancels the action, yet the frame and pressed are
    // still reset below.
    CUIElement* hit = pressed && Hits(pressed, fx, fy) ? pressed : nullptr;
    if (pressed) pressed->SetFrame(0);
    pressed = nullptr;
    if (!hit) return 1;
    if (hit == play) {
        owner->TapBurst(fx, fy);
        owner->PlaySound(click);
        // Set before the call, so a mode that FindOpponent might set itself would not be
        // overwritten.
        mode = MENU_FINDING;
        owner->FindOpponent(1);
    } else if (hit == exit) {
        owner->Logout();
    } else if (hit == help) {
        owner->TapBurst(fx, fy);
        owner->PlaySound(click);
        CTarrowString url;
        // The link query follows "help" directly, so GetLinkQuery has to bring its own separator.
        url.Format(L"http://%s/api/forward.php?link=help%s", CWebButton::GetPlatformWebHost(),
                   owner->GetLinkQuery());
        if (owner->device) owner->device->OpenUrl(url);
    } else if (hit == speaker) {
        owner->TapBurst(fx, fy);
        owner->SetSoundsMuted(!owner->AreSoundsMuted());
        // Read back after the change, so that the icon and ticks[0] follow the state the owner
        // really holds.
        const int on = !owner->AreSoundsMuted();
        owner->ticks[0]->SetVisible(on);
        SetSpeakerIcon(on);
        owner->PlaySound(click);
    } else if (hit == owner->closeButton) {
        owner->TapBurst(fx, fy);
        owner->PlaySound(click);
        SetMode(MENU_IDLE);
        owner->CancelFindOpponent();
    } else if (hit == owner->menuButton) {
        owner->TapBurst(fx, fy);
        owner->PlaySound(click);
        owner->optionsOpen = 1;
    }
    return 1;
}

// Get ready

int CGameState::CGetReady::Load(CGameState* game)
{
    CSubState::Load(game);
    int r = Text(&ready, "Get Ready!");
    if (r != 1) return r;
    return Text(&round, "Round 1");
}

void CGameState::CGetReady::Unload()
{
    Free(&ready);
    Free(&round);
}

void CGameState::CGetReady::Enter()
{
    CSubState::Enter();
    CTarrowString text;
    text.Format(L"Round %d", owner->matchScore.GetRound());
    round->SetText(text);
    timer = 0.0f;
}

int CGameState::CGetReady::Tick(float dt)
{
    timer += dt;
    // Testing done keeps choose from being pushed a second time if another tick arrives after
    // Finish.
    if (timer >= 1.5f && !done) {
        owner->PushSubState(owner->choose);
        Finish();
    }
    return 1;
}

void CGameState::CGetReady::Draw()
{
    ready->Draw();
    round->Draw();
}

int CGameState::CGetReady::Layout(int, int)
{
    ready->SetPosition(B().x, B().y - 0.1f);
    round->SetPosition(B().x, B().y + 0.1f);
    return 0;
}
