# 32-bit x86 Linux, as linux-i386.cmake, with AddressSanitizer and
# UndefinedBehaviorSanitizer from gcc's multilib runtime (lib32asan8,
# lib32ubsan1). Pointers and size_t are 32 bits wide here, so a count times a
# size that wraps, or a slot sized for 64-bit fields, shows up as the memory
# fault it becomes on the 32-bit Windows target.
include(${CMAKE_CURRENT_LIST_DIR}/linux-i386.cmake)

set(_vexa_sanitize "-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined")
string(APPEND CMAKE_C_FLAGS_INIT " ${_vexa_sanitize}")
string(APPEND CMAKE_CXX_FLAGS_INIT " ${_vexa_sanitize}")
string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -fsanitize=address,undefined")
string(APPEND CMAKE_SHARED_LINKER_FLAGS_INIT " -fsanitize=address,undefined")
string(APPEND CMAKE_MODULE_LINKER_FLAGS_INIT " -fsanitize=address,undefined")
unset(_vexa_sanitize)
