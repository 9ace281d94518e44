/*
 * Places the game's elements for the window's shape and turns taps into actions. OnResize picks
 * landscape or portrait images and sets positions in chains, each element offset from an anchor
 * placed earlier. OnPointerDown notes the control under the pointer in pressed; OnPointerUp acts
 * when the release lands on that same control. An open give-up dialog is handled first, then the
 * options menu, then the buttons around the pages and the pages themselves.
 */
#include "game/GameState.h"

#include "game/GameSubStates.h"

namespace {

// Offsets are in the play area's relative units, not pixels. Both orientations stand side by side,
// so one row serves either.
struct SPlace {
    float lx, ly;   // landscape offset
    float px, py;   // portrait offset
};

void Put(CUIElement* e, const CTarrowVector2& from, const SPlace& p, int landscape)
{
    e->SetPosition(from.x + (landscape ? p.lx : p.px), from.y + (landscape ? p.ly : p.py));
}

void Put(CUIText* t, const CTarrowVector2& from, const SPlace& p, int landscape)
{
    t->SetPosition(from.x + (landscape ? p.lx : p.px), from.y + (landscape ? p.ly : p.py));
}

}

int CGameState::OnResize(int width, int height)
{
    // A zero size leaves the last layout in place, and before Activate there is nothing to place.
    if (width == 0 || height == 0 || !menu) return 1;
    // A square window counts as portrait.
    landscape = height < width ? 1 : 0;
    view.area.Update(width, height);
    const int l = landscape;
    background->SetImage(CTarrowString(l ? "background-horizonal.jpg" : "background-vertical.jpg"), 1, 1);
    menuBackground->SetImage(CTarrowString(l ? "glow-background-horizonal.jpg" : "glow-background.jpg"), 1, 1);
    playerBars[0]->SetImage(CTarrowString(l ? "playerbar-h-left.png" : "playerbar-v-top.png"), 1, 1);
    playerBars[1]->SetImage(CTarrowString(l ? "playerbar-h-right.png" : "playerbar-v-bottom.png"), 1, 1);
    optionsMenu->SetImage(CTarrowString(l ? "menu-options-horizontal.png" : "menu-options.png"), 1, 1);

    const CTarrowVector2 zero(0.0f, 0.0f);
    background->SetPosition(zero);
    menuBackground->SetPosition(zero);
    optionsMenu->SetPosition(zero);
    Put(playerBars[0], zero, { -0.9811f, 0.0f, 0.0f, -0.9811f }, l);
    Put(board, zero, { 0.245f, 0.0f, 0.0f, 0.245f }, l);
    Put(playerBars[1], zero, { 1.222f, 0.0f, 0.0f, 1.222f }, l);
    // The anchor is read back after it is placed, so the player bar has to come before everything
    // that hangs on it. In portrait P is (0, -0.9811), so the menu button lands at (-0.4,
    // -0.7711).
    const CTarrowVector2 P = playerBars[0]->GetPosition();
    Put(menuButton, P, { 0.0f, 0.4f, -0.4f, 0.21f }, l);
    Put(closeButton, P, { 0.0f, 0.6f, 0.4f, 0.21f }, l);
    Put(timerBacks[0], P, { 0.0f, -0.31f, -0.4f, 0.04f }, l);
    Put(timerBars[0], P, { 0.0f, -0.31f, -0.4f, 0.04f }, l);
    Put(timerBacks[1], P, { 0.0f, -0.02f, 0.4f, 0.04f }, l);
    Put(timerBars[1], P, { 0.0f, -0.02f, 0.4f, 0.04f }, l);
    Put(playerNames[0], P, { 0.0f, -0.42f, -0.4f, -0.07f }, l);
    Put(playerNames[1], P, { 0.0f, -0.13f, 0.4f, -0.07f }, l);
    const CTarrowVector2 O = optionsMenu->GetPosition();
    Put(optionsTitle, O, { -0.7f, -0.6f, -0.54f, -0.8f }, l);
    Put(optionsClose, O, { 0.725f, -0.55f, 0.55f, -0.725f }, l);
    Put(tickBoxes[0], O, { -0.65f, 0.02f, -0.39f, -0.19f }, l);
    Put(tickBoxes[1], O, { -0.65f, -0.25f, -0.39f, -0.44f }, l);
    // Each tick shares its box's position and so lies on the box; the label is offset from the
    // same point.
    const CTarrowVector2 S = tickBoxes[0]->GetPosition(), V = tickBoxes[1]->GetPosition();
    ticks[0]->SetPosition(S);
    ticks[1]->SetPosition(V);
    Put(tickTexts[0], S, { 0.25f, 0.065f, 0.25f, 0.065f }, l);
    Put(tickTexts[1], V, { 0.3f, 0.065f, 0.3f, 0.065f }, l);
    Put(logoutButton, O, { 0.0f, 0.63f, 0.0f, 0.66f }, l);
    logoutText->SetPosition(logoutButton->GetPosition());
    dialog->SetPosition(board->GetPosition());
    // The dialog sits on the board, in portrait at (0, 0.245), which puts its two buttons at
    // (-0.3, 0.445) and (0.3, 0.445).
    const CTarrowVector2 D = dialog->GetPosition();
    Put(dialogText, D, { 0.0f, -0.2f, 0.0f, -0.2f }, l);
    Put(confirmButton, D, { -0.3f, 0.2f, -0.3f, 0.2f }, l);
    Put(dialogClose, D, { 0.3f, 0.2f, 0.3f, 0.2f }, l);

    CSubState* pages[5] = { menu, getReady, choose, showdown, winner };
    // Pages come last, when view.area and the shared elements already have their new values.
    for (CSubState* page : pages) page->Layout(width, height);
    return 1;
}

int CGameState::OnPointerDown(int button, int x, int y)
{
    if (!menu) return 1;
    const float fx = (float)x, fy = (float)y;
    // An open dialog takes the press whether or not it hits a button, so nothing beneath can be
    // pressed through it.
    if (giveUpOpen) {
        if (confirmButton->HitTestRect(fx, fy))
            pressed = confirmButton;
        else if (dialogClose->HitTestRect(fx, fy))
            pressed = dialogClose;
        return 1;
    }
    if (optionsOpen) {
        CUIElement* controls[4] = { optionsClose, logoutButton, tickBoxes[0], tickBoxes[1] };
        for (CUIElement* c : controls) {
            if (c->HitTestRect(fx, fy)) {
                pressed = c;
                break;
            }
        }
        return 1;
    }
    if (!subStates.count) return 1;
    if (GetFront() != menu) {
        if (menuButton->HitTestRect(fx, fy))
            pressed = menuButton;
        else if (closeButton->HitTestRect(fx, fy))
            pressed = closeButton;
    }
    for (int i = 0; i < subStates.count; i++)
        if (((CSubState*)subStates.items[i])->OnPointerDown(button, x, y)) break;
    return 1;
}

int CGameState::OnPointerUp(int button, int x, int y)
{
    if (!menu) return 1;
    const float fx = (float)x, fy = (float)y;
    // Sliding off before letting go cancels the click. pressed is cleared whatever follows, so a
    // later release cannot reuse it.
    CUIElement* hit = pressed && pressed->HitTestRect(fx, fy) ? pressed : nullptr;
    pressed = nullptr;
    if (giveUpOpen) {
        if (hit == confirmButton) {
            TapBurst(fx, fy, 1);
            PlaySound(buttonSound);
            giveUpOpen = 0;
            // A match decided already is finished by its own pages with its real result.
            if (!matchScore.IsFinished()) {
                playerNames[0]->SetVisible(0);
                playerNames[1]->SetVisible(0);
                subStates.RemoveAll();
                PushSubState(menu);
                // Giving up counts as a loss; the menu is already in front when the result is
                // recorded.
                FinishMatch(-1);
            }
        } else if (hit == dialogClose) {
            TapBurst(fx, fy, 1);
            PlaySound(buttonSound);
            giveUpOpen = 0;
        }
        hit = nullptr;
    } else if (optionsOpen) {
        if (hit == optionsClose) {
            TapBurst(fx, fy, 1);
            PlaySound(buttonSound);
            optionsOpen = 0;
        } else if (hit == logoutButton) {
            optionsOpen = 0;
            Logout();
        } else if (hit == tickBoxes[0]) {
            TapBurst(fx, fy, 1);
            // The tick changes before PlaySound, which tests it: switching sounds off is silent,
            // switching them on is heard.
            const int on = !ticks[0]->IsVisible();
            ticks[0]->SetVisible(on);
            menu->SetSpeakerIcon(on);
            SetSoundsMuted(!on);
            PlaySound(optionSound);
        } else if (hit == tickBoxes[1]) {
            TapBurst(fx, fy, 1);
            PlaySound(optionSound);
            SetVibrationsEnabled(!AreVibrationsEnabled());
            // Reads the setting back instead of assuming it changed, so the tick shows what the
            // platform kept.
            ticks[1]->SetVisible(AreVibrationsEnabled());
        }
        return 1;
    }
    // Read after the dialog branch, which may have put the menu in front.
    CSubState* front = GetFront();
    if (front && (front != menu || menu->GetMode() == MENU_FINDING)) {
        if (hit == menuButton) {
            TapBurst(fx, fy);
            PlaySound(buttonSound);
            optionsOpen = 1;
        } else if (hit == closeButton && front != menu && !matchScore.IsFinished()) {
            // Once the match is decided there is nothing left to give up.
            TapBurst(fx, fy);
            PlaySound(buttonSound);
            // This opens the question; the loss is booked when confirmButton is released.
            giveUpOpen = 1;
        }
    }
    for (int i = 0; i < subStates.count; i++)
        if (((CSubState*)subStates.items[i])->OnPointerUp(button, x, y)) break;
    return 1;
}
