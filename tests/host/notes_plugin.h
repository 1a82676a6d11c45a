// A small plug-in built in the test from the framework, as an author builds
// theirs: a route with a path parameter, a route that awaits the service
// proxy, a route that sets a timer, a watched client resource that it answers
// with a log line and a published resource.
#pragma once

#include <cstdint>
#include <string>

#include "vexa/abi/handshake.h"
#include "vexa/plugin/app_module.h"

namespace Vexa::KitTest {

struct Session {
  std::string username;
};

// What the lookup route sends to the directory service, and gets back.
struct LookupRequest {
  std::string name;
};
struct LookupAnswer {
  std::int32_t id = 0;
};

// The note it publishes when the session changes, and when a reminder is due.
struct Note {
  std::string text;
};

class NotesPlugin : public AppModule {
 public:
  void RegisterApi() override;
  bool Start() override;
};

}  // namespace Vexa::KitTest

// The plug-in's entry point, as its library would export it.
extern "C" void VEXA_CDECL load_kit_notes(Vexa::PluginHandshake* record);
