# Helpers every library and test folder uses.

# Portable code stays at the i686 baseline: no SSE, so the compiler cannot
# slip vector code into the fallback path. SIMD files get their own flags and
# realign the stack, because Win32 only guarantees 4-byte alignment on threads
# and callbacks created by others.
set(KA_FLAGS_MMX   -mmmx -mstackrealign)
set(KA_FLAGS_SSE   -mmmx -msse -mstackrealign)
set(KA_FLAGS_SSE2  -mmmx -msse -msse2 -mstackrealign)
set(KA_FLAGS_SSSE3 -mmmx -msse -msse2 -msse3 -mssse3 -mstackrealign)
# 256-bit spills need a 32-byte aligned frame: -mstackrealign makes every
# function that keeps one realign its own stack pointer.
set(KA_FLAGS_AVX2  -mmmx -msse -msse2 -msse3 -mssse3 -msse4.1 -mavx -mavx2 -mstackrealign)

set_property(GLOBAL PROPERTY KA_MODULE_LIBS "")

# Each library's headers are reachable through an include root of its own
# only: a folder in the build tree holding links to the headers of the
# library's source folder, under the same path (src/color/kacolor.h is
# color/kacolor.h there, tools/graph/grabber_graph.h is graph/grabber_graph.h).
# Subfolders with a CMakeLists.txt of their own are other libraries and get
# their own roots. A target sees a root by linking its library, so a header of
# a library it does not declare fails to build, and a library cannot include
# the headers of one above it.
set(KA_HEADER_PATTERNS *.h *.hpp *.inl *.rc)

function(ka_include_root name out)
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(RELATIVE_PATH rel ${KA_SOURCE_ROOT} ${dir})
  # Below its top folder: src/deinterlace/kmad is deinterlace/kmad.
  string(FIND "${rel}" "/" slash)
  set(link_dir "${rel}")
  if(slash GREATER_EQUAL 0)
    math(EXPR slash "${slash} + 1")
    string(SUBSTRING "${rel}" ${slash} -1 link_dir)
  endif()
  set(root ${CMAKE_BINARY_DIR}/include_roots/${name})
  file(REMOVE_RECURSE ${root})
  set(globs "")
  foreach(p ${KA_HEADER_PATTERNS})
    list(APPEND globs ${dir}/${p})
  endforeach()
  file(GLOB_RECURSE headers RELATIVE ${dir} CONFIGURE_DEPENDS ${globs})
  file(GLOB_RECURSE lists RELATIVE ${dir} CONFIGURE_DEPENDS ${dir}/*/CMakeLists.txt)
  set(other_libraries "")
  foreach(l ${lists})
    get_filename_component(d ${l} DIRECTORY)
    list(APPEND other_libraries ${d})
  endforeach()
  foreach(h ${headers})
    set(own TRUE)
    foreach(d ${other_libraries})
      string(FIND "${h}" "${d}/" at)
      if(at EQUAL 0)
        set(own FALSE)
      endif()
    endforeach()
    if(own)
      get_filename_component(sub ${root}/${link_dir}/${h} DIRECTORY)
      file(MAKE_DIRECTORY ${sub})
      file(CREATE_LINK ${dir}/${h} ${root}/${link_dir}/${h} SYMBOLIC)
    endif()
  endforeach()
  file(MAKE_DIRECTORY ${root})
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# ka_add_library(NAME SOURCES ... [SIMD_MMX ...] [SIMD_SSE ...] [SIMD_SSE2 ...]
#                [SIMD_SSSE3 ...] [SIMD_AVX2 ...] [LIBS ...] [NO_MODULE])
# A library without sources is a folder of headers (shared records, inline
# helpers, interfaces of libraries built elsewhere).
function(ka_add_library name)
  cmake_parse_arguments(A "NO_MODULE" "" "SOURCES;SIMD_MMX;SIMD_SSE;SIMD_SSE2;SIMD_SSSE3;SIMD_AVX2;LIBS" ${ARGN})
  set(sources ${A_SOURCES} ${A_SIMD_MMX} ${A_SIMD_SSE} ${A_SIMD_SSE2} ${A_SIMD_SSSE3} ${A_SIMD_AVX2})
  ka_include_root(${name} root)
  if(NOT sources)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${root} ${KA_SOURCE_ROOT}/include)
    if(A_LIBS)
      target_link_libraries(${name} INTERFACE ${A_LIBS})
    endif()
    return()
  endif()
  add_library(${name} STATIC ${sources})
  foreach(kind MMX SSE SSE2 SSSE3 AVX2)
    foreach(f ${A_SIMD_${kind}})
      set_source_files_properties(${f} PROPERTIES COMPILE_OPTIONS "${KA_FLAGS_${kind}}")
    endforeach()
  endforeach()
  target_include_directories(${name} PUBLIC ${root} ${KA_SOURCE_ROOT}/include)
  if(A_LIBS)
    target_link_libraries(${name} PUBLIC ${A_LIBS})
  endif()
  if(NOT A_NO_MODULE)
    set_property(GLOBAL APPEND PROPERTY KA_MODULE_LIBS ${name})
  endif()
endfunction()

# Tests, and GoogleTest from the system's source built with the project's flags.
macro(ka_use_googletest)
  enable_testing()
  include(GoogleTest)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endmacro()

# The second Wine prefix, made with WINEARCH=win64 by tools/lib/common.sh: there
# our 32-bit programs see a 64-bit system.
set(KA_WINE64_PREFIX ${CMAKE_BINARY_DIR}/wineprefix64)

# ka_add_test(NAME SOURCES ... [LIBS ...] [RUN_SERIAL] [WIN64]): a GoogleTest
# program run through Wine. RUN_SERIAL keeps other test processes out while its
# tests run, for tests of process-wide state such as the shared log file. WIN64
# runs every test a second time, named "win64." + its name, in the 64-bit
# prefix.
function(ka_add_test name)
  cmake_parse_arguments(A "RUN_SERIAL;WIN64" "" "SOURCES;LIBS" ${ARGN})
  set(serial FALSE)
  if(A_RUN_SERIAL)
    set(serial TRUE)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${KA_SOURCE_ROOT}/tests/common
                             ${KA_SOURCE_ROOT}/include)
  target_link_libraries(${name} PRIVATE ${A_LIBS} gtest_main gtest)
  # Under Wine through a wrapper that tells a crash of Wine's own process exit
  # from a failure of the program.
  if(CMAKE_CROSSCOMPILING)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${KA_SOURCE_ROOT}/tools/lib/wine-test)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 120 RUN_SERIAL ${serial})
  if(A_WIN64)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         TEST_PREFIX "win64."
                         PROPERTIES TIMEOUT 120 RUN_SERIAL ${serial}
                         ENVIRONMENT "WINEPREFIX=${KA_WINE64_PREFIX}")
  endif()
endfunction()

# ka_place_plugins(HOST SUBFOLDER PLUGIN...): copies the plug-in DLLs into
# SUBFOLDER ("AI", "TVX" or ".") beside the program HOST, where the AI stage
# looks for them, on every full build; the target is HOST_plugins_SUBFOLDER
# ("here" for ".").
function(ka_place_plugins host subfolder)
  set(copies)
  foreach(plugin ${ARGN})
    list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${plugin}>
         $<TARGET_FILE_DIR:${host}>/${subfolder}/)
  endforeach()
  string(REPLACE "." "here" tag "${subfolder}")
  add_custom_target(${host}_plugins_${tag} ALL
    COMMAND ${CMAKE_COMMAND} -E make_directory $<TARGET_FILE_DIR:${host}>/${subfolder}
    ${copies}
    COMMENT "Plug-ins beside ${host} in ${subfolder}"
    VERBATIM)
  add_dependencies(${host}_plugins_${tag} ${ARGN})
endfunction()
