include(${CMAKE_CURRENT_LIST_DIR}/TarrowLayers.cmake)

# One static library per module folder under src/, built from every source file in it.
function(tarrow_module name)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/src/${name}/*.cpp
       ${PROJECT_SOURCE_DIR}/src/${name}/*.c)
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  if(NOT srcs)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "// module has no sources yet\n")
    set(srcs ${stub})
  endif()
  add_library(tarrow_${name} STATIC ${srcs})
  target_include_directories(tarrow_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(tarrow_${name} PUBLIC ${M_DEPS})
  tarrow_layer_record(${name} ${M_DEPS})
endfunction()

# One test program per test source file: tests/<module>/<Name>.cpp gives test_<module>_<Name>,
# linked with that module's library (and what it depends on), the libraries named after LINK
# and the shared test harnesses.
function(tarrow_module_tests module)
  cmake_parse_arguments(T "" "" "LINK" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(src ${srcs})
    get_filename_component(n ${src} NAME_WE)
    set(t test_${module}_${n})
    add_executable(${t} ${src})
    target_link_libraries(${t} PRIVATE tarrow_testsupport tarrow_${module} ${T_LINK} GTest::gtest_main GTest::gmock)
    target_compile_definitions(${t} PRIVATE TARROW_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                            TARROW_BINARY_DIR="${PROJECT_BINARY_DIR}")
    # Files named *Thread*Test.cpp also run under ThreadSanitizer: their tests carry the prefix "thread.".
    set(prefix "")
    if(n MATCHES "Thread")
      set(prefix "thread.")
    endif()
    # Renderers made by the tests check their GL state at every flush (TarrowGLES2StateContract.h).
    gtest_discover_tests(${t} DISCOVERY_TIMEOUT 60 TEST_PREFIX "${prefix}"
                         PROPERTIES TIMEOUT 120 LABELS ${module} ENVIRONMENT TARROW_GL_STATE_CHECK=1)
  endforeach()
endfunction()
