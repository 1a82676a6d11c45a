// The plug-in DLL's entry point for loader notifications.
//
// Compiled into the shared library itself (not into the platform layer's
// static library): only a DLL has a DllMain, and the test programs that link
// the platform layer must not get one.
//
// The plug-in starts no threads and keeps no per-thread state that needs the
// loader's help, so it asks not to be called for every thread the host starts
// and ends. Everything else happens in the static initialisers and in the
// host's calls.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
  return TRUE;
}
