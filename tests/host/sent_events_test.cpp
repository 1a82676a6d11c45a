// Events the plug-in sends: kept for SentEvents, handed to the event sink, and
// not read at all when neither keeps them (a long-running host whose sink
// passes them on only while someone listens).
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "vexa/host/event_payload.h"
#include "vexa/host/testing.h"

namespace Vexa::Host {
namespace {

// Sends {"n":7} under name through the host's entry, as the plug-in does.
void Send(PluginHost& host, const char* name) {
  FlatValueStore store;
  HostEvent event{};
  event.name = name;
  SetEventPayload(event, store.Write(FlatValue::Map({{"n", FlatValue::Unsigned(7)}})));
  host.services().functions->sendEvent(host.services().functions, &event);
}

TEST(SentEvents, AreReadOnlyWhenKeptOrWanted) {
  enum class Sink { kNone, kAlways, kWanted, kUnwanted };
  const struct {
    const char* what;
    bool record;
    Sink sink;
    std::size_t kept;
    std::size_t handed;
  } cases[] = {
      {"recorded, no sink", true, Sink::kNone, 1, 0},
      {"recorded, a sink that wants nothing still gets it", true, Sink::kUnwanted, 1, 1},
      {"not recorded, no sink", false, Sink::kNone, 0, 0},
      {"not recorded, a sink without a predicate", false, Sink::kAlways, 0, 1},
      {"not recorded, a sink that wants it", false, Sink::kWanted, 0, 1},
      {"not recorded, a sink that does not", false, Sink::kUnwanted, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HostOptions options;
    options.recordSentEvents = c.record;
    PluginHost host(options);
    std::size_t handed = 0;
    std::size_t asked = 0;
    std::string value;
    const auto sink = [&](const SentEvent& sent) {
      ++handed;
      std::ostringstream text;
      text << sent;
      value = text.str();
    };
    if (c.sink == Sink::kAlways) host.SetEventSink(sink);
    if (c.sink == Sink::kWanted || c.sink == Sink::kUnwanted) {
      const bool wanted = c.sink == Sink::kWanted;
      host.SetEventSink(sink, [&asked, wanted] {
        ++asked;
        return wanted;
      });
    }
    // The hook of the next host call runs whether or not the event is read.
    bool hooked = false;
    host.OnNextHostCall([&hooked] { hooked = true; });

    Send(host, "OnThing");

    EXPECT_TRUE(hooked);
    EXPECT_EQ(host.SentEvents().size(), c.kept);
    EXPECT_EQ(handed, c.handed);
    if (c.handed != 0) {
      EXPECT_EQ(value, "OnThing {n:7u}");
    }
    if (!c.record && c.sink == Sink::kUnwanted) {
      EXPECT_EQ(asked, 1u);
    }
    EXPECT_TRUE(host.EscapedExceptions().empty());
  }
}

}  // namespace
}  // namespace Vexa::Host
