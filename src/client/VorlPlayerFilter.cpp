/*
 * Keeps the process-wide lobby filter and a fixed table of its four buttons, and answers the
 * lobby's questions about titles, toggles and page offsets from plain values.
 */
#include "client/VorlPlayerFilter.h"

#include <string.h>

int CVorlPlayerFilter::current = CVorlPlayerFilter::START;

// GetButton indexes this table directly, so its order is part of the interface.
static const SVorlFilterButton kButtons[CVorlPlayerFilter::BUTTONS] = {
    { "filter_players_global", "global", 0, "Global" },
    { "filter_players_region", "local", 1, "Local" },
    { "filter_players_buddy", "buddies", 24, "Buddies" },
    { "filter_players_rival", "rivals", 4, "Rivals" },
};

const SVorlFilterButton* CVorlPlayerFilter::GetButton(int index)
{
    return index >= 0 && index < BUTTONS ? &kButtons[index] : nullptr;
}

const SVorlFilterButton* CVorlPlayerFilter::FindAction(const char* action)
{
    if (!action) return nullptr;
    for (const SVorlFilterButton& b : kButtons)
        if (strcmp(b.action, action) == 0) return &b;
    return nullptr;
}

const char* CVorlPlayerFilter::GetLobbyTitle(int filter)
{
    if (filter & 0x1) return "Local";
    if (filter & 0x4) return "Rival";
    if (filter & 0x8) return "Buddy";
    return "";
}

int CVorlPlayerFilter::IsToggleOnAtLobby(const SVorlFilterButton* button, int filter)
{
    if (!button || button->filter == 0) return 0;
    // The mask leaves bits 0x1, 0x4 and 0x8: buddies' 24 becomes 8, so a filter of 16 alone does
    // not check that toggle.
    return (filter & (button->filter & 0xD)) ? 1 : 0;
}

int CVorlPlayerFilter::GetPageOffset(int index, int pageSize)
{
    if (index < 0) return -1;
    if (pageSize < 1) pageSize = DEFAULT_PAGE_SIZE;
    // Index 27 with pages of 10 gives 20.
    return index - index % pageSize;
}
