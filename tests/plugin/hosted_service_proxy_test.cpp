// Service-proxy requests through the stand-in host: the request as the host
// sees it, answers arriving by every road (held, from a host thread, before
// the uuid returns, while the module yields), failed answers and starts, the
// waits the module reports, and requests still waiting when the module stops.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <vector>

#include "tests/plugin/hosted_module.h"

namespace Vexa::RuntimeTest {
namespace {

using Host::AnswerTiming;
using Host::FlatValue;
using Host::FunctionAnswer;
using Host::FunctionRequest;
using Host::ServiceProxyAnswer;
using Host::ServiceProxyCall;
using Host::ServiceProxyPlan;

FunctionRequest ProxyCall(int id, const std::string& note, const char* path = "/test/v1/proxy") {
  return FunctionRequest::Post(path).Body("application/json",
                                          R"({"id":)" + std::to_string(id) + R"(,"note":")" + note + R"("})");
}

ServiceProxyAnswer EchoOf(int id, const std::string& note) {
  return {R"({"id":)" + std::to_string(id) + R"(,"echo":")" + note + R"(!"})", "200", ""};
}

FlatValue AnswerValue(int id, const std::string& note) {
  return FlatValue::Map({{"echo", FlatValue::Text(note + "!")}, {"id", FlatValue::Signed(id)}});
}

class HostedServiceProxy : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    StartModule();
  }

  // The only held request, once the module has made it.
  ServiceProxyCall HeldCall() {
    EXPECT_TRUE(host_.serviceProxy().WaitForHeld(1, std::chrono::seconds(10)));
    const std::vector<ServiceProxyCall> held = host_.serviceProxy().Held();
    EXPECT_EQ(held.size(), 1u);
    return held.empty() ? ServiceProxyCall{} : held.front();
  }
};

TEST_F(HostedServiceProxy, RequestAsTheHostSeesItAndTheAnswerAsTheCallerGetsIt) {
  std::future<FunctionAnswer> pending = host_.CallFunctionAsync(TestModule::kProxy, ProxyCall(7, "seven"));
  const ServiceProxyCall call = HeldCall();
  EXPECT_EQ(call.serviceName, kProxyService);
  EXPECT_EQ(call.methodName, kProxyMethod);
  EXPECT_EQ(call.moduleHandle, Host::PluginHost::kDefaultModuleHandle);
  EXPECT_EQ(call.payload, R"({"id":7,"note":"seven"})");
  // The handler waits, and says for what.
  ASSERT_TRUE(Eventually([&] { return host_.OpenWaits().size() == 1; }));
  EXPECT_EQ(host_.OpenWaits()[0].rfind("Wait: future<", 0), 0u) << host_.OpenWaits()[0];

  ASSERT_TRUE(host_.AnswerServiceProxy(call.uuid, EchoOf(7, "seven")));
  const FunctionAnswer answer = pending.get();
  ASSERT_FALSE(answer.failed) << answer.error;
  EXPECT_EQ(answer.value, AnswerValue(7, "seven")) << answer.value.Describe();
  EXPECT_TRUE(host_.OpenWaits().empty());
  EXPECT_EQ(host_.UnmatchedEndWaits(), 0u);

  const std::string name = std::string(kProxyService) + "." + kProxyMethod;
  for (const std::string& line : {"runtime-test: Preparing service proxy request: " + name,
                                  "runtime-test: Started service proxy request: " + name + " (" + call.uuid + ")",
                                  "runtime-test: Fulfilled service proxy request: " + call.uuid}) {
    SCOPED_TRACE(line);
    const std::vector<Host::LogLine> found = LinesWith(line);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].level, 3);  // ALWAYS
  }
}

TEST_F(HostedServiceProxy, AnswersArriveByEveryRoad) {
  const AnswerTiming timings[] = {AnswerTiming::kFromHostThread, AnswerTiming::kBeforeUuid, AnswerTiming::kOnYield};
  int id = 0;
  for (AnswerTiming timing : timings) {
    SCOPED_TRACE(static_cast<int>(timing));
    ++id;
    host_.ClearRecords();
    host_.serviceProxy().SetResponder([timing, id](const ServiceProxyCall&) {
      return ServiceProxyPlan{timing, EchoOf(id, "n")};
    });
    const FunctionAnswer answer = host_.CallFunction(TestModule::kProxy, ProxyCall(id, "n"));
    ASSERT_FALSE(answer.failed) << answer.error;
    EXPECT_EQ(answer.value, AnswerValue(id, "n"));
    // However it came, the pair is completed once.
    EXPECT_EQ(LinesWith("Fulfilled service proxy request").size(), 1u);
  }
}

TEST_F(HostedServiceProxy, FailedAnswersAndFailedStarts) {
  struct Case {
    const char* name;
    std::function<void(Host::PluginHost&)> arrange;
    std::string error;  // the failure's whole text, or its beginning when it ends in "…"
  };
  const Case cases[] = {
      {"the service failed",
       [](Host::PluginHost& host) {
         host.serviceProxy().SetResponder([](const ServiceProxyCall&) {
           return ServiceProxyPlan::FromHostThread({"", "500", "service unavailable"});
         });
       },
       "service unavailable"},
      {"an answer that is not the answer type",
       [](Host::PluginHost& host) {
         host.serviceProxy().SetResponder([](const ServiceProxyCall&) {
           return ServiceProxyPlan::FromHostThread({R"({"id":"x"})", "200", ""});
         });
       },
       "Failed to deserialize response payload \"{\"id\":\"x\"}\" to a …"},
      {"the host refused the request",
       [](Host::PluginHost& host) {
         host.SetRestAnswer(Host::kServiceProxyRoute, Host::RestAnswer::Failure("no proxy", 503));
       },
       "Error response for POST /qel-login/v1/service-proxy-uuid-requests: no proxy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange(host_);
    const FunctionAnswer answer = host_.CallFunction(TestModule::kProxy, ProxyCall(1, "n"));
    EXPECT_TRUE(answer.failed);
    EXPECT_EQ(answer.status, 502);
    if (c.error.ends_with("…"))
      EXPECT_EQ(answer.error.rfind(c.error.substr(0, c.error.size() - std::string("…").size()), 0), 0u) << answer.error;
    else
      EXPECT_EQ(answer.error, c.error);
  }
}

TEST_F(HostedServiceProxy, FailedStartReachesTheCompletionFromAZeroDelayTimer) {
  host_.SetRestAnswer(Host::kServiceProxyRoute, Host::RestAnswer::Failure("no proxy", 503));
  const FunctionAnswer answer = host_.CallFunction(TestModule::kProxyLater, ProxyCall(1, "n", "/test/v1/proxy-later"));
  ASSERT_FALSE(answer.failed) << answer.error;
  ASSERT_TRUE(Eventually([&] { return module_->ProxyCallbacks().size() == 1; }));
  EXPECT_EQ(module_->ProxyCallbacks()[0],
            "Error response for POST /qel-login/v1/service-proxy-uuid-requests: no proxy");
  const std::vector<Host::ScheduledCallback> timers = host_.ScheduledCallbacks();
  ASSERT_EQ(timers.size(), 1u);
  EXPECT_EQ(timers[0].name, "test.service.echo");
  EXPECT_EQ(timers[0].delaySeconds, 0.0);
}

TEST_F(HostedServiceProxy, AnswersUnderOtherNamesAndKeys) {
  // A method event is kept under "service.method" until a request of that key
  // or the module's end; an async event has no handler and is logged.
  EXPECT_TRUE(host_.DeliverEvent("OnServiceProxyMethodEvent",
                                 Host::ServiceProxyEventPayload({"", "svc", "m", 0, ""}, {"{}", "200", ""})));
  EXPECT_TRUE(host_.DeliverEvent("OnServiceProxyAsyncEvent",
                                 Host::ServiceProxyEventPayload({"", "svc", "a", 0, ""}, {"{}", "200", ""})));
  const std::vector<Host::LogLine> async =
      LinesWith("runtime-test: Could not find registered handler for async service proxy event svc.a");
  ASSERT_EQ(async.size(), 1u);
  EXPECT_EQ(async[0].level, 2);  // ERROR
  EXPECT_TRUE(LinesWith("Fulfilled").empty());
  // An answer for a uuid nobody asked for waits harmlessly too.
  EXPECT_TRUE(host_.DeliverEvent(Host::kServiceProxyUuidEvent,
                                 Host::ServiceProxyEventPayload({"no-such-uuid", "svc", "m", 0, ""}, {"{}", "", ""})));
}

TEST_F(HostedServiceProxy, StopCompletesWaitingRequestsWithFinalizing) {
  std::future<FunctionAnswer> pending = host_.CallFunctionAsync(TestModule::kProxy, ProxyCall(3, "n"));
  const ServiceProxyCall call = HeldCall();
  host_.Stop();
  const FunctionAnswer answer = pending.get();
  EXPECT_TRUE(answer.failed);
  EXPECT_EQ(answer.error, "Finalizing");
  EXPECT_TRUE(answer.released);
  // The answer that comes after the end reaches nobody.
  EXPECT_FALSE(host_.AnswerServiceProxy(call.uuid, EchoOf(3, "n")));
  EXPECT_TRUE(host_.OpenWaits().empty());
}

TEST_F(HostedServiceProxy, StopFromInsideTheWaitersOwnYield) {
  // The host stops the plug-in while the handler waiting for its answer has
  // lent it its thread: the handler still finishes, on a live object, and
  // answers "Finalizing".
  std::future<FunctionAnswer> pending = host_.CallFunctionAsync(TestModule::kProxy, ProxyCall(4, "n"));
  HeldCall();
  std::atomic<bool> stopped{false};
  host_.PostOnYield([&] {
    host_.Stop();
    stopped = true;
  });
  const FunctionAnswer answer = pending.get();
  EXPECT_TRUE(stopped);
  EXPECT_TRUE(answer.failed);
  EXPECT_EQ(answer.error, "Finalizing");
  EXPECT_TRUE(host_.ActiveSubscriptions().empty());
  EXPECT_TRUE(host_.EscapedExceptions().empty());
}

TEST_F(HostedServiceProxy, AfterStopNewRequestsFailAtOnceWithoutTheHost) {
  // The entry of a stopped module, called as a late host would call it.
  const Host::FunctionEntryView entry = *host_.bindingTable().Find(TestModule::kProxy);
  host_.Stop();
  host_.ClearRecords();
  const FunctionAnswer answer = Host::CallDispatchEntry(entry.dispatch, entry.context, ProxyCall(5, "n"));
  EXPECT_TRUE(answer.failed);
  EXPECT_TRUE(answer.released);
  EXPECT_TRUE(host_.RestCalls().empty());
}

}  // namespace
}  // namespace Vexa::RuntimeTest
