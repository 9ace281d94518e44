# The packs test reads the packs the build writes beside the program.
if(TARGET test_game_GamePacksTest)
  target_compile_definitions(test_game_GamePacksTest PRIVATE TARROW_RESOURCE_DIR="${TARROW_RESOURCE_DIR}")
  if(TARGET tarrow_packs)
    add_dependencies(test_game_GamePacksTest tarrow_packs)
  endif()
endif()
