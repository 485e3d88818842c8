# Helpers every library and test folder uses.

# Portable code stays at the i686 baseline: no SSE, so the compiler cannot
# slip vector code into the fallback path. SIMD files get their own flags and
# realign the stack, because Win32 only guarantees 4-byte alignment on threads
# and callbacks created by others.
set(KA_FLAGS_MMX   -mmmx -mstackrealign)
set(KA_FLAGS_SSE   -mmmx -msse -mstackrealign)
set(KA_FLAGS_SSE2  -mmmx -msse -msse2 -mstackrealign)
set(KA_FLAGS_SSSE3 -mmmx -msse -msse2 -msse3 -mssse3 -mstackrealign)

set_property(GLOBAL PROPERTY KA_MODULE_LIBS "")

# ka_add_library(NAME SOURCES ... [SIMD_MMX ...] [SIMD_SSE ...] [SIMD_SSE2 ...]
#                [SIMD_SSSE3 ...] [LIBS ...] [NO_MODULE])
function(ka_add_library name)
  cmake_parse_arguments(A "NO_MODULE" "" "SOURCES;SIMD_MMX;SIMD_SSE;SIMD_SSE2;SIMD_SSSE3;LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES} ${A_SIMD_MMX} ${A_SIMD_SSE} ${A_SIMD_SSE2} ${A_SIMD_SSSE3})
  foreach(kind MMX SSE SSE2 SSSE3)
    foreach(f ${A_SIMD_${kind}})
      set_source_files_properties(${f} PROPERTIES COMPILE_OPTIONS "${KA_FLAGS_${kind}}")
    endforeach()
  endforeach()
  target_include_directories(${name} PUBLIC ${KA_SOURCE_ROOT}/src ${KA_SOURCE_ROOT}/include)
  if(A_LIBS)
    target_link_libraries(${name} PUBLIC ${A_LIBS})
  endif()
  if(NOT A_NO_MODULE)
    set_property(GLOBAL APPEND PROPERTY KA_MODULE_LIBS ${name})
  endif()
endfunction()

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
                             ${KA_SOURCE_ROOT}/src ${KA_SOURCE_ROOT}/include)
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
