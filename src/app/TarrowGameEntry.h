#ifndef TARROW_APP_TARROWGAMEENTRY_H
#define TARROW_APP_TARROWGAMEENTRY_H

class ITarrowApplication;

// What the program's entry needs of the game, which supplies both.

// The game's flag word.
int GetGameFlags();
// The fully initialised application (window, renderer, OnCreate done), or null.
ITarrowApplication* CreateApplication(void* nativeHandle);

#endif
