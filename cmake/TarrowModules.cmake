include(${CMAKE_CURRENT_LIST_DIR}/TarrowLayers.cmake)

# One static library per module folder under src/, built from every source file in it
# but main.cpp and the files named after EXCLUDE (parts that only test programs link).
function(tarrow_module name)
  cmake_parse_arguments(M "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/src/${name}/*.cpp
       ${PROJECT_SOURCE_DIR}/src/${name}/*.c)
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  foreach(x ${M_EXCLUDE})
    list(REMOVE_ITEM srcs ${PROJECT_SOURCE_DIR}/src/${name}/${x})
  endforeach()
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
  # The modules this one stands on (their recorded order), for the GL state check.
  get_property(modules GLOBAL PROPERTY TARROW_LAYER_MODULES)
  foreach(m ${modules})
    get_property(TARROW_ON_${m} GLOBAL PROPERTY TARROW_ON_${m})
  endforeach()
  _tarrow_layers_below(${module} below)
  set(on_graphics OFF)
  if(module STREQUAL "graphics" OR "graphics" IN_LIST below)
    set(on_graphics ON)
  endif()
  foreach(src ${srcs})
    get_filename_component(n ${src} NAME_WE)
    set(t test_${module}_${n})
    add_executable(${t} ${src})
    target_link_libraries(${t} PRIVATE tarrow_testsupport tarrow_${module} ${T_LINK} GTest::gtest_main GTest::gmock)
    # Renderers made by the tests check their GL state at every flush (TarrowGLES2StateContract.h).
    if(on_graphics)
      target_link_libraries(${t} PRIVATE tarrow_graphics_statecheck)
    endif()
    target_compile_definitions(${t} PRIVATE TARROW_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                            TARROW_BINARY_DIR="${PROJECT_BINARY_DIR}")
    # Files named *Thread*Test.cpp also run under ThreadSanitizer: their tests carry the prefix "thread.".
    set(prefix "")
    if(n MATCHES "Thread")
      set(prefix "thread.")
    endif()
    gtest_discover_tests(${t} DISCOVERY_TIMEOUT 60 TEST_PREFIX "${prefix}"
                         PROPERTIES TIMEOUT 120 LABELS ${module})
  endforeach()
endfunction()
