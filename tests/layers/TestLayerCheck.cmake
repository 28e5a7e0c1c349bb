# cmake -DCHECK_MODULE=... -DWORK=... -DGENERATOR=... -P TestLayerCheck.cmake
#
# Four layers: low; mid links low; top links mid (so low's headers reach top
# through mid); wrap keeps hidden to itself. Configured once as they are (it
# must pass) and once with wrong includes added (it must fail and name every
# one with its file, header and target, and no right one).

file(REMOVE_RECURSE "${WORK}")
set(fixture "${WORK}/fixture")

function(put path text)
  file(WRITE "${fixture}/${path}" "${text}\n")
endfunction()

put(src/low/Low.h "#pragma once")
put(src/low/Low.cpp "#include \"low/Low.h\"")
put(src/mid/Mid.h "#pragma once\n#include \"low/Low.h\"\n#include <vector>\n#include \"not/AProjectHeader.h\"")
put(src/top/Top.cpp "#include \"mid/Mid.h\"\n  #  include \"low/Low.h\"")
put(src/hidden/Hidden.h "#pragma once")
put(src/hidden/Hidden.cpp "#include \"hidden/Hidden.h\"")
put(src/mid/Mid.cpp "#include \"mid/Mid.h\"")
put(src/wrap/Wrap.cpp "#include \"hidden/Hidden.h\"")
put(CMakeLists.txt [=[
cmake_minimum_required(VERSION 3.25)
project(fixture LANGUAGES CXX)
include("${CHECK_MODULE}")
function(layer name)
  cmake_parse_arguments(L "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  target_link_libraries(${name} PUBLIC ${L_PUBLIC} PRIVATE ${L_PRIVATE})
  qvt_register_layer(${name})
endfunction()
add_subdirectory(src/low)
add_subdirectory(src/mid)
add_subdirectory(src/top)
add_subdirectory(src/hidden)
add_subdirectory(src/wrap)
if(WRONG)
  add_subdirectory(src/bad)
endif()
qvt_check_layer_includes()
]=])
put(src/low/CMakeLists.txt "layer(fx_low SOURCES Low.cpp Low.h)")
put(src/mid/CMakeLists.txt "layer(fx_mid SOURCES Mid.cpp Mid.h PUBLIC fx_low)")
put(src/top/CMakeLists.txt "layer(fx_top SOURCES Top.cpp PUBLIC fx_mid)")
put(src/hidden/CMakeLists.txt "layer(fx_hidden SOURCES Hidden.cpp Hidden.h)")
put(src/wrap/CMakeLists.txt "layer(fx_wrap SOURCES Wrap.cpp PRIVATE fx_hidden)")

function(configure name wrong out_result out_text)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S "${fixture}" -B "${WORK}/${name}" -G "${GENERATOR}" -DWRONG=${wrong}
            "-DCHECK_MODULE=${CHECK_MODULE}"
    RESULT_VARIABLE result OUTPUT_VARIABLE text ERROR_VARIABLE text)
  # CMake wraps its messages; compare them as one line.
  string(REGEX REPLACE "[ \t\r\n]+" " " text "${text}")
  set(${out_result} ${result} PARENT_SCOPE)
  set(${out_text} "${text}" PARENT_SCOPE)
endfunction()

configure(clean OFF result text)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the clean layers were refused: ${text}")
endif()

# The wrong includes: a header of a layer not linked at all, one that a
# linked layer keeps to itself, and one from a file no target lists (it
# belongs to the layer of its folder).
put(src/bad/Bad.cpp "#include \"mid/Mid.h\"\n#include \"hidden/Hidden.h\"\n#include \"bad/Bad.h\"")
put(src/bad/Bad.h "#pragma once")
put(src/bad/CMakeLists.txt "layer(fx_bad SOURCES Bad.cpp Bad.h PUBLIC fx_wrap)")
put(src/low/Loose.h "#pragma once\n#include \"top/Top.h\"")
put(src/top/Top.h "#pragma once")
configure(wrong ON result text)
if(result EQUAL 0)
  message(FATAL_ERROR "wrong includes were let through: ${text}")
endif()
set(expected
  "src/bad/Bad.cpp: #include \"mid/Mid.h\" belongs to fx_mid, which target fx_bad does not link"
  "src/bad/Bad.cpp: #include \"hidden/Hidden.h\" belongs to fx_hidden, which target fx_bad does not link"
  "src/low/Loose.h: #include \"top/Top.h\" belongs to fx_top, which target fx_low does not link"
  "3 include(s) outside their target's link closure")
foreach(line IN LISTS expected)
  string(FIND "${text}" "${line}" at)
  if(at LESS 0)
    message(FATAL_ERROR "missing: ${line}\nin: ${text}")
  endif()
endforeach()
foreach(right "Top.cpp" "Mid.h:" "Wrap.cpp" "bad/Bad.h\" belongs")
  string(FIND "${text}" "${right}" at)
  if(at GREATER_EQUAL 0)
    message(FATAL_ERROR "a right include was named (${right}): ${text}")
  endif()
endforeach()
message(STATUS "layer check: clean layers pass, each wrong include named")
