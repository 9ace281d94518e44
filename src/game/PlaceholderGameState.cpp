/*
 * Returns the TARROW_GAME_KEY set by the build, or the default below.
 */
#include "game/PlaceholderGameState.h"

#ifndef TARROW_GAME_KEY
#define TARROW_GAME_KEY "0000000000000000000000000000000"
#endif

CTarrowString CPlaceholderGameState::GetGameKey()
{
    return CTarrowString(TARROW_GAME_KEY);
}
