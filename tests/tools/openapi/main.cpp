// The test program's entry: the plug-in library stays loaded for the whole run.
#include <gtest/gtest.h>

#include "vexa/platform/dynamic_library.h"

int main(int argc, char** argv) {
  // A C++ runtime linked into a library sets aside an exception pool on every
  // load that it never returns; held open, the library is loaded only once.
  [[maybe_unused]] void* pinned = Vexa::Platform::OpenLibrary(VEXA_PLUGIN_LIBRARY);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
