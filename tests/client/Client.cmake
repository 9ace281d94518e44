# Resource packs are made with the pack builder's library.
foreach(t test_client_VorlLobbyPackTest test_client_VorlResourceManagerTest test_client_VorlResourceManagerGLTest test_client_VorlMediaPacksTest
          test_client_VorlAchievementStationTest test_client_VorlArcadeApplicationTest test_client_VorlNotificationTest)
  if(TARGET ${t} AND TARGET tarrow_packwriter)
    target_link_libraries(${t} PRIVATE tarrow_packwriter)
  endif()
endforeach()
# The shipped packs are read where the build puts them, beside the program.
if(TARGET test_client_VorlMediaPacksTest)
  target_compile_definitions(test_client_VorlMediaPacksTest PRIVATE TARROW_RESOURCE_DIR="${TARROW_RESOURCE_DIR}")
  add_dependencies(test_client_VorlMediaPacksTest tarrow_packs)
endif()
# The start-up test runs the program's first screens on the shipped packs.
if(TARGET test_client_VorlPlatformStartTest)
  target_compile_definitions(test_client_VorlPlatformStartTest PRIVATE TARROW_RESOURCE_DIR="${TARROW_RESOURCE_DIR}")
  add_dependencies(test_client_VorlPlatformStartTest tarrow_packs)
endif()
# The lobby pack test reads the built pack beside the program.
if(TARGET test_client_VorlLobbyPackTest)
  target_compile_definitions(test_client_VorlLobbyPackTest PRIVATE TARROW_RESOURCE_DIR="${TARROW_RESOURCE_DIR}")
  add_dependencies(test_client_VorlLobbyPackTest tarrow_packs)
endif()
# The lobby menu screen runs on the shipped packs.
if(TARGET test_client_VorlMenuStateTest)
  target_compile_definitions(test_client_VorlMenuStateTest PRIVATE TARROW_RESOURCE_DIR="${TARROW_RESOURCE_DIR}")
  add_dependencies(test_client_VorlMenuStateTest tarrow_packs)
endif()
if(TARGET test_client_VorlAdvertisementTest)
  target_compile_definitions(test_client_VorlAdvertisementTest PRIVATE TARROW_RESOURCE_DIR="${TARROW_RESOURCE_DIR}")
  add_dependencies(test_client_VorlAdvertisementTest tarrow_packs)
endif()
