#ifndef TARROW_CLIENT_VORLSERVERTEXT_H
#define TARROW_CLIENT_VORLSERVERTEXT_H

#include "core/TarrowString.h"

// Texts that come from the server (player names, comments, challenge
// texts) are shown as they are, never as font markup.
class CVorlServerText {
public:
    // Removes every colour code of the bitmap fonts ("$COLOR=0x" and what
    // the font would hide with it), also codes that a removal joins.
    static CTarrowString StripColorCodes(const CTarrowString& text);
};

#endif
