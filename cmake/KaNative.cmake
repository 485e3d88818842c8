# Host build (x86-64 Linux GCC) of the pixel libraries and their tests with
# AddressSanitizer and UndefinedBehaviorSanitizer, so every kernel test also
# runs where out-of-bounds accesses, leaks and undefined arithmetic are
# caught. Only the folders listed here take part: pixel code that uses no
# Win32 beyond the small shims of src/platform. A new kernel library joins
# with one line for its folder and one for its tests.
set(KA_NATIVE_FOLDERS
  src/platform/cpu
  src/platform/simd
  src/platform/fpu
  src/platform/memory
  src/platform/sync
  src/records
  src/color
  src/resample
  src/deinterlace/kmad
  src/deinterlace
  src/engine/scale
  src/interp/common
  src/interp/kernels8
  src/interp/kernels16
  src/interp
  src/mcihq
  src/superres
  plugins/nn
  plugins/upscale2x
  tests/platform/cpu
  tests/platform/sync
  tests/color
  tests/resample
  tests/deinterlace
  tests/deinterlace/kmad
  tests/engine/scale
  tests/interp
  tests/mcihq
  tests/superres
  tests/upscale
  tests/nn)

set(KA_SANITIZE -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
add_compile_options(-Wall -g ${KA_SANITIZE})
add_link_options(${KA_SANITIZE})

include(cmake/KaBuild.cmake)
ka_use_googletest()

foreach(dir ${KA_NATIVE_FOLDERS})
  add_subdirectory(${dir} ${CMAKE_BINARY_DIR}/${dir})
endforeach()
