# vorllobby_480.tpk: the lobby menu laid over the game ("menu.xml") and its images;
# the shared buttons, panel and shade come from vorllayouts.tpk.
asset_copy(vorllobby_480.tpk menu.xml ${src}/lobby/menu.xml)
foreach(n emblem item avatar status invite arrow field track knob highlight toggle)
  asset_png(vorllobby_480.tpk vorl-lobby-${n}.png ${src}/lobby/vorl-lobby-${n}.svg)
endforeach()
asset_pack(vorllobby_480.tpk META --image-size 480)
# Every event of the menu runs one of the 38 actions the lobby screen registers.
if(TARGET tarrow-layoutcheck)
  set(lobby_actions load_player unload_player load_self unload_self refresh_self highlight filter_players
      filter_players_global filter_players_region filter_players_buddy filter_players_rival expand_player
      focus_expanded_player player_details start_game select_player action_player_buddy action_player_rival
      action_accept_buddy action_reject_buddy toggle_vorl_menu confirm_accept confirm_reject toggle_sounds
      toggle_vibration init_sounds init_vibration dialog_button dialog_close get_sound_volume set_sound_volume
      get_music_volume set_music_volume init_sound_effects toggle_sound_effects init_music toggle_music activate_lobby)
  list(JOIN lobby_actions "," lobby_handlers)
  add_test(NAME layoutcheck.lobby COMMAND tarrow-layoutcheck --handlers ${lobby_handlers} ${src}/lobby/menu.xml)
endif()
