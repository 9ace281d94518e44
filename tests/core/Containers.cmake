# The MD5 test also checks against OpenSSL's digest when libcrypto is there.
find_package(OpenSSL QUIET)
if(OpenSSL_FOUND AND TARGET test_core_TarrowMD5Test)
  target_link_libraries(test_core_TarrowMD5Test PRIVATE OpenSSL::Crypto)
  target_compile_definitions(test_core_TarrowMD5Test PRIVATE TARROW_TEST_OPENSSL=1)
endif()
