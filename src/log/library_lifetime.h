// The log layer's part of loading and unloading the library.
//
// Static initialisers in a static library are dropped when nothing refers to
// their object file, so the library that embeds this layer calls these from
// a static object of its own.
#pragma once

namespace Vexa {

// Registers the category "LOC" and the event-tracing providers. Calls after
// the first (without an unload in between) do nothing.
void OnLibraryLoad();

// Unregisters the event-tracing providers. Does nothing when not loaded.
void OnLibraryUnload();

}  // namespace Vexa
