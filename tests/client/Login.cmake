# The login screen's test runs the shipped packs against the local platform server.
if(TARGET test_client_VorlLoginStateTest)
  target_link_libraries(test_client_VorlLoginStateTest PRIVATE tarrow_servertest)
  target_compile_definitions(test_client_VorlLoginStateTest PRIVATE TARROW_RESOURCE_DIR="${TARROW_RESOURCE_DIR}")
  add_dependencies(test_client_VorlLoginStateTest tarrow_packs vorl-server)
endif()
