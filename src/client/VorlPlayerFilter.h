#ifndef TARROW_CLIENT_VORLPLAYERFILTER_H
#define TARROW_CLIENT_VORLPLAYERFILTER_H

/*
 * The lobby's player filter: one value for the whole process, shared by
 * every player query of the lobby list, changed only by the four filter
 * buttons. Bits: 0x1 the local region, 0x4 rivals, 0x8 buddies (24 holds
 * the buddy bits), 0x20 the own player (used by the own profile only).
 */
struct SVorlFilterButton {
    const char* action;   // layout action that selects the filter
    const char* toggle;   // the filter's toggle button in the panel
    int filter;
    const char* title;    // shown in "loading_title"
};

class CVorlPlayerFilter {
public:
    enum { START = 24, OWN_PLAYER = 32, DEFAULT_PAGE_SIZE = 10, BUTTONS = 4 };

    // The buttons in the order global, local, buddies, rivals.
    static const SVorlFilterButton* GetButton(int index);
    // The button of a filter action, or null.
    static const SVorlFilterButton* FindAction(const char* action);
    // The loading title shown when the lobby opens: "Local", "Rival",
    // "Buddy" by the first bit of 0x1, 0x4, 0x8 that is set, else "".
    static const char* GetLobbyTitle(int filter);
    // Whether a filter toggle is checked when the lobby opens ("global" never).
    static int IsToggleOnAtLobby(const SVorlFilterButton* button, int filter);
    // The offset of the page that holds a list index: one query per page.
    // A page size below 1 counts as DEFAULT_PAGE_SIZE; negative indexes give -1.
    static int GetPageOffset(int index, int pageSize);

    static int Get() { return current; }
    static void Set(int filter) { current = filter; }

private:
    static int current;
};

#endif
