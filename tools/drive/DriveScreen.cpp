#include "DriveScreen.h"

namespace DriveScreen {
namespace {

int R(uint32_t c) { return (int)(c >> 16) & 255; }
int G(uint32_t c) { return (int)(c >> 8) & 255; }
int B(uint32_t c) { return (int)c & 255; }

// Colour kinds of the program's art.
bool Orange(uint32_t c) { return R(c) > 0xd0 && G(c) > 0x60 && G(c) < 0xb0 && B(c) < 0x60; }
bool Warm(uint32_t c) { return R(c) > 0xe0 && G(c) > 0x70 && G(c) < 0xc0 && B(c) < 0x90; }
bool Light(uint32_t c) { return R(c) > 0xc0 && G(c) > 0xc0 && B(c) > 0xc0; }
bool Red(uint32_t c) { return R(c) > 0xa0 && G(c) < 0x70 && B(c) < 0x70; }
bool Teal(uint32_t c) { return R(c) < 130 && G(c) > 170 && B(c) > 160; }
bool Grey(uint32_t c) { return R(c) > 130 && R(c) < 190 && G(c) > 140 && G(c) < 200 && B(c) > 160 && B(c) < 215 && B(c) > R(c); }
// The golden glow around the winning hand of a showdown.
bool Glow(uint32_t c) { return R(c) > 140 && G(c) > 115 && B(c) < 90 && R(c) - G(c) < 60 && G(c) > B(c) + 50; }

// Pixels of a kind in [x0, x1) x [y0, y1), every second one in each direction.
int Count(const XScreenshot& s, int x0, int y0, int x1, int y1, bool (*kind)(uint32_t))
{
    int n = 0;
    for (int y = y0; y < y1; y += 2)
        for (int x = x0; x < x1; x += 2) n += kind(s.Pixel(x, y)) ? 1 : 0;
    return n;
}

// The login screen's panel: its orange top edge.
bool LoginPanel(const XScreenshot& s) { return Count(s, 140, 26, 660, 33, Orange) > 900; }
// A modal message box: its orange top edge lower down, the panel behind dimmed.
bool MessageBox(const XScreenshot& s)
{
    return Count(s, 140, 95, 660, 102, Orange) > 900 && Count(s, 140, 26, 660, 33, Orange) < 100;
}
bool LoginStart(const XScreenshot& s)
{
    return Count(s, 200, 110, 600, 155, Orange) > 1500 && Count(s, 40, 425, 150, 452, Light) > 20 &&
           Count(s, 610, 425, 760, 452, Light) > 20;
}
// The two text fields of the login form and of the new account's page.
bool TwoFields(const XScreenshot& s)
{
    return Count(s, 205, 108, 595, 116, Teal) > 150 && Count(s, 205, 190, 595, 196, Teal) > 150;
}
bool RememberMe(const XScreenshot& s) { return Count(s, 268, 262, 430, 286, Light) > 100; }
// The e-mail page's "Terms of Use" button, the start page's "Facebook" one.
bool TermsButton(const XScreenshot& s) { return Count(s, 210, 228, 590, 276, Teal) > 300; }
bool GameMenu(const XScreenshot& s)
{
    return Count(s, 150, 150, 650, 230, Orange) > 2000 && Count(s, 440, 290, 520, 370, Red) > 300;
}
// Text lines across the board's middle.
int BoardLine(const XScreenshot& s, int y0, int y1) { return Count(s, 380, y0, 540, y1, Light); }
bool Hands(const XScreenshot& s)
{
    // The rims of the three buttons, beside the hands.
    return Count(s, 290, 330, 312, 370, Grey) > 150 && Count(s, 565, 290, 590, 330, Teal) > 150 &&
           Count(s, 505, 110, 527, 150, Warm) > 150;
}
int OwnGlow(const XScreenshot& s) { return Count(s, 298, 175, 428, 305, Glow); }
int OpponentGlow(const XScreenshot& s) { return Count(s, 490, 175, 620, 305, Glow); }
const int kGlowed = 120;
// The winner page's words across the board: yellow, red or teal.
bool WinYellow(uint32_t c) { return R(c) > 0xe0 && G(c) > 0xb8 && G(c) < 0xe8 && B(c) < 0x70; }
bool LoseRed(uint32_t c) { return R(c) > 0xe0 && G(c) > 0x40 && G(c) < 0x78 && B(c) > 0x38 && B(c) < 0x68; }
bool TieTeal(uint32_t c) { return R(c) < 0x50 && G(c) > 0xaa && G(c) < 0xde && B(c) > 0x9c && B(c) < 0xd0; }
int Words(const XScreenshot& s, bool (*kind)(uint32_t)) { return Count(s, 300, 215, 620, 265, kind); }
const int kWords = 1000;   // two teal paper buttons of a showdown stay below

}

const char* Name(Kind kind)
{
    switch (kind) {
    case LOGIN_START: return "login screen";
    case LOGIN_FORM: return "login form";
    case REGISTER_EMAIL: return "registration: e-mail";
    case REGISTER_ACCOUNT: return "registration: player name and password";
    case REGISTER_DONE: return "registration done";
    case MESSAGE_BOX: return "message box";
    case GAME_MENU: return "game menu";
    case LOBBY: return "lobby overlay";
    case FINDING_PLAYER: return "finding a player";
    case GET_READY: return "get ready";
    case CHOOSE: return "choose a hand";
    case SHOWDOWN: return "showdown";
    case WINNER: return "winner page";
    default: return "an unknown screen";
    }
}

Kind Recognise(const XScreenshot& s)
{
    if (s.width < 800 || s.height < 480) return UNKNOWN;
    if (MessageBox(s)) return MESSAGE_BOX;
    if (LoginPanel(s)) {
        if (LoginStart(s)) return LOGIN_START;
        if (TwoFields(s)) return RememberMe(s) ? LOGIN_FORM : REGISTER_ACCOUNT;
        if (TermsButton(s)) return REGISTER_EMAIL;
        if (Count(s, 205, 108, 595, 116, Teal) < 20 && Count(s, 430, 318, 600, 335, Orange) > 300) return REGISTER_DONE;
        return UNKNOWN;
    }
    if (GameMenu(s)) return GAME_MENU;
    // The overlay's orange quick-match button, bottom right.
    if (Count(s, 600, 330, 790, 460, Orange) > 300) return LOBBY;
    if (Hands(s)) return CHOOSE;
    const int top = BoardLine(s, 205, 225), middle = BoardLine(s, 230, 250), bottom = BoardLine(s, 255, 275);
    if (top > 150 && bottom > 150) return GET_READY;
    if (middle > 150 && top < 50 && bottom < 50) return FINDING_PLAYER;
    if (BoardLine(s, 75, 115) > 150 && (OwnGlow(s) > kGlowed || OpponentGlow(s) > kGlowed)) return SHOWDOWN;
    if (WinnerResult(s) != 2) return WINNER;
    return UNKNOWN;
}

int RoundResult(const XScreenshot& s)
{
    const bool own = OwnGlow(s) > kGlowed, opponent = OpponentGlow(s) > kGlowed;
    if (own && !opponent) return 1;
    if (opponent && !own) return -1;
    return 0;
}

int WinnerResult(const XScreenshot& s)
{
    if (Words(s, WinYellow) > kWords) return 1;
    if (Words(s, LoseRed) > kWords) return -1;
    if (Words(s, TieTeal) > kWords) return 0;
    return 2;
}

int ToastText(const XScreenshot& s) { return Count(s, 250, 425, 630, 480, Light); }

}
