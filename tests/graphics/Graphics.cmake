# Image fixtures are packed with the pack builder's library.
if(TARGET tarrow_packwriter AND TARGET test_graphics_TarrowImagePackTest)
  target_link_libraries(test_graphics_TarrowImagePackTest PRIVATE tarrow_packwriter)
endif()
