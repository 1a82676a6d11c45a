// Calling convention and export marks for the C boundary with the host.
//
// Everything the host calls, and everything of the host the plug-in calls, is a
// plain C function pointer. On 32-bit Windows the convention is spelt out, so
// that a compiler default (or a /Gz-style switch) can never change it.
#pragma once

#if defined(_WIN32) && defined(__i386__)
#define VEXA_CDECL __cdecl
#elif defined(_WIN32) && defined(_M_IX86)
#define VEXA_CDECL __cdecl
#else
#define VEXA_CDECL
#endif

// Marks the one symbol the plug-in's shared library exports.
#if defined(_WIN32)
#define VEXA_PLUGIN_EXPORT __declspec(dllexport)
#else
#define VEXA_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif
