# Resource packs are made with the pack builder's library.
foreach(t test_client_VorlLobbyPackTest test_client_VorlResourceManagerTest test_client_VorlResourceManagerGLTest test_client_VorlMediaPacksTest
          test_client_VorlAchievementStationTest test_client_VorlArcadeApplicationTest test_client_VorlNotificationTest)
  if(TARGET ${t} AND TARGET tarrow_packwriter)
    target_link_libraries(${t} PRIVATE tarrow_packwriter)
  endif()
endforeach()
# Tests that read the shipped packs where the build puts them, beside the program:
# the media packs, the first screens, the lobby pack, the lobby menu and the advert.
foreach(t test_client_VorlMediaPacksTest test_client_VorlPlatformStartTest test_client_VorlLobbyPackTest
          test_client_VorlMenuStateTest test_client_VorlAdvertisementTest)
  if(TARGET ${t})
    target_compile_definitions(${t} PRIVATE TARROW_RESOURCE_DIR="${TARROW_RESOURCE_DIR}")
    add_dependencies(${t} tarrow_packs)
  endif()
endforeach()
# The lobby menu's avatars against the local platform server, on the shipped packs.
if(TARGET test_client_VorlMenuAvatarsTest)
  target_link_libraries(test_client_VorlMenuAvatarsTest PRIVATE tarrow_servertest)
  target_compile_definitions(test_client_VorlMenuAvatarsTest PRIVATE TARROW_RESOURCE_DIR="${TARROW_RESOURCE_DIR}")
  add_dependencies(test_client_VorlMenuAvatarsTest tarrow_packs vorl-server)
endif()
