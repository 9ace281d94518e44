/*
 * Connects named user interface actions to the menu screen. RegisterActions hands the registry one
 * shared callback, RunAction, together with a binding for each action; RunAction takes the
 * binding's index, picks that row of kActions and passes on the screen and the sending widget.
 * Some rows call a method of the screen, others work on the sound, music and vibration settings.
 * For those settings the application holds the state: switches and sliders are filled from it, and
 * after a mute change the related widgets are read from it again.
 */
#include "client/IVorlGameState.h"
#include "client/VorlArcadeApplication.h"
#include "client/VorlMenuState.h"
#include "client/VorlPlayerFilter.h"
#include "client/VorlVolumeSlider.h"
#include "ui/ActionRegistry.h"
#include "ui/Slider.h"
#include "ui/ToggleButton.h"
#include "ui/Widget.h"

namespace {

typedef void (*MenuAction)(CVorlMenuState* menu, CWidget* sender);

// The type is tested before the cast, so a null widget or one of another class gives null and
// callers need only one check.
CToggleButton* AsToggle(CWidget* w)
{
    return w && w->IsKindOf(CToggleButton::GetClassType()) ? (CToggleButton*)w : nullptr;
}

CSlider* AsSlider(CWidget* w) { return w && w->IsKindOf(CSlider::GetClassType()) ? (CSlider*)w : nullptr; }

// Null when the lobby panel does not exist or has no such child, so callers must test the result.
CWidget* InPanel(CVorlMenuState* m, const char* name)
{
    CWidget* panel = m->GetLobbyPanel();
    return panel ? panel->FindChild(CTarrowString(name), -1) : nullptr;
}

// Brings the master mute switch and both volume sliders in line with the application. A sender
// that is no switch is skipped, yet the sliders are still updated; ToggleMuted relies on that when
// the panel has no master switch.
void InitSounds(CVorlMenuState* m, CWidget* sender)
{
    CVorlArcadeApplication* app = m->GetApplication();
    if (!app) return;
    const int soundsMuted = app->AreSoundsMuted(), musicMuted = app->IsMusicMuted();
    // Checked only when both are muted: with sounds muted and music playing it stays unchecked,
    // while the sound slider alone is disabled.
    if (CToggleButton* t = AsToggle(sender)) t->SetChecked(soundsMuted && musicMuted);
    if (CWidget* w = InPanel(m, "music_volume")) w->SetEnabled(!musicMuted);
    if (CWidget* w = InPanel(m, "sound_volume")) w->SetEnabled(!soundsMuted);
}

void SetVolume(CVorlMenuState* m, CWidget* sender, int music)
{
    CSlider* s = AsSlider(sender);
    CVorlArcadeApplication* app = m->GetApplication();
    if (!s || !app) return;
    // The slider has its own scale. FromSlider here and ToSlider in GetVolume have to stay inverse
    // to each other, or the slider would move when it is filled again.
    const int volume = CVorlVolumeSlider::FromSlider(s->GetValue());
    if (music) app->SetMusicVolume(volume);
    else app->SetSoundVolume(volume);
}

void GetVolume(CVorlMenuState* m, CWidget* sender, int music)
{
    CSlider* s = AsSlider(sender);
    CVorlArcadeApplication* app = m->GetApplication();
    if (s && app) s->SetValue(CVorlVolumeSlider::ToSlider(music ? app->GetMusicVolume() : app->GetSoundVolume()));
}

// The switch's state after the click; -1 when the sender is no switch or there is no application.
int Checked(CVorlMenuState* m, CWidget* sender)
{
    CToggleButton* t = AsToggle(sender);
    return t && m->GetApplication() ? (t->IsChecked() ? 1 : 0) : -1;
}

// The sound-effects or music switch: checked while not muted.
void ShowUnmuted(CVorlMenuState* m, CWidget* sender, int music)
{
    CToggleButton* t = AsToggle(sender);
    CVorlArcadeApplication* app = m->GetApplication();
    if (t && app) t->SetChecked(!(music ? app->IsMusicMuted() : app->AreSoundsMuted()));
}

// These switches are checked while sound is on, so the state is inverted for the application: a
// click that leaves the music switch checked gives c = 1 and SetMusicMuted(0).
void ToggleMuted(CVorlMenuState* m, CWidget* sender, int music)
{
    const int c = Checked(m, sender);
    // A result of 0 or 1 also means that the application exists, which is why it is used below
    // without a test.
    if (c < 0) return;
    if (music) m->GetApplication()->SetMusicMuted(!c);
    else m->GetApplication()->SetSoundsMuted(!c);
    // Muting one channel can change whether both are muted, so the master switch and the sliders
    // are worked out again.
    InitSounds(m, InPanel(m, "setting_mute"));
}

struct SMenuAction {
    const char* name;
    MenuAction run;
};

// Row order is free, because indices are given at registration. The handlers capture nothing and
// so convert to plain function pointers. The number given to ApplyFilter is a button index, not a
// filter value.
const SMenuAction kActions[] = {
    { "load_player", [](CVorlMenuState* m, CWidget* s) { m->LoadPlayer(s); } },
    { "unload_player", [](CVorlMenuState* m, CWidget* s) { m->UnloadPlayer(s); } },
    { "load_self", [](CVorlMenuState* m, CWidget* s) { m->LoadSelf(s); } },
    { "unload_self", [](CVorlMenuState* m, CWidget* s) { m->UnloadSelf(s); } },
    { "refresh_self", [](CVorlMenuState*, CWidget*) {} },
    { "highlight",
      [](CVorlMenuState*, CWidget* s) {
          // The highlight is looked up from the topmost ancestor, so the sender may sit at any
          // depth. A null sender leaves root null and ends at the check below.
          CWidget* root = s;
          while (root && root->GetParent()) root = root->GetParent();
          CWidget* h = root ? root->FindChild(CTarrowString("highlight"), -1) : nullptr;
          if (!h || !s) return;
          const CTarrowRect r = *s->GetRect();
          const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
          // Half sizes of 12/20 make the highlight 1.2 times the sender's size around the same
          // centre: a sender from 10 to 110 has cx = 60 and hw = 60, so the highlight runs from 0
          // to 120.
          const int hw = (r.right - r.left) * 12 / 20, hh = (r.bottom - r.top) * 12 / 20;
          h->SetRect({ cx - hw, cy - hh, cx + hw, cy + hh });
          h->SetVisible(1);
      } },
    { "filter_players", [](CVorlMenuState* m, CWidget*) { m->NewQuery(); } },
    { "filter_players_global", [](CVorlMenuState* m, CWidget*) { m->ApplyFilter(0); } },
    { "filter_players_region", [](CVorlMenuState* m, CWidget*) { m->ApplyFilter(1); } },
    { "filter_players_buddy", [](CVorlMenuState* m, CWidget*) { m->ApplyFilter(2); } },
    { "filter_players_rival", [](CVorlMenuState* m, CWidget*) { m->ApplyFilter(3); } },
    { "expand_player", [](CVorlMenuState* m, CWidget* s) { m->ExpandPlayer(s, 0); } },
    { "focus_expanded_player", [](CVorlMenuState*, CWidget*) {} },
    { "player_details", [](CVorlMenuState* m, CWidget* s) { m->ExpandPlayer(s, 1); } },
    { "start_game", [](CVorlMenuState* m, CWidget*) { m->StartGame(); } },
    { "select_player", [](CVorlMenuState* m, CWidget* s) { m->SelectPlayer(s); } },
    { "action_player_buddy", [](CVorlMenuState* m, CWidget* s) { m->TogglePlayerRelation(s, 0); } },
    { "action_player_rival", [](CVorlMenuState* m, CWidget* s) { m->TogglePlayerRelation(s, 1); } },
    { "action_accept_buddy", [](CVorlMenuState* m, CWidget* s) { m->AcceptBuddy(s); } },
    { "action_reject_buddy", [](CVorlMenuState* m, CWidget* s) { m->RejectBuddy(s); } },
    { "toggle_vorl_menu", [](CVorlMenuState* m, CWidget*) { m->ToggleLobby(); } },
    { "confirm_accept", [](CVorlMenuState* m, CWidget*) { m->AnswerReceived(1); } },
    { "confirm_reject", [](CVorlMenuState* m, CWidget*) { m->AnswerReceived(0); } },
    { "toggle_sounds",
      [](CVorlMenuState* m, CWidget* s) {
          // The master switch is checked when all is muted, the opposite sense of the two single
          // switches. So c is passed on as it is, while those two are set to the negated mute
          // states.
          const int c = Checked(m, s);
          if (c < 0) return;
          CVorlArcadeApplication* app = m->GetApplication();
          app->SetAllMuted(c);
          InitSounds(m, s);
          if (CToggleButton* t = AsToggle(InPanel(m, "music_toggle"))) t->SetChecked(!app->IsMusicMuted());
          if (CToggleButton* t = AsToggle(InPanel(m, "sound_toggle"))) t->SetChecked(!app->AreSoundsMuted());
      } },
    { "toggle_vibration",
      [](CVorlMenuState* m, CWidget* s) {
          const int c = Checked(m, s);
          if (c >= 0) m->GetApplication()->SetVibrationsEnabled(c);
      } },
    { "init_sounds", [](CVorlMenuState* m, CWidget* s) { InitSounds(m, s); } },
    { "init_vibration",
      [](CVorlMenuState* m, CWidget* s) {
          CToggleButton* t = AsToggle(s);
          if (t && m->GetApplication()) t->SetChecked(m->GetApplication()->AreVibrationsEnabled() ? 1 : 0);
      } },
    { "dialog_button", [](CVorlMenuState* m, CWidget*) { m->EndWait(); } },
    { "dialog_close", [](CVorlMenuState* m, CWidget*) { m->EndWait(); } },
    { "get_sound_volume", [](CVorlMenuState* m, CWidget* s) { GetVolume(m, s, 0); } },
    { "set_sound_volume", [](CVorlMenuState* m, CWidget* s) { SetVolume(m, s, 0); } },
    { "get_music_volume", [](CVorlMenuState* m, CWidget* s) { GetVolume(m, s, 1); } },
    { "set_music_volume", [](CVorlMenuState* m, CWidget* s) { SetVolume(m, s, 1); } },
    { "init_sound_effects", [](CVorlMenuState* m, CWidget* s) { ShowUnmuted(m, s, 0); } },
    { "toggle_sound_effects", [](CVorlMenuState* m, CWidget* s) { ToggleMuted(m, s, 0); } },
    { "init_music", [](CVorlMenuState* m, CWidget* s) { ShowUnmuted(m, s, 1); } },
    { "toggle_music", [](CVorlMenuState* m, CWidget* s) { ToggleMuted(m, s, 1); } },
    { "activate_lobby", [](CVorlMenuState* m, CWidget*) { m->ActivateLobby(); } },
};

// A new row is counted by itself, but RegisterActions registers it only while its index is below
// ACTIONS.
const int kActionCount = (int)(sizeof(kActions) / sizeof(kActions[0]));

}  // namespace

int CVorlMenuState::GetActionCount()
{
    return kActionCount;
}

const char* CVorlMenuState::GetActionName(int index)
{
    return index >= 0 && index < kActionCount ? kActions[index].name : nullptr;
}

// Every action runs through one callback; its context is the screen's
// binding of that action, which names the screen and the handler.
int CVorlMenuState::RunAction(CWidget* sender, void* context)
{
    // The context must be a binding filled by RegisterActions. An index outside the table runs
    // nothing, and the result is 1 all the same.
    const SBinding* b = (const SBinding*)context;
    if (b->index >= 0 && b->index < kActionCount) kActions[b->index].run(b->menu, sender);
    return 1;
}

void CVorlMenuState::RegisterActions(CActionRegistry& registry)
{
    for (int i = 0; i < kActionCount && i < ACTIONS; i++) {
        // The callback keeps the address of this binding, so the binding must stay in place for as
        // long as the registry can call it.
        bindings[i].menu = this;
        bindings[i].index = i;
        registry.Register(CTarrowString(kActions[i].name), CActionCallback(&RunAction, &bindings[i]), 1);
    }
}
