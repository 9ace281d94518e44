// The lobby pack as the build makes it: "menu.xml" read from
// "vorllobby_480.tpk" and built with the lobby's actions registered; every
// widget the lobby screen looks up is there, of its kind, and starts as the
// screen expects (panel, dialogs, loading panel and highlight hidden).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ShippedPlatform.h"
#include "ui/ActionRegistry.h"
#include "ui/ActionSequenceList.h"
#include "ui/BuilderFixtures.h"
#include "ui/Expandable.h"
#include "ui/ImageWidget.h"
#include "ui/InfiniteList.h"
#include "ui/LayoutDocument.h"
#include "ui/Slider.h"
#include "ui/TextWidget.h"
#include "ui/ToggleButton.h"
#include "ui/WebButton.h"

namespace {

const char* const kActions[] = {
    "load_player", "unload_player", "load_self", "unload_self", "refresh_self", "highlight", "filter_players",
    "filter_players_global", "filter_players_region", "filter_players_buddy", "filter_players_rival",
    "expand_player", "focus_expanded_player", "player_details", "start_game", "select_player",
    "action_player_buddy", "action_player_rival", "action_accept_buddy", "action_reject_buddy", "toggle_vorl_menu",
    "confirm_accept", "confirm_reject", "toggle_sounds", "toggle_vibration", "init_sounds", "init_vibration",
    "dialog_button", "dialog_close", "get_sound_volume", "set_sound_volume", "get_music_volume", "set_music_volume",
    "init_sound_effects", "toggle_sound_effects", "init_music", "toggle_music", "activate_lobby",
};

class LobbyPack : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.resources = &res;
        res.files["menu.xml"] = ShippedEntry("vorllobby_480.tpk", "menu.xml");
        ASSERT_FALSE(res.files["menu.xml"].empty()) << "menu.xml is not in vorllobby_480.tpk";
        registry.SetSequenceList(&sequences);
        calls.resize(sizeof(kActions) / sizeof(kActions[0]));
        for (size_t i = 0; i < calls.size(); i++) {
            calls[i].text = kActions[i];
            registry.Register(CTarrowString(kActions[i]), Tracing(&calls[i]), 1);
        }
        CLayoutDocument doc;
        doc.Init(&host, &registry, nullptr);
        ASSERT_EQ(doc.Load(CTarrowString("menu.xml")), 1);
        root = doc.Build(800, 480);
        doc.Unload();
        ASSERT_NE(root, nullptr);
    }
    void TearDown() override
    {
        if (root) {
            root->Release();
            delete root;
        }
        sequences.DeleteAll();
    }
    CWidget* Find(const char* name, CWidget* in = nullptr)
    {
        return (in ? in : root)->FindChild(CTarrowString(name), -1);
    }

    LayoutResources res;
    LayoutHost host;
    CActionRegistry registry;
    CActionSequenceList sequences;
    std::vector<TraceCall> calls;
    CWidget* root = nullptr;
};

TEST_F(LobbyPack, MenuHoldsTheNamedWidgetsOfTheirKind)
{
    struct Row { const char* name; const CWidgetType* type; int visible; };
    const Row rows[] = {
        { "client_menu", nullptr, 0 },          { "vorl_emblem", CButton::GetClassType(), 1 },
        { "dialog_box", nullptr, 0 },           { "confirm_box", nullptr, 0 },
        { "highlight", nullptr, 0 },            { "players_list", CInfiniteList::GetClassType(), 1 },
        { "profile_list", CInfiniteList::GetClassType(), 1 }, { "loading_player_list", nullptr, 0 },
        { "loading_text", CTextWidget::GetClassType(), 1 }, { "loading_title", CTextWidget::GetClassType(), 1 },
        { "search_text", CTextWidget::GetClassType(), 1 }, { "global", CToggleButton::GetClassType(), 1 },
        { "local", CToggleButton::GetClassType(), 1 },   { "buddies", CToggleButton::GetClassType(), 1 },
        { "rivals", CToggleButton::GetClassType(), 1 },  { "sound_volume", CSlider::GetClassType(), 1 },
        { "music_volume", CSlider::GetClassType(), 1 },  { "setting_mute", CToggleButton::GetClassType(), 1 },
        { "sound_toggle", CToggleButton::GetClassType(), 1 }, { "music_toggle", CToggleButton::GetClassType(), 1 },
    };
    for (const Row& r : rows) {
        CWidget* w = Find(r.name);
        ASSERT_NE(w, nullptr) << r.name;
        if (r.type) EXPECT_TRUE(w->IsKindOf(r.type)) << r.name;
        EXPECT_EQ(w->IsVisible() ? 1 : 0, r.visible) << r.name;
    }
    // The emblem lies outside the panel, so it opens the lobby while the panel is closed.
    EXPECT_EQ(Find("vorl_emblem", Find("client_menu")), nullptr);
    EXPECT_FALSE(Chars(((CTextWidget*)Find("search_text"))->GetDisplayText()).empty());
    // Both dialogs carry their texts; the information dialog its button text.
    for (const char* box : { "dialog_box", "confirm_box" }) {
        for (const char* t : { "dialog_head", "dialog_text" }) {
            CWidget* w = Find(t, Find(box));
            ASSERT_NE(w, nullptr) << box << " " << t;
            EXPECT_TRUE(w->IsKindOf(CTextWidget::GetClassType()));
        }
        // A wrapped text is placed as one block by its unwrapped width, so
        // centring would push long messages out on both sides.
        const int flags = ((CTextWidget*)Find("dialog_text", Find(box)))->GetDrawFlags();
        EXPECT_TRUE(flags & TARROW_TEXT_WRAP) << box;
        EXPECT_FALSE(flags & TARROW_BLIT_CENTER_X) << box;
    }
    ASSERT_NE(Find("button_head", Find("dialog_box")), nullptr);
    EXPECT_TRUE(Find("button_head", Find("dialog_box"))->IsKindOf(CTextWidget::GetClassType()));
}

TEST_F(LobbyPack, ListsStartEmptyWithExpandableItems)
{
    CInfiniteList* players = (CInfiniteList*)Find("players_list");
    CInfiniteList* profile = (CInfiniteList*)Find("profile_list");
    EXPECT_EQ(players->GetPageSize(), 10);
    // Each item is an expandable: closed, open, and open with details.
    CWidget* tap = players->FindChild(CTarrowString("item_button"), -1);
    ASSERT_NE(tap, nullptr);
    CExpandable* item = (CExpandable*)tap->FindAncestorOfType(CExpandable::GetClassType());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetStateCount(), 3);
    // Until a count arrives the list offers nothing; the own profile is one item.
    EXPECT_EQ(players->GetMinIndex(), 0);
    EXPECT_EQ(players->GetMaxIndex(), -1);
    EXPECT_EQ(profile->GetMinIndex(), 0);
    EXPECT_EQ(profile->GetMaxIndex(), 0);
    EXPECT_TRUE(players->GetOnLoadItem()->IsBound());
    EXPECT_TRUE(players->GetOnForgetItem()->IsBound());
    EXPECT_TRUE(profile->GetOnLoadItem()->IsBound());
    EXPECT_TRUE(profile->GetOnForgetItem()->IsBound());
}

}  // namespace

namespace {

// The rectangle of w in the root's coordinates.
CTarrowRect InRoot(CWidget* root, CWidget* w)
{
    int x = 0, y = 0;
    root->ConvertFrom(w, &x, &y);
    return { x, y, x + w->GetRect()->right - w->GetRect()->left, y + w->GetRect()->bottom - w->GetRect()->top };
}

bool Overlap(const CTarrowRect& a, const CTarrowRect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

TEST_F(LobbyPack, PagesSitBelowTheEmblemAndItemsCutTheirPartsInsteadOfStretchingThem)
{
    root->Update(0.0f);
    // The emblem stays above the panel: the panel's buttons must lie clear of it.
    const CTarrowRect emblem = InRoot(root, Find("vorl_emblem"));
    for (const char* name : { "global", "local", "buddies", "rivals", "search_text", "search_button", "page_players",
                              "page_profile", "page_settings", "players_list", "setting_mute", "profile_list" })
        EXPECT_FALSE(Overlap(emblem, InRoot(root, Find(name)))) << name;
    // An item's direct children fill it; its parts keep their own size and
    // place, and what lies below the closed height is cut off.
    for (const char* list : { "players_list", "profile_list" }) {
        CWidget* tap = Find("player_avatar", Find(list));
        ASSERT_NE(tap, nullptr) << list;
        CExpandable* item = (CExpandable*)tap->FindAncestorOfType(CExpandable::GetClassType());
        ASSERT_NE(item, nullptr) << list;
        const CTarrowRect avatar = InRoot(item, tap);
        EXPECT_LT(avatar.right - avatar.left, item->GetRect()->right - item->GetRect()->left) << list;
        EXPECT_LT(avatar.bottom - avatar.top, item->GetRect()->bottom - item->GetRect()->top) << list;
        EXPECT_GT(avatar.left, 0) << list;
    }
    CExpandable* item =
        (CExpandable*)Find("item_button", Find("players_list"))->FindAncestorOfType(CExpandable::GetClassType());
    EXPECT_GE(InRoot(item, Find("player_action_buttons", item)).top, item->GetRect()->bottom - item->GetRect()->top);
}
