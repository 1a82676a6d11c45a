// The real plug-in library started and stopped a hundred times in one
// process, with resource events, service-proxy answers and timers in every
// cycle: nothing it allocates may pile up. After the first cycle, which may
// build what the process keeps for good, the bytes in use by the library's
// allocation counters are the same after every stop.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vexa/host/testing.h"
#include "tests/boundary/boundary_test.h"

namespace Vexa {
namespace {

using Host::FlatValue;
using Host::FunctionRequest;
using Host::PluginHost;

constexpr int kCycles = 100;
// The service-proxy method whose requests the host turns away.
constexpr const char* kRefusedMethod = "isVerified";

// The host resources the plug-in follows, with values it can take.
struct Resource {
  const char* path;
  FlatValue value;
};
std::vector<Resource> HostResources(int cycle) {
  return {
      {"/qel-login/v1/session",
       FlatValue::Map({{"state", FlatValue::Text("SUCCEEDED")},
                       {"summonerId", FlatValue::Unsigned(1000u + static_cast<unsigned>(cycle))},
                       {"accountId", FlatValue::Unsigned(77)},
                       {"username", FlatValue::Text("player")}})},
      {"/vexaclient/region-locale",
       FlatValue::Map({{"region", FlatValue::Text("EUW")}, {"locale", FlatValue::Text("en_GB")}})},
      {"/qel-platform-config/v1/namespaces/AccountVerification",
       FlatValue::Map({{"Enabled", FlatValue::Bool(cycle % 2 == 0)}, {"PasswordEnabled", FlatValue::Bool(true)}})},
  };
}

std::uint64_t BytesInUse(const MemoryStats& stats) {
  const std::uint64_t allocated = stats.bytesAllocated;
  const std::uint64_t freed = stats.bytesFreed;
  return allocated - freed;
}

// What one cycle did, for the record.
struct CycleWork {
  std::size_t resourceEvents = 0;
  std::size_t serviceProxyAnswers = 0;
  std::size_t functionCalls = 0;
  std::size_t timers = 0;
};

CycleWork RunCycle(PluginHost& host, int cycle) {
  CycleWork work;
  EXPECT_TRUE(host.Handshake({18, 0, 0}));
  for (const Resource& resource : HostResources(cycle)) host.SetResource(resource.path, resource.value);
  EXPECT_TRUE(host.Start());

  // Resource changes, from the host's threads, to whatever the plug-in follows.
  for (const Resource& resource : HostResources(cycle + 1)) {
    if (host.AnnounceResource(resource.path, Host::ResourceChange::kUpdate, resource.value)) ++work.resourceEvents;
  }
  // Its functions, called as the client calls them; the service-proxy
  // requests they make are answered from the host's threads.
  for (const Host::FunctionEntryView& function : host.bindingTable().functions) {
    FunctionRequest request = FunctionRequest::With(static_cast<std::int32_t>(function.method), function.pathTemplate);
    if (function.method == MethodCode(HttpMethod::Post)) request.Body("application/json", "{}");
    (void)host.CallFunction(function.name, request);
    ++work.functionCalls;
  }
  // Answers nobody asked for, under each of the three names: kept until the
  // stop, or logged and dropped.
  const Host::ServiceProxyCall stray{"stray-" + std::to_string(cycle), "svc", "m", 0, ""};
  for (const char* event : {"OnServiceProxyUuidEvent", "OnServiceProxyMethodEvent", "OnServiceProxyAsyncEvent"}) {
    if (host.DeliverEvent(event, Host::ServiceProxyEventPayload(stray, {"{}", "200", ""}))) ++work.serviceProxyAnswers;
  }
  host.DrainEvents();
  EXPECT_TRUE(host.WaitForTimers(std::chrono::seconds(10)));
  work.timers = host.TimersRun();
  for (const Host::ServiceProxyCall& call : host.serviceProxy().Calls())
    if (call.methodName != kRefusedMethod) ++work.serviceProxyAnswers;
  host.Stop();
  host.DrainEvents();
  host.ClearRecords();
  return work;
}

TEST(StartStopCycles, BytesInUseSettleAfterTheFirstCycle) {
  PluginHost host;
  std::string error;
  ASSERT_TRUE(host.Load(BoundaryTest::LibraryPath(), &error)) << error;
  // The proxy turns the verification-state requests away, so that the plug-in
  // hears of them from a timer; the others are answered from a host thread.
  host.serviceProxy().SetResponder([](const Host::ServiceProxyCall& call) {
    if (call.methodName == kRefusedMethod) return Host::ServiceProxyPlan::Refused("service proxy unavailable");
    return Host::ServiceProxyPlan::FromHostThread({R"({"success":true,"message":"","status":200})", "200", ""});
  });

  std::vector<std::uint64_t> inUse;
  CycleWork first;
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    const CycleWork work = RunCycle(host, cycle);
    if (cycle == 0) first = work;
    EXPECT_GT(work.resourceEvents, 0u);
    EXPECT_GT(work.serviceProxyAnswers, 0u);
    EXPECT_GT(work.timers, 0u);
    EXPECT_EQ(host.EscapedExceptions(), std::vector<std::string>{});
    inUse.push_back(BytesInUse(host.ReadMemoryStats()));
  }
  // The figures of the run, for the record.
  RecordProperty("bytes_in_use_after_first_cycle", std::to_string(inUse.front()));
  RecordProperty("resource_events_per_cycle", std::to_string(first.resourceEvents));
  RecordProperty("service_proxy_answers_per_cycle", std::to_string(first.serviceProxyAnswers));
  RecordProperty("function_calls_per_cycle", std::to_string(first.functionCalls));
  RecordProperty("timers_per_cycle", std::to_string(first.timers));
  for (int cycle = 1; cycle < kCycles; ++cycle)
    EXPECT_EQ(inUse[cycle], inUse[0]) << "after cycle " << cycle << " ("
                                      << static_cast<std::int64_t>(inUse[cycle] - inUse[0])
                                      << " bytes more than after the first)";
}

}  // namespace
}  // namespace Vexa
