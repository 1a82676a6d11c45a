# 32-bit x86 Linux with the host's multilib compiler.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
# SSE2 arithmetic: doubles must come out the same as on x86_64 and Windows,
# not depend on where x87 registers keep 80-bit intermediates.
# -mno-stv: with SSE2, gcc moves 8-byte values such as a string_view argument
# through an SSE register, loading in one piece what the caller stored as two
# words; the load then waits for both stores to reach the cache, which cost a
# quarter of the time of building a value tree.
set(CMAKE_C_FLAGS_INIT "-m32 -msse2 -mfpmath=sse -mno-stv")
set(CMAKE_CXX_FLAGS_INIT "-m32 -msse2 -mfpmath=sse -mno-stv")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig")
