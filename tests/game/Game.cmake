# Tests that read the packs the build writes beside the program.
foreach(t test_game_GamePacksTest test_game_GameApplicationTest)
  if(TARGET ${t})
    target_compile_definitions(${t} PRIVATE TARROW_RESOURCE_DIR="${TARROW_RESOURCE_DIR}")
    if(TARGET tarrow_packs)
      add_dependencies(${t} tarrow_packs)
    endif()
  endif()
endforeach()
