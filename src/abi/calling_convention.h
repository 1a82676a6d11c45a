// The calling convention of every function that crosses the boundary, and the
// mark of the one symbol the plug-in's library exports.
//
// Everything the host calls, and everything of the host the plug-in calls, is a
// plain C function pointer. On 32-bit Windows the convention is spelt out, so
// that a compiler default (or a /Gz-style switch) can never change it; other
// targets have one convention only.
#pragma once

#if defined(_WIN32) && (defined(__i386__) || defined(_M_IX86))
#define VEXA_CDECL __cdecl
#else
#define VEXA_CDECL
#endif

#if defined(_WIN32)
#define VEXA_PLUGIN_EXPORT __declspec(dllexport)
#else
#define VEXA_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif
