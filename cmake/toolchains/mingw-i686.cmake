# 32-bit Windows with Debian's MinGW-w64 cross compiler, posix thread model
# (std::thread, std::mutex and std::future need it). Programs run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(VEXA_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${VEXA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VEXA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VEXA_MINGW_TRIPLE}-windres)

# Floating point in SSE2 registers, as on x86_64: x87 code keeps intermediates
# in 80-bit registers, so a parsed or computed double would depend on register
# allocation and on the FPU precision the host program set. -mno-stv keeps
# 8-byte values such as string_view arguments out of SSE registers, as in
# linux-i386.cmake (a one-piece load of two stored words stalls).
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -mno-stv")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -mno-stv")

# Look for libraries, headers and packages in the MinGW sysroot and in Windows
# prefixes only, never in the build host's own: its /usr/include holds glibc's
# headers, which break the Windows build. Prefixes of other Windows libraries
# (GoogleTest built for MinGW, say) are roots when the caller names them:
# -DCMAKE_FIND_ROOT_PATH=<prefix>.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${VEXA_MINGW_TRIPLE})
# Installed with the package, the toolchain's own prefix is one of them, so
# that find_package(Vexa) finds the Windows prefix it came with.
if(EXISTS "${CMAKE_CURRENT_LIST_DIR}/VexaConfig.cmake")
  get_filename_component(_vexa_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
  list(APPEND CMAKE_FIND_ROOT_PATH "${_vexa_prefix}")
  unset(_vexa_prefix)
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Link the compiler's run-time libraries in: without -static the DLL and the
# programs also need libwinpthread-1.dll, libgcc_s and libstdc++ at run time.
# With it they import only system DLLs (KERNEL32, msvcrt, and what we link).
set(VEXA_MINGW_STATIC "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${VEXA_MINGW_STATIC}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${VEXA_MINGW_STATIC}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${VEXA_MINGW_STATIC}")

# ctest runs every test program through Wine, in a prefix of its own inside the
# build tree (scripts/wine-run sets up a quiet, display-less environment).
# Installed with the package, wine-run sits beside this file.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  set(_vexa_wine_run "${CMAKE_CURRENT_LIST_DIR}/wine-run")
  if(NOT EXISTS "${_vexa_wine_run}")
    get_filename_component(_vexa_wine_run "${CMAKE_CURRENT_LIST_DIR}/../../scripts/wine-run" ABSOLUTE)
  endif()
  set(CMAKE_CROSSCOMPILING_EMULATOR "${_vexa_wine_run};${CMAKE_BINARY_DIR}/wine")
  unset(_vexa_wine_run)
endif()
