# Every project target calls qvt_target_defaults() so warnings and sanitizers
# are the same everywhere and a third-party header never sees our flags.
function(qvt_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(QVT_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# A library layer: sources relative to the calling folder, public include dir
# is the folder itself so includes read "common/TextUtils.h" from src/.
function(qvt_add_layer name)
  cmake_parse_arguments(L "" "" "SOURCES;PUBLIC_LIBS" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${L_PUBLIC_LIBS})
  qvt_target_defaults(${name})
  qvt_register_layer(${name})
endfunction()

# A Windows program ends without the libraries' unloading: exit() is wrapped
# by src/platform/WindowsProgramEnd.cpp (why: see there). Elsewhere nothing.
function(qvt_windows_program_end target)
  if(WIN32)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src/platform/WindowsProgramEnd.cpp)
    target_link_options(${target} PRIVATE -Wl,--wrap=exit)
  endif()
endfunction()
