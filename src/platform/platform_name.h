// The name of the platform a build is for, as recordings and reports give it:
// "windows-i686", "linux-x86_64", "linux-i386" (else the system and "other").
#pragma once

namespace Vexa::Platform {

#if defined(_WIN32) && (defined(__i386__) || defined(_M_IX86))
inline constexpr const char* kPlatformName = "windows-i686";
#elif defined(_WIN32)
inline constexpr const char* kPlatformName = "windows-other";
#elif defined(__linux__) && defined(__x86_64__)
inline constexpr const char* kPlatformName = "linux-x86_64";
#elif defined(__linux__) && defined(__i386__)
inline constexpr const char* kPlatformName = "linux-i386";
#else
inline constexpr const char* kPlatformName = "other";
#endif

}  // namespace Vexa::Platform
