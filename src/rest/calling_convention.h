// The calling convention of everything the host calls in the REST layer.
//
// The same definition as the plug-in's boundary header (plugin/abi.h), which
// sits above this layer; both spell it identically so that either may come
// first in a translation unit.
#pragma once

#ifndef VEXA_CDECL
#if defined(_WIN32) && (defined(__i386__) || defined(_M_IX86))
#define VEXA_CDECL __cdecl
#else
#define VEXA_CDECL
#endif
#endif
