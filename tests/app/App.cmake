# The whole-program test starts the program as built for tests: the real binary with
# the renderer's GL state check linked in.
if(TARGET tribrawl-checked AND TARGET test_app_TribrawlProgramTest)
  add_dependencies(test_app_TribrawlProgramTest tribrawl-checked)
  target_compile_definitions(test_app_TribrawlProgramTest PRIVATE TRIBRAWL_PATH="$<TARGET_FILE:tribrawl-checked>")
endif()
# The shipped program carries no GL state check and reads no variable for one; the
# checked one does carry it (so the search itself finds what it looks for).
if(TARGET tribrawl AND TARGET tribrawl-checked)
  set(check_text "GL state check")
  add_test(NAME app.ShippedProgramHasNoStateCheck
           COMMAND sh -c "strings \"$1\" | grep -q \"$3\" && ! strings \"$2\" | grep -q -e \"$3\" -e TARROW_GL_STATE"
                   sh $<TARGET_FILE:tribrawl-checked> $<TARGET_FILE:tribrawl> "${check_text}")
  set_tests_properties(app.ShippedProgramHasNoStateCheck PROPERTIES LABELS app)
endif()
