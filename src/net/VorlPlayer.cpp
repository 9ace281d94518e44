/*
 * Copies an entry's six shared fields into a player, leaving listIndex and spare unchanged.
 */
#include "net/VorlPlayer.h"

#include "net/VorlPlayerEntry.h"

void CVorlPlayer::Set(const CVorlPlayerEntry& entry)
{
    id = entry.id;
    name = entry.name;
    text = entry.text;
    number = entry.number;
    secondText = entry.secondText;
    flag = entry.flag;
}
