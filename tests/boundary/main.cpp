// The boundary test program. Run with --handshake-child MAJOR MINOR PATCH it
// is instead a one-shot host for the tests that must watch a process end.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vexa/host/testing.h"
#include "vexa/platform/dynamic_library.h"
#include "tests/boundary/boundary_test.h"
#include "tests/boundary/recording_child.h"

namespace Vexa::BoundaryTest {
namespace {

std::string libraryPath = VEXA_PLUGIN_LIBRARY;
std::string programPath;

std::uint32_t ParseNumber(const char* text) { return static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10)); }

// Loads the library and handshakes; returning at all means the plug-in took
// the version. With "started" or "stopped" after the version, another object
// of the same library is first started with a compatible version (and, for
// "stopped", stopped again).
int RunHandshakeChild(int argc, char** argv) {
  if (argc < 5) return 2;
  Host::PluginHost first;
  const std::string before = argc > 5 ? argv[5] : "";
  if (before == "started" || before == "stopped") {
    if (!first.Load(libraryPath) || !first.Handshake({18, 0, 0}) || !first.Start()) return 2;
    if (before == "stopped") first.Stop();
  }
  Host::PluginHost host;
  std::string error;
  if (!host.Load(libraryPath, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  const bool filled = host.Handshake({ParseNumber(argv[2]), ParseNumber(argv[3]), ParseNumber(argv[4])});
  std::printf("handshake returned, record %s\n", filled ? "filled" : "not filled");
  return 0;
}

}  // namespace

const std::string& LibraryPath() { return libraryPath; }
const std::string& ProgramPath() { return programPath; }

}  // namespace Vexa::BoundaryTest

int main(int argc, char** argv) {
  using namespace Vexa::BoundaryTest;
  programPath = argv[0];
  for (int i = 1; i < argc; ++i) {
    constexpr const char* kLibraryOption = "--plugin-library=";
    if (std::strncmp(argv[i], kLibraryOption, std::strlen(kLibraryOption)) == 0)
      libraryPath = argv[i] + std::strlen(kLibraryOption);
  }
  // Every host opens and closes the library. Held open here, it stays
  // loaded for the whole run: a C++ runtime linked into a library sets aside an
  // emergency exception pool on every load and never returns it, and a leak
  // checker rightly reports one per unload.
  [[maybe_unused]] void* pinned = Vexa::Platform::OpenLibrary(libraryPath);
  if (argc > 1 && std::strcmp(argv[1], kHandshakeChild) == 0) return RunHandshakeChild(argc, argv);
  if (argc > 1 && std::strcmp(argv[1], kRecordingChild) == 0) return RunRecordingChild(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
