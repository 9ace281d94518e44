# Sound tests that build media packs link the pack writer.
if(TARGET test_TarrowSound_SoundWaveTest AND TARGET tarrow_packwriter)
  target_link_libraries(test_TarrowSound_SoundWaveTest PRIVATE tarrow_packwriter)
endif()
