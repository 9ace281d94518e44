# Sound tests that build media packs link the pack writer.
if(TARGET test_TarrowSound_SoundWaveTest AND TARGET tarrow_packwriter)
  target_link_libraries(test_TarrowSound_SoundWaveTest PRIVATE tarrow_packwriter)
endif()
# An ALSA PCM plugin that logs the calls it is given and can fail one chosen
# write with an underrun, loaded by the engine and mixer tests through their
# own ALSA configuration.
add_library(tarrow_test_alsapcm MODULE ${CMAKE_CURRENT_SOURCE_DIR}/AlsaTestPcm.c)
target_link_libraries(tarrow_test_alsapcm PRIVATE PkgConfig::ALSA)
# A plugin loaded at run time exports its versioned open symbol.
target_compile_definitions(tarrow_test_alsapcm PRIVATE PIC)
foreach(t SoundMixerTest SoundEngineTest SoundEngineThreadTest)
  if(TARGET test_TarrowSound_${t})
    add_dependencies(test_TarrowSound_${t} tarrow_test_alsapcm)
    target_compile_definitions(test_TarrowSound_${t} PRIVATE TARROW_TEST_PCM="$<TARGET_FILE:tarrow_test_alsapcm>")
  endif()
endforeach()
