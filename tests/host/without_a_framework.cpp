// The kit with no test framework at all: this program links the stand-in host
// and a plug-in, runs it from load to stop as testing.h's opening example
// does, and says what went wrong on its own.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

#include "tests/host/notes_plugin.h"
#include "vexa/host/testing.h"

namespace {

int failures = 0;

template <class Value>
void Check(bool holds, const char* what, const Value& shown) {
  if (holds) return;
  ++failures;
  std::cerr << "failed: " << what << ": " << shown << '\n';
}

}  // namespace

int main() {
  using namespace Vexa::Host;
  PluginHost host(ManualHost());
  host.Attach(&load_kit_notes);
  Check(host.Handshake({18, 0, 0}), "handshake", "");
  host.SetResource("/qel-login/v1/session", FlatValue::Map({{"username", FlatValue::Text("ann")}}));
  Check(host.Start(), "start", "");
  const FunctionAnswer answer =
      host.CallFunction("GetNotesV1GreetingsByName", FunctionRequest::Get("/notes/v1/greetings/ann"));
  Check(!answer.failed && answer.value == FlatValue::Text("hello ann"), "greeting", answer);
  Check(host.AdvanceTime(std::chrono::seconds(30)) == 0, "no timer set", host.TimersRun());
  host.Stop();
  // The watcher read the session at start and published its greeting.
  Check(!host.SentEvents().empty(), "a greeting sent", host.SentEvents().size());
  Check(!host.started(), "stopped", "");
  if (failures == 0) std::puts("the kit ran a plug-in from load to stop");
  return failures == 0 ? 0 : 1;
}
