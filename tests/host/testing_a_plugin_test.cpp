// The common cases of testing a plug-in with the kit, in the order an author
// meets them. The marked regions are the code docs/testing-a-plugin.md shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "tests/host/notes_plugin.h"
#include "vexa/host/testing.h"

namespace Vexa::Host {
namespace {

using namespace std::chrono_literals;

FunctionRequest Lookup(const std::string& name) {
  return FunctionRequest::Post("/notes/v1/lookups").Body("application/json", R"({"name":")" + name + R"("})");
}

// The directory service's answer to every lookup in these tests.
const ServiceProxyAnswer kFound{R"({"id":7})", "200", ""};

void ExpectFound(const FunctionAnswer& answer) {
  EXPECT_FALSE(answer.failed) << answer;
  EXPECT_EQ(answer.value, FlatValue::Map({{"id", FlatValue::Signed(7)}})) << answer;
}

// [docs:load]
class NotesOnHost : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.Attach(&load_kit_notes);  // the entry point, linked into the test
    ASSERT_TRUE(host_.Handshake({18, 0, 0}));
    ASSERT_TRUE(host_.Start());
  }

  PluginHost host_{ManualHost()};
};
// [docs:end]

TEST_F(NotesOnHost, CallsARoute) {
  // [docs:call-route]
  FunctionAnswer answer =
      host_.CallFunction("GetNotesV1GreetingsByName", FunctionRequest::Get("/notes/v1/greetings/ann"));
  EXPECT_FALSE(answer.failed) << answer;
  EXPECT_EQ(answer.value, FlatValue::Text("hello ann"));
  // [docs:end]
}

TEST_F(NotesOnHost, AnUnlistedFunctionIsAnsweredByTheHost) {
  FunctionAnswer answer = host_.CallFunction("GetNotesV1Nothing", FunctionRequest::Get("/notes/v1/nothing"));
  EXPECT_TRUE(answer.failed);
  EXPECT_EQ(answer.status, 404);
  EXPECT_EQ(answer.error, "No such function");
}

TEST_F(NotesOnHost, ReactsToAResourceChange) {
  // [docs:resource]
  host_.ClearRecords();  // what starting sent is not this test's business
  host_.ChangeResource("/qel-login/v1/session", FlatValue::Map({{"username", FlatValue::Text("ann")}}));
  host_.DrainEvents();  // the change is announced from a host thread
  // [docs:end]

  // [docs:sent-events]
  std::vector<SentEvent> sent = host_.SentEvents();
  // A published resource goes out under its own event name, then as "OnJsonApiEvent".
  ASSERT_EQ(sent.size(), 2u) << ::testing::PrintToString(sent);
  EXPECT_EQ(sent[0].name, ResourceEventName("/notes/v1/greeting"));
  EXPECT_EQ(sent[1].name, kJsonApiEvent);
  EXPECT_EQ(sent[0].value.TextOf("uri"), "/notes/v1/greeting");
  const FlatValue* data = sent[0].value.Find("data");
  ASSERT_NE(data, nullptr) << sent[0];
  EXPECT_EQ(data->TextOf("text"), "hello ann");
  // [docs:end]

  // [docs:log-lines]
  std::vector<LogLine> lines = host_.LogLines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const LogLine& line) {
    return line.message.find("session of ann") != std::string::npos;
  })) << ::testing::PrintToString(lines);
  // [docs:end]
}

TEST_F(NotesOnHost, AnswersAServiceCallNow) {
  // [docs:service-now]
  std::future<FunctionAnswer> pending = host_.CallFunctionAsync("PostNotesV1Lookups", Lookup("ann"));
  ASSERT_TRUE(host_.serviceProxy().WaitForHeld(1, 10s));  // the route waits for its answer
  ServiceProxyCall call = host_.serviceProxy().Held()[0];
  EXPECT_EQ(call.serviceName, "notes.directory");
  EXPECT_EQ(call.methodName, "lookup");
  EXPECT_EQ(call.payload, R"({"name":"ann"})");
  EXPECT_TRUE(host_.AnswerServiceProxy(call.uuid, kFound));
  ExpectFound(pending.get());
  // [docs:end]
}

TEST_F(NotesOnHost, AnswersAServiceCallLater) {
  // [docs:service-later]
  host_.serviceProxy().SetMethodPlan("lookup", ServiceProxyPlan::FromHostThread(kFound).After(50ms));
  ExpectFound(host_.CallFunction("PostNotesV1Lookups", Lookup("ann")));
  // [docs:end]
}

TEST_F(NotesOnHost, AnswersAServiceCallFromAnotherThread) {
  // [docs:service-other-thread]
  std::thread server([this] {
    if (host_.serviceProxy().WaitForHeld(1, 10s)) host_.AnswerServiceProxy(host_.serviceProxy().Held()[0].uuid, kFound);
  });
  FunctionAnswer answer = host_.CallFunction("PostNotesV1Lookups", Lookup("ann"));
  server.join();
  ExpectFound(answer);
  // [docs:end]
}

TEST_F(NotesOnHost, AnswersAServiceCallBeforeItsUuidReturns) {
  // [docs:service-before-uuid]
  host_.serviceProxy().SetMethodPlan("lookup", ServiceProxyPlan::BeforeUuid(kFound));
  ExpectFound(host_.CallFunction("PostNotesV1Lookups", Lookup("ann")));
  // [docs:end]
}

TEST_F(NotesOnHost, AnswersAServiceCallInsideAYield) {
  // [docs:service-in-yield]
  host_.OnNextYield([this] {
    for (const ServiceProxyCall& call : host_.serviceProxy().Held()) host_.AnswerServiceProxy(call.uuid, kFound);
  });
  ExpectFound(host_.CallFunction("PostNotesV1Lookups", Lookup("ann")));
  // [docs:end]
}

TEST_F(NotesOnHost, AServiceThatIsDownFailsTheRoute) {
  host_.serviceProxy().SetMethodPlan("lookup", ServiceProxyPlan::Refused("proxy down"));
  FunctionAnswer answer = host_.CallFunction("PostNotesV1Lookups", Lookup("ann"));
  EXPECT_TRUE(answer.failed);
  EXPECT_EQ(answer.status, 502) << answer;
}

TEST_F(NotesOnHost, RunsTimersByHand) {
  // [docs:timers]
  FunctionRequest remind = FunctionRequest::Post("/notes/v1/reminders")
                               .Argument("text", FlatValue::Text("tea"))
                               .Argument("seconds", FlatValue::Signed(60));
  ASSERT_FALSE(host_.CallFunction("PostNotesV1Reminders", remind).failed);
  EXPECT_EQ(host_.AdvanceTime(59s), 0u);  // not due yet
  EXPECT_EQ(host_.AdvanceTime(1s), 1u);   // due: it ran on this thread
  ASSERT_FALSE(host_.SentEvents().empty());
  EXPECT_EQ(host_.SentEvents().back().value.TextOf("uri"), "/notes/v1/reminder");
  // [docs:end]
}

TEST_F(NotesOnHost, StopsWhileARouteWaits) {
  // [docs:stop-while-waiting]
  host_.OnNextYield([this] { host_.Stop(); });  // inside the route's await
  FunctionAnswer answer = host_.CallFunction("PostNotesV1Lookups", Lookup("ann"));
  EXPECT_TRUE(answer.failed);
  EXPECT_EQ(answer.error, "Finalizing") << answer;
  EXPECT_FALSE(host_.started());
  // [docs:end]
}

TEST(LoadingALibrary, ByItsFileName) {
  // [docs:load-library]
  PluginHost host(ManualHost());
  std::string error;
  ASSERT_TRUE(host.Load(VEXA_PLUGIN_LIBRARY, &error)) << error;  // finds load_<name> from the file name
  ASSERT_TRUE(host.Handshake({18, 0, 0}));
  ASSERT_TRUE(host.Start());
  host.Stop();
  // [docs:end]

  // [docs:memory]
  MemoryStats stats = host.ReadMemoryStats();  // the library's counters, readable after Stop
  EXPECT_GT(stats.allocations, 0u);
  EXPECT_LE(stats.frees, stats.allocations);
  EXPECT_LE(stats.bytesFreed, stats.bytesAllocated);
  // [docs:end]
}

}  // namespace
}  // namespace Vexa::Host
