# Sound tests that build media packs link the pack writer.
if(TARGET test_TarrowSound_SoundWaveTest AND TARGET tarrow_packwriter)
  target_link_libraries(test_TarrowSound_SoundWaveTest PRIVATE tarrow_packwriter)
endif()
# An ALSA PCM plugin that fails one chosen write with an underrun, loaded by
# the mixer tests through their own ALSA configuration.
add_library(tarrow_test_alsaunderrun MODULE ${CMAKE_CURRENT_SOURCE_DIR}/AlsaUnderrunPcm.c)
target_link_libraries(tarrow_test_alsaunderrun PRIVATE PkgConfig::ALSA)
# A plugin loaded at run time exports its versioned open symbol.
target_compile_definitions(tarrow_test_alsaunderrun PRIVATE PIC)
if(TARGET test_TarrowSound_SoundMixerTest)
  add_dependencies(test_TarrowSound_SoundMixerTest tarrow_test_alsaunderrun)
  target_compile_definitions(test_TarrowSound_SoundMixerTest PRIVATE
                             TARROW_UNDERRUN_PCM="$<TARGET_FILE:tarrow_test_alsaunderrun>")
endif()
