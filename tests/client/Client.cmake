# Resource packs are made with the pack builder's library.
foreach(t test_client_VorlResourceManagerTest test_client_VorlResourceManagerGLTest test_client_VorlAchievementStationTest
          test_client_VorlArcadeApplicationTest test_client_VorlNotificationTest)
  if(TARGET ${t} AND TARGET tarrow_packwriter)
    target_link_libraries(${t} PRIVATE tarrow_packwriter)
  endif()
endforeach()
