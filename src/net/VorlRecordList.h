#ifndef TARROW_NET_VORLRECORDLIST_H
#define TARROW_NET_VORLRECORDLIST_H

#include "core/TarrowPtrList.h"

// Deletes every record of a list that decoders filled (all of type T) and
// empties the list.
template <typename T> void VorlDeleteRecords(CTarrowPtrList& records)
{
    for (int i = 0; i < records.count; i++) delete static_cast<T*>(records.items[i]);
    records.RemoveAll();
}

#endif
