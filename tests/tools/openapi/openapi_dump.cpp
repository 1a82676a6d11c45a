// Prints the development host's API document for a plug-in library:
//   vexa-openapi-dump LIBRARY > openapi.json
#include <cstdio>
#include <string>

#include "vexa/host/plugin_host.h"
#include "vexa/platform/dynamic_library.h"
#include "tools/devhost/openapi.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vexa-openapi-dump LIBRARY\n");
    return 2;
  }
  // Held open past the host's unload: what the library's static initialisers
  // allocated is then still reachable when a leak checker looks at exit.
  [[maybe_unused]] void* pinned = Vexa::Platform::OpenLibrary(argv[1]);
  Vexa::Host::PluginHost host;
  std::string error;
  if (!host.Load(argv[1], &error)) {
    std::fprintf(stderr, "vexa-openapi-dump: %s\n", error.c_str());
    return 1;
  }
  if (!host.Handshake({18, 0, 0})) {
    std::fprintf(stderr, "vexa-openapi-dump: the handshake failed\n");
    return 1;
  }
  const std::string document = Vexa::Devhost::OpenApiDocument(host);
  std::fwrite(document.data(), 1, document.size(), stdout);
  return 0;
}
