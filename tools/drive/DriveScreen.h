#ifndef TARROW_TOOLS_DRIVESCREEN_H
#define TARROW_TOOLS_DRIVESCREEN_H

#include "XScreenshot.h"

/*
===============================================================================

    The program's screens at 800 x 480, told apart by pixel probes: counts
    of pixels of a colour kind in a few rectangles, loose enough for
    animation, particles and the toast sliding over the game.

    Places to tap are here too, so the probes and the taps agree.

===============================================================================
*/
namespace DriveScreen {

enum Kind {
    UNKNOWN,
    LOGIN_START,        // "Log in", "Facebook", "Create account", Quit, About
    LOGIN_FORM,         // player name, password, "Remember me"
    REGISTER_EMAIL,     // e-mail address and the terms
    REGISTER_ACCOUNT,   // new player name and password
    REGISTER_DONE,      // "Welcome!": the account was created
    MESSAGE_BOX,        // a modal message with its OK button
    GAME_MENU,          // the game's title, play, exit and help
    LOBBY,              // the lobby overlay over the game
    FINDING_PLAYER,     // "Finding Player" on the board
    GET_READY,          // "Get Ready!" and "Round N"
    CHOOSE,             // the rock, paper and scissors buttons
    SHOWDOWN,           // both hands with the round's result
    WINNER,             // the match's result picture
};

const char* Name(Kind kind);
Kind Recognise(const XScreenshot& shot);

// The result of the round a SHOWDOWN picture shows: 1 won, -1 lost, 0 a tie.
int RoundResult(const XScreenshot& shot);
// The match's result on a WINNER picture: 1 won, -1 lost, 0 a tie; 2 for another screen.
int WinnerResult(const XScreenshot& shot);
// The toast's text at the bottom edge (light pixels), 0 once it went.
int ToastText(const XScreenshot& shot);

struct Point { int x, y; };
// Login screen.
const Point kLogIn = {400, 137}, kCreateAccount = {400, 290}, kQuit = {95, 438};
const Point kFormName = {400, 134}, kFormPassword = {400, 216}, kFormLogIn = {516, 348};
const Point kEmail = {400, 139}, kAgree = {222, 201}, kNext = {516, 348}, kEmailBack = {284, 348};
const Point kNewName = {400, 134}, kNewPassword = {400, 216}, kCreate = {516, 333}, kAccountBack = {284, 333};
const Point kDoneLogIn = {516, 333};
const Point kMessageOk = {400, 328};
const Point kToast = {400, 450};
// The game and the lobby emblem.
const Point kEmblem = {40, 40}, kPlay = {280, 343}, kExit = {479, 329};
// The hands of the choose page, by move (1 rock, 2 paper, 3 scissors).
const Point kHands[4] = {{0, 0}, {351, 348}, {531, 312}, {567, 132}};

}

#endif
