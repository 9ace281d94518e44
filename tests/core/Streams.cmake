# Pack fixtures are written with the pack builder's library; the builder test
# also runs the command itself.
foreach(t test_core_TarrowMediaPackTest test_core_TarrowPackBuilderTest)
  if(TARGET ${t} AND TARGET tarrow_packwriter)
    target_link_libraries(${t} PRIVATE tarrow_packwriter)
  endif()
endforeach()
if(TARGET test_core_TarrowPackBuilderTest AND TARGET tarrow-pack)
  add_dependencies(test_core_TarrowPackBuilderTest tarrow-pack)
  target_compile_definitions(test_core_TarrowPackBuilderTest PRIVATE TARROW_PACK_TOOL="$<TARGET_FILE:tarrow-pack>")
endif()
