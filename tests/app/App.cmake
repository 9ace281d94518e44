# The whole-program test starts the real binary.
if(TARGET tribrawl AND TARGET test_app_TribrawlProgramTest)
  add_dependencies(test_app_TribrawlProgramTest tribrawl)
  target_compile_definitions(test_app_TribrawlProgramTest PRIVATE TRIBRAWL_PATH="$<TARGET_FILE:tribrawl>")
endif()
