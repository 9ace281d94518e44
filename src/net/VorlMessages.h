#ifndef TARROW_NET_VORLMESSAGES_H
#define TARROW_NET_VORLMESSAGES_H

// Every message codec of the platform protocol, with its records.
// The element layer alone is VorlElement.h (with its reader and writer).

#include "net/VorlGameMessages.h"
#include "net/VorlGameServerInfo.h"
#include "net/VorlHistoryEntry.h"
#include "net/VorlIntPair.h"
#include "net/VorlListUpdateRecord.h"
#include "net/VorlLobbyMessages.h"
#include "net/VorlLoginMessages.h"
#include "net/VorlMessageKind.h"
#include "net/VorlOtherMessages.h"
#include "net/VorlPairRecord.h"
#include "net/VorlPlayerEntry.h"
#include "net/VorlPlayerRecord.h"
#include "net/VorlRecordList.h"
#include "net/VorlRecordR.h"
#include "net/VorlSyncRecord.h"
#include "net/VorlTextRecord.h"

#endif
