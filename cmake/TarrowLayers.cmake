# The module order: each module stands on the modules named in its DEPS (and on
# what those stand on) and may include only their headers and its own.
#
# Configure time (included from cmake/TarrowModules.cmake): tarrow_module records
# the order, tarrow_layer_exception names a temporary edge against it, and
# tarrow_check_layers checks the link graph and every include, and adds the CTest
# test "ModuleLayers" that checks the includes again on each run.
#
# Script mode (what the test runs):
#   cmake -DTARROW_LAYER_GRAPH=<graph file> -DTARROW_LAYER_SOURCE=<src dir> -P TarrowLayers.cmake
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

# Every module below `module`, nearest first, into `out`.
function(_tarrow_layers_below module out)
  set(seen "")
  set(todo ${TARROW_ON_${module}})
  while(todo)
    list(POP_FRONT todo m)
    if(NOT m IN_LIST seen)
      list(APPEND seen ${m})
      list(APPEND todo ${TARROW_ON_${m}})
    endif()
  endwhile()
  set(${out} "${seen}" PARENT_SCOPE)
endfunction()

# Checks TARROW_LAYER_MODULES, TARROW_ON_<module> and TARROW_LAYER_EXCEPTIONS
# ("from>to" items) against the sources under `source_dir`; the faults go to `out`,
# the exceptions that some include needed to `used`.
function(_tarrow_layers_check source_dir out used)
  set(faults "")
  set(needed "")
  foreach(m ${TARROW_LAYER_MODULES})
    _tarrow_layers_below(${m} below)
    if(m IN_LIST below)
      list(APPEND faults "module ${m} stands on itself through ${below}")
    endif()
    file(GLOB_RECURSE files ${source_dir}/${m}/*.h ${source_dir}/${m}/*.hpp ${source_dir}/${m}/*.cpp
         ${source_dir}/${m}/*.c)
    list(SORT files)
    foreach(f ${files})
      # "x/...", "../x/..." and "../../src/x/..." name module x.
      file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](\\.\\./)*(src/)?[^\">/]+/")
      foreach(line ${lines})
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<](\\.\\./)*(src/)?([^\">/]+)/([^\">]*)[\">].*$" "\\3;\\4" inc
               "${line}")
        list(GET inc 0 target)
        if(target STREQUAL m OR NOT target IN_LIST TARROW_LAYER_MODULES OR target IN_LIST below)
          continue()
        endif()
        if("${m}>${target}" IN_LIST TARROW_LAYER_EXCEPTIONS)
          list(APPEND needed "${m}>${target}")
          continue()
        endif()
        file(RELATIVE_PATH rel ${source_dir} ${f})
        list(GET inc 1 header)
        list(APPEND faults "src/${rel} includes \"${target}/${header}\", but ${m} does not stand on ${target}")
      endforeach()
    endforeach()
  endforeach()
  set(${out} "${faults}" PARENT_SCOPE)
  set(${used} "${needed}" PARENT_SCOPE)
endfunction()

function(_tarrow_layers_report faults)
  set(text "")
  foreach(f ${faults})
    string(APPEND text "  ${f}\n")
  endforeach()
  message(FATAL_ERROR "Module order broken (see cmake/TarrowLayers.cmake):\n${text}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT TARROW_LAYER_GRAPH OR NOT TARROW_LAYER_SOURCE)
    message(FATAL_ERROR "usage: cmake -DTARROW_LAYER_GRAPH=<file> -DTARROW_LAYER_SOURCE=<dir> -P ${CMAKE_CURRENT_LIST_FILE}")
  endif()
  include(${TARROW_LAYER_GRAPH})
  _tarrow_layers_check(${TARROW_LAYER_SOURCE} faults used)
  if(faults)
    _tarrow_layers_report("${faults}")
  endif()
  list(LENGTH TARROW_LAYER_MODULES n)
  message(STATUS "module order kept by ${n} modules")
  return()
endif()

# Called by tarrow_module: `name` stands on the tarrow_* libraries among `deps`.
function(tarrow_layer_record name)
  set(on "")
  foreach(d ${ARGN})
    if(d MATCHES "^tarrow_(.+)$")
      list(APPEND on ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY TARROW_LAYER_MODULES ${name})
  set_property(GLOBAL PROPERTY TARROW_ON_${name} ${on})
endfunction()

# A temporary edge against the order, named so that it can be found and removed:
# module `from` may link and include `to` although `to` stands on it. Configuring
# fails once nothing needs it any more, so that the cycle cannot come back.
function(tarrow_layer_exception reason from to)
  set_property(GLOBAL APPEND PROPERTY TARROW_LAYER_EXCEPTIONS "${from}>${to}")
  set_property(GLOBAL PROPERTY TARROW_LAYER_REASON_${from}>${to} "${reason}")
  message(STATUS "module order: temporary exception '${reason}': ${from} -> ${to}")
endfunction()

# Checks the recorded order now and adds the test that checks it on every run.
function(tarrow_check_layers)
  get_property(TARROW_LAYER_MODULES GLOBAL PROPERTY TARROW_LAYER_MODULES)
  get_property(TARROW_LAYER_EXCEPTIONS GLOBAL PROPERTY TARROW_LAYER_EXCEPTIONS)
  set(graph "set(TARROW_LAYER_MODULES \"${TARROW_LAYER_MODULES}\")\n")
  string(APPEND graph "set(TARROW_LAYER_EXCEPTIONS \"${TARROW_LAYER_EXCEPTIONS}\")\n")
  set(faults "")
  set(used "")
  foreach(m ${TARROW_LAYER_MODULES})
    get_property(TARROW_ON_${m} GLOBAL PROPERTY TARROW_ON_${m})
    string(APPEND graph "set(TARROW_ON_${m} \"${TARROW_ON_${m}}\")\n")
  endforeach()
  # Links added after tarrow_module must follow the order too.
  foreach(m ${TARROW_LAYER_MODULES})
    get_target_property(links tarrow_${m} LINK_LIBRARIES)
    foreach(l ${links})
      if(NOT l MATCHES "^tarrow_(.+)$")
        continue()
      endif()
      set(to ${CMAKE_MATCH_1})
      if(to IN_LIST TARROW_ON_${m})
        continue()
      elseif("${m}>${to}" IN_LIST TARROW_LAYER_EXCEPTIONS)
        list(APPEND used "${m}>${to}")
      else()
        list(APPEND faults "tarrow_${m} links ${l}, which is not among the modules ${m} stands on")
      endif()
    endforeach()
  endforeach()
  _tarrow_layers_check(${PROJECT_SOURCE_DIR}/src include_faults include_used)
  list(APPEND faults ${include_faults})
  list(APPEND used ${include_used})
  foreach(e ${TARROW_LAYER_EXCEPTIONS})
    if(NOT e IN_LIST used)
      get_property(reason GLOBAL PROPERTY TARROW_LAYER_REASON_${e})
      string(REPLACE ">" " -> " edge "${e}")
      list(APPEND faults "temporary exception '${reason}' (${edge}) is needed by no link or include any more: delete its line")
    endif()
  endforeach()
  if(faults)
    _tarrow_layers_report("${faults}")
  endif()

  set(graph_file ${PROJECT_BINARY_DIR}/module-layers.cmake)
  file(WRITE ${graph_file} "${graph}")
  if(NOT TARROW_TESTS)
    return()
  endif()
  add_test(NAME ModuleLayers
           COMMAND ${CMAKE_COMMAND} -DTARROW_LAYER_GRAPH=${graph_file} -DTARROW_LAYER_SOURCE=${PROJECT_SOURCE_DIR}/src
                   -P ${PROJECT_SOURCE_DIR}/cmake/TarrowLayers.cmake)
  set_tests_properties(ModuleLayers PROPERTIES LABELS layers)
  # The check itself: a tree where graphics reaches up into app, by each form of
  # include, must be refused for every such include (the files are checked in name order).
  set(fixture ${PROJECT_BINARY_DIR}/module-layers-fixture)
  file(WRITE ${fixture}/app/Up.h "#include \"graphics/Down.h\"\n")
  file(WRITE ${fixture}/graphics/Down.h "#include <core/Base.h>\n")
  file(WRITE ${fixture}/graphics/Upward.cpp "#include \"graphics/Down.h\"\n  #  include \"app/Up.h\"\n")
  file(WRITE ${fixture}/graphics/Relative.cpp "#include \"../app/Up.h\"\n")
  file(WRITE ${fixture}/graphics/FromTheTop.cpp "#include <../../src/app/Up.h>\n")
  add_test(NAME ModuleLayers.RefusesUpwardIncludes
           COMMAND ${CMAKE_COMMAND} -DTARROW_LAYER_GRAPH=${graph_file} -DTARROW_LAYER_SOURCE=${fixture}
                   -P ${PROJECT_SOURCE_DIR}/cmake/TarrowLayers.cmake)
  set(refused "includes \"app/Up.h\", but graphics does not stand on app")
  set_tests_properties(ModuleLayers.RefusesUpwardIncludes PROPERTIES LABELS layers PASS_REGULAR_EXPRESSION
    "FromTheTop.cpp ${refused}.*Relative.cpp ${refused}.*Upward.cpp ${refused}")
endfunction()
