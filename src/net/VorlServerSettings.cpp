/*
 * Supplies the lobby host name, localhost unless the build defines one.
 */
#include "net/VorlServerSettings.h"

#ifndef TARROW_LOBBY_HOST
#define TARROW_LOBBY_HOST "localhost"
#endif

const char* VorlLobbyHost()
{
    return TARROW_LOBBY_HOST;
}
