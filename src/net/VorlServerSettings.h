#ifndef TARROW_NET_VORLSERVERSETTINGS_H
#define TARROW_NET_VORLSERVERSETTINGS_H

// Where the platform's lobby server is: the host name is a setting of the
// build (TARROW_LOBBY_HOST), the port fixed.
const int VORL_LOBBY_PORT = 5000;

// The lobby server's host name as 8-bit text.
const char* VorlLobbyHost();

#endif
