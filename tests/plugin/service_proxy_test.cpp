// Service-proxy requests: the uuid request, the matching of answers in either
// order, the three answer events, typed results and their failures, and what
// Shutdown does to requests still in flight.
//
// Hosted* cases run the test module under the stand-in host: the request as the host sees it, answers arriving by every
// road (held, from a host thread, before the uuid returns, while the module
// yields), failed answers and starts, the waits the module reports, and
// requests still waiting when the module stops.
#include "vexa/plugin/service_proxy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "vexa/binding/types/type_identifier.h"
#include "vexa/log/log.h"
#include "vexa/plugin/module_lifetime.h"
#include "tests/plugin/hosted_module.h"
#include "tests/plugin/module_on_host.h"

namespace Vexa {
namespace {

using Reply = PluginServiceProxyResponse;

constexpr const char* kService = "avs.accountverification";

struct Unregistered {
  std::int32_t size = 0;
};

// Builds an answer for one uuid with fixed service, method "device" and status "200". An empty
// error means success; a non-empty one is what a typed request reports as its failure message, as
// in the "Service unavailable" case.
PluginServiceProxyResponse AnswerFor(const std::string& uuid, const std::string& payload,
                                     const std::string& error = {}) {
  PluginServiceProxyResponse answer;
  answer.uuid = uuid;
  answer.serviceName = kService;
  answer.methodName = "device";
  answer.payload = payload;
  answer.status = "200";
  answer.error = error;
  return answer;
}

// Turns an answer into the six text fields an answer event carries, so DeliverAnswer can flatten
// it the way the host sends events. The read-as-converts test edits single fields of this value to
// see which shapes still complete.
BindingProperty AsValue(const PluginServiceProxyResponse& answer) {
  BindingProperty value;
  value.GetField("uuid").SetString(answer.uuid);
  value.GetField("serviceName").SetString(answer.serviceName);
  value.GetField("methodName").SetString(answer.methodName);
  value.GetField("payload").SetString(answer.payload);
  value.GetField("status").SetString(answer.status);
  value.GetField("error").SetString(answer.error);
  return value;
}

// Runs the module on the ModuleOnHost host, with the uuid route answered only by the responder
// installed in SetUp. uuidError_ and beforeUuid_ let each test choose a refused start, or an
// answer delivered before the uuid returns.
class ServiceProxy : public Testing::ModuleOnHost<> {
 protected:
  // The base SetUp runs first; the routes below are set on the host it prepares.
  void SetUp() override {
    Testing::ModuleOnHost<>::SetUp();
    // The host's uuid route: uuid-1, uuid-2, ... per request, or refused
    // with uuidError_ (status 503); beforeUuid_ runs before the uuid is
    // returned. The test delivers every answer itself. No other route.
    host_.SetRestAnswer(Host::RestAnswer::Failure("no route", 404));
    // Restarts numbering so the first request of a test is "uuid-1"; tests compare that literal,
    // and the read-as-converts loop calls this again per case for the same reason.
    host_.serviceProxy().NumberUuids();
    host_.serviceProxy().SetResponder([this](const Host::ServiceProxyCall& call) {
      // Checked first, so a refused start never runs the beforeUuid_ hook.
      if (!uuidError_.empty()) return Host::ServiceProxyPlan::Refused(uuidError_);
      // The hook gets the uuid being issued, so it can deliver that uuid's answer while the module
      // is still inside StartServiceProxyRequest.
      if (beforeUuid_) beforeUuid_(call.uuid);
      // Held means the host never answers on its own; every answer in these tests comes through
      // DeliverAnswer or the hook.
      return Host::ServiceProxyPlan::Held();
    });
  }

  // Returns what DeliverEvent reports, so tests can assert the event was taken.
  bool DeliverAnswer(const char* event, const PluginServiceProxyResponse& answer) {
    return host_.DeliverEvent(event, Testing::FlatOf(AsValue(answer)));
  }

  // Keeps only messages logged at exactly this level, in logged order, so a test can compare a
  // whole sequence such as the three kLogAlways lines of one fulfilled request.
  std::vector<std::string> Lines(std::int32_t level) {
    std::vector<std::string> lines;
    for (const auto& line : host_.LogLines())
      if (line.level == level) lines.push_back(line.message);
    return lines;
  }

  // When non-empty, every uuid request is refused with this text, and the module's start returns
  // "Error response for POST /qel-login/v1/service-proxy-uuid-requests: " followed by it.
  std::string uuidError_;
  // Empty unless a test sets it; it may be set from inside a completion, and then applies to the
  // next request's uuid.
  std::function<void(const std::string& uuid)> beforeUuid_;
};

TEST_F(ServiceProxy, ARequestGoesOutWithFourArgumentsAndIsAnsweredByUuid) {
  std::vector<std::string> completed;
  BindingProperty payload;
  payload.GetField("token").SetString("123456");
  // An empty returned string means the start succeeded; on failure the string is the failure text,
  // as the start-failure tests show.
  const std::string started = module_->StartServiceProxyRequest(
      kService, "verifyToken", payload, [&](const Reply& reply) { completed.push_back(reply.payload); });
  EXPECT_EQ(started, "");

  const std::vector<Host::RestCall> requests = host_.RestCalls();
  // Exactly one rest call goes out, the uuid request; answers come back as events, not as further
  // calls.
  ASSERT_EQ(requests.size(), 1u);
  const Host::RestCall& request = requests[0];
  EXPECT_EQ(request.method, 6u);
  EXPECT_EQ(request.url, "/qel-login/v1/service-proxy-uuid-requests");
  ASSERT_EQ(request.arguments.size(), 4u);
  EXPECT_EQ(Testing::PropertyOf(request.arguments[0]).GetString(), kService);
  EXPECT_EQ(Testing::PropertyOf(request.arguments[1]).GetString(), "verifyToken");
  // The third argument is a fixed number sent with every request; it is compared as it stands.
  EXPECT_EQ(Testing::PropertyOf(request.arguments[2]).GetUnsigned(), 0x77u);
  // The payload BindingProperty is sent serialized as JSON text, so the "token" field becomes
  // {"token":"123456"}.
  EXPECT_EQ(Testing::PropertyOf(request.arguments[3]).GetString(), "{\"token\":\"123456\"}");
  // Until an answer with its uuid arrives, the request stays in the table and its completion has
  // not run.
  EXPECT_EQ(module_->InFlightCount(), 1u);
  EXPECT_TRUE(completed.empty());

  // The uuid event for "uuid-1" matches the request, and its completion receives the answer's
  // payload text.
  ASSERT_TRUE(DeliverAnswer("OnServiceProxyUuidEvent", AnswerFor("uuid-1", "{\"success\":true}")));
  EXPECT_EQ(completed, std::vector<std::string>{"{\"success\":true}"});
  EXPECT_EQ(module_->InFlightCount(), 0u);
  // A matched answer is not kept as pending afterwards.
  EXPECT_FALSE(module_->HasPendingAnswer("uuid-1"));
  EXPECT_EQ(Lines(kLogAlways),
            (std::vector<std::string>{
                "qel-account-verification: Preparing service proxy request: avs.accountverification.verifyToken",
                "qel-account-verification: Started service proxy request: avs.accountverification.verifyToken (uuid-1)",
                "qel-account-verification: Fulfilled service proxy request: uuid-1"}));
}

TEST_F(ServiceProxy, AnAnswerArrivingBeforeItsUuidWaitsForTheRequest) {
  // The hook runs while the start still waits for its uuid, so the answer arrives first and must
  // be kept as pending under that uuid.
  beforeUuid_ = [this](const std::string& uuid) {
    ASSERT_TRUE(DeliverAnswer("OnServiceProxyUuidEvent", AnswerFor(uuid, "{}")));
    EXPECT_TRUE(module_->HasPendingAnswer(uuid));
  };
  int completed = 0;
  EXPECT_EQ(
      module_->StartServiceProxyRequest(kService, "device", BindingProperty(), [&](const Reply&) { ++completed; }), "");
  // Once the uuid returns, the start finds the waiting answer and completes before
  // StartServiceProxyRequest returns.
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(module_->InFlightCount(), 0u);
  EXPECT_FALSE(module_->HasPendingAnswer("uuid-1"));
  const std::vector<std::string> always = Lines(kLogAlways);
  // Whichever side arrived first, the pair is fulfilled exactly once.
  EXPECT_EQ(
      std::count(always.begin(), always.end(), "qel-account-verification: Fulfilled service proxy request: uuid-1"), 1);
}

// A completion runs with no lock of the module held: it may start the next
// request, and a host that answers that request from inside the call (as it
// may from inside any host call the completion makes) reaches the module's
// tables again on the same thread.
TEST_F(ServiceProxy, ACompletionMayStartAnotherRequestThatIsAnsweredAtOnce) {
  std::vector<std::string> completed;
  // Held in a std::function so the first completion can pass it to the second start.
  std::function<void(const Reply&)> second = [&](const Reply& reply) {
    completed.push_back("second " + reply.uuid);
    // The first request has already left the table when the second completes, so nothing is in
    // flight.
    EXPECT_EQ(module_->InFlightCount(), 0u);
  };
  EXPECT_EQ(module_->StartServiceProxyRequest(
                kService, "device", BindingProperty(),
                [&](const Reply& reply) {
                  completed.push_back("first " + reply.uuid);
                  // Set inside the first completion, so only the second request, "uuid-2", is
                  // answered during its own start.
                  beforeUuid_ = [this](const std::string& uuid) {
                    ASSERT_TRUE(DeliverAnswer("OnServiceProxyUuidEvent", AnswerFor(uuid, "{}")));
                  };
                  // This start, and its answer through beforeUuid_, run on this thread inside the
                  // first completion.
                  EXPECT_EQ(module_->StartServiceProxyRequest(kService, "isVerified", BindingProperty(), second), "");
                }),
            "");
  // The test delivers only the first answer; the second arrives through the hook set above.
  ASSERT_TRUE(DeliverAnswer("OnServiceProxyUuidEvent", AnswerFor("uuid-1", "{}")));
  // The order shows the second completion ran while the first was still running.
  EXPECT_EQ(completed, (std::vector<std::string>{"first uuid-1", "second uuid-2"}));
  EXPECT_EQ(module_->InFlightCount(), 0u);
  EXPECT_FALSE(module_->HasPendingAnswer("uuid-2"));
}

TEST_F(ServiceProxy, MethodAnswersAreKeptUnderServiceAndMethodUntilShutdown) {
  // The uuid in a method event is not its key: the answer is stored under service and method, here
  // "avs.accountverification.device".
  ASSERT_TRUE(DeliverAnswer("OnServiceProxyMethodEvent", AnswerFor("ignored", "{}")));
  EXPECT_TRUE(module_->HasPendingAnswer("avs.accountverification.device"));
  EXPECT_FALSE(module_->HasPendingAnswer("ignored"));
  // Shutdown drops kept method answers as well as in-flight requests.
  module_->Shutdown();
  EXPECT_FALSE(module_->HasPendingAnswer("avs.accountverification.device"));
}

TEST_F(ServiceProxy, AsyncAnswersAreLoggedAndDropped) {
  int completed = 0;
  ASSERT_EQ(
      module_->StartServiceProxyRequest(kService, "device", BindingProperty(), [&](const Reply&) { ++completed; }), "");
  // An async event with a matching uuid neither completes the request nor is stored under any key;
  // only an error line is logged.
  ASSERT_TRUE(DeliverAnswer("OnServiceProxyAsyncEvent", AnswerFor("uuid-1", "{}")));
  EXPECT_EQ(Lines(kLogError), std::vector<std::string>{"qel-account-verification: Could not find registered handler "
                                                       "for async service proxy event avs.accountverification.device"});
  EXPECT_EQ(completed, 0);
  EXPECT_EQ(module_->InFlightCount(), 1u);
  EXPECT_FALSE(module_->HasPendingAnswer("uuid-1"));
  EXPECT_FALSE(module_->HasPendingAnswer("avs.accountverification.device"));
  // The request still in flight hears "Finalizing" while `completed` lives.
  module_->Shutdown();
  EXPECT_EQ(completed, 1);
}

TEST_F(ServiceProxy, StartFailuresAreReturnedAndTheCompletionIsDropped) {
  int completed = 0;
  const auto completion = [&](const Reply&) { ++completed; };
  // A payload that fails conversion is refused with a message naming its static type, and nothing
  // reaches the host.
  EXPECT_EQ(module_->StartServiceProxyRequest(kService, "device", Unregistered{}, completion),
            std::string("Failed to convert type ") + StaticType::Name<Unregistered>() +
                " to BindingProperty for serialization");
  EXPECT_TRUE(host_.RestCalls().empty());

  // The second failure is the host refusing the uuid request; the refusal text is appended to the
  // route in the returned message.
  uuidError_ = "proxy down";
  EXPECT_EQ(module_->StartServiceProxyRequest(kService, "device", BindingProperty(), completion),
            "Error response for POST /qel-login/v1/service-proxy-uuid-requests: proxy down");
  // Neither failed start ever calls the completion, and neither leaves a request in flight.
  EXPECT_EQ(completed, 0);
  EXPECT_EQ(module_->InFlightCount(), 0u);
}

TEST_F(ServiceProxy, TypedRequestsConvertTheAnswer) {
  struct Case {
    const char* name;
    PluginServiceProxyResponse answer;
    bool fails;
    std::string expected;  // the reply's uuid, or the failure's message
  };
  // The static name of Reply, which ends every deserialize failure message below.
  const std::string type = StaticType::Name<Reply>();
  // The first payload carries its own "uuid" field, "inner", distinct from the envelope's
  // "uuid-1", so the typed value is shown to come from the payload. A non-empty error fails even
  // with a readable payload; "[1, 2]" is JSON of the wrong shape, "{oops" is no JSON.
  const Case cases[] = {
      {"a payload of the requested type", AnswerFor("uuid-1", "{\"uuid\":\"inner\"}"), false, "inner"},
      {"an error text", AnswerFor("uuid-2", "{}", "Service unavailable"), true, "Service unavailable"},
      {"JSON of another type", AnswerFor("uuid-3", "[1, 2]"), true,
       "Failed to deserialize response payload \"[1, 2]\" to a " + type},
      {"a payload that is not JSON", AnswerFor("uuid-4", "{oops"), true,
       "Failed to deserialize response payload \"{oops\" to a " + type},
  };
  // Each case starts a new request; uuids are issued in loop order, matching "uuid-1" to "uuid-4"
  // in the cases.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::future<MaybeType<Failure, Reply>> future =
        module_->ServiceProxyRequest<Reply>(kService, "device", BindingProperty());
    // The answer is delivered before Await, so the outcome is already decided when the future is
    // read.
    ASSERT_TRUE(DeliverAnswer("OnServiceProxyUuidEvent", c.answer));
    MaybeType<Failure, Reply> reply = module_->Await(std::move(future));
    if (c.fails) {
      ASSERT_TRUE(reply.HasFailure());
      // Every typed failure here carries code 0, whether it came from the answer's error or from
      // deserializing.
      EXPECT_EQ(reply.GetFailure().Code(), 0);
      EXPECT_EQ(reply.GetFailure().Message(), c.expected);
    } else {
      // On an unexpected failure its message is printed with the assertion.
      ASSERT_TRUE(reply.HasValue()) << reply.GetFailure().Message();
      EXPECT_EQ(reply.Value().uuid, c.expected);
    }
  }
}

// Answers are read as their value converts: unknown fields are left out, and
// a field that is no text makes the answer unreadable (it is dropped).
TEST_F(ServiceProxy, AnswersAreReadAsTheirValueConverts) {
  struct Case {
    const char* name;
    BindingProperty payload;
    bool completes;
    std::string uuid;
    std::string payloadText;
  };
  BindingProperty plain = AsValue(AnswerFor("uuid-1", "{}"));
  BindingProperty withExtra = AsValue(AnswerFor("uuid-1", "{\"a\":1}"));
  withExtra.GetField("region").SetString("EUW");
  BindingProperty onlyUuid;
  onlyUuid.GetField("uuid").SetString("uuid-1");
  BindingProperty numericStatus = AsValue(AnswerFor("uuid-1", "{}"));
  // The same answer, but its status is a signed number instead of text.
  numericStatus.GetField("status").SetSigned(200);
  const Case cases[] = {
      {"six texts", plain, true, "uuid-1", "{}"},
      {"a field the type does not have", withExtra, true, "uuid-1", "{\"a\":1}"},
      {"only the uuid", onlyUuid, true, "uuid-1", ""},
      {"a status that is a number", numericStatus, false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Numbering restarts per case, so each request is "uuid-1" and every case value can use that
    // uuid.
    host_.serviceProxy().NumberUuids();
    std::vector<Reply> completed;
    ASSERT_EQ(module_->StartServiceProxyRequest(kService, "device", BindingProperty(),
                                                [&](const Reply& reply) { completed.push_back(reply); }),
              "");
    // The raw value is flattened and delivered as it stands, so shapes AnswerFor cannot build
    // reach the module.
    ASSERT_TRUE(host_.DeliverEvent("OnServiceProxyUuidEvent", Testing::FlatOf(c.payload)));
    if (!c.completes) {
      EXPECT_TRUE(completed.empty());
      // What was not delivered is answered at shutdown of the table.
      module_->Shutdown();
      ASSERT_EQ(completed.size(), 1u);
      EXPECT_EQ(completed[0].error, "Finalizing");
      continue;
    }
    ASSERT_EQ(completed.size(), 1u);
    EXPECT_EQ(completed[0].uuid, c.uuid);
    EXPECT_EQ(completed[0].payload, c.payloadText);
  }
}

TEST_F(ServiceProxy, ATypedRequestThatDoesNotStartFailsAtOnce) {
  uuidError_ = "proxy down";
  std::future<MaybeType<Failure, Reply>> future =
      module_->ServiceProxyRequest<Reply>(kService, "device", BindingProperty());
  // A zero wait that finds the future ready shows the failure was set before ServiceProxyRequest
  // returned, with no answer involved.
  ASSERT_EQ(future.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  MaybeType<Failure, Reply> reply = future.get();
  ASSERT_TRUE(reply.HasFailure());
  EXPECT_EQ(reply.GetFailure().Code(), 0);
  EXPECT_EQ(reply.GetFailure().Message(),
            "Error response for POST /qel-login/v1/service-proxy-uuid-requests: proxy down");
}

TEST_F(ServiceProxy, CallServiceProxyHearsOfAFailedStartThroughATimer) {
  uuidError_ = "proxy down";
  std::vector<std::string> heard;
  // The callback records either the failure message or the typed reply's uuid.
  module_->CallServiceProxy<Reply>(kService, "isVerified", BindingProperty(), [&](MaybeType<Failure, Reply> reply) {
    heard.push_back(reply.HasFailure() ? std::string(reply.GetFailure().Message()) : reply.Value().uuid);
  });
  // Although the start failed at once, the callback is not run synchronously.
  EXPECT_TRUE(heard.empty());
  const std::vector<Host::ScheduledCallback> timers = host_.ScheduledCallbacks();
  ASSERT_EQ(timers.size(), 1u);
  // One timer, named after service and method and due with zero delay, carries the failure.
  EXPECT_EQ(timers[0].name, "avs.accountverification.isVerified");
  EXPECT_EQ(timers[0].delaySeconds, 0.0);
  // RunScheduledCallbacks returns how many timers ran; running this one delivers the failure.
  EXPECT_EQ(host_.RunScheduledCallbacks(), 1u);
  EXPECT_EQ(heard,
            std::vector<std::string>{"Error response for POST /qel-login/v1/service-proxy-uuid-requests: proxy down"});

  uuidError_.clear();
  host_.serviceProxy().NumberUuids();  // the refused request used up uuid-1
  heard.clear();
  module_->CallServiceProxy<Reply>(kService, "isVerified", BindingProperty(), [&](MaybeType<Failure, Reply> reply) {
    heard.push_back(reply.HasFailure() ? std::string(reply.GetFailure().Message()) : reply.Value().uuid);
  });
  // On success the typed reply is read from the payload, so the callback hears its inner uuid,
  // "answered".
  ASSERT_TRUE(DeliverAnswer("OnServiceProxyUuidEvent", AnswerFor("uuid-1", "{\"uuid\":\"answered\"}")));
  EXPECT_EQ(heard, std::vector<std::string>{"answered"});
}

TEST_F(ServiceProxy, ShutdownCompletesEveryRequestInFlightWithFinalizing) {
  std::future<MaybeType<Failure, Reply>> first =
      module_->ServiceProxyRequest<Reply>(kService, "device", BindingProperty());
  std::future<MaybeType<Failure, Reply>> second =
      module_->ServiceProxyRequest<Reply>(kService, "invalidate", BindingProperty());
  // Two requests wait, neither answered.
  ASSERT_EQ(module_->InFlightCount(), 2u);
  module_->Shutdown();
  EXPECT_EQ(module_->InFlightCount(), 0u);
  // Both futures are ready right after Shutdown, each with a code-0 "Finalizing" failure.
  for (auto* future : {&first, &second}) {
    ASSERT_EQ(future->wait_for(std::chrono::seconds(0)), std::future_status::ready);
    MaybeType<Failure, Reply> reply = future->get();
    ASSERT_TRUE(reply.HasFailure());
    EXPECT_EQ(reply.GetFailure().Code(), 0);
    EXPECT_EQ(reply.GetFailure().Message(), "Finalizing");
  }
  // And nothing starts any more.
  host_.rest().Clear();
  // A start after Shutdown returns "Finalizing" without any host call.
  EXPECT_EQ(module_->StartServiceProxyRequest(kService, "device", BindingProperty(), [](const Reply&) {}),
            "Finalizing");
  EXPECT_TRUE(host_.RestCalls().empty());
}

TEST_F(ServiceProxy, AfterStopPluginRequestsFailAtOnceWithoutTheHost) {
  // A call still inside the module keeps it alive past StopPlugin.
  {
    // The returned Call tests true when the module was entered; it lives until the end of this
    // block.
    const LiveModules::Call inside = LiveModules::EnterModule(module_);
    ASSERT_TRUE(inside);
    // StopPlugin marks the module finalizing while the call above is still inside.
    StopPlugin(module_);
    EXPECT_TRUE(module_->finalizing());
    host_.rest().Clear();
    // A finalizing module refuses starts with "Finalizing" and never reaches the host.
    EXPECT_EQ(module_->StartServiceProxyRequest(kService, "device", BindingProperty(), [](const Reply&) {}),
              "Finalizing");
    EXPECT_TRUE(host_.RestCalls().empty());
  }
  module_ = nullptr;  // destroyed as the call left
}

}  // namespace
}  // namespace Vexa

namespace Vexa::RuntimeTest {
namespace {

using Host::AnswerTiming;
using Host::FlatValue;
using Host::FunctionAnswer;
using Host::FunctionRequest;
using Host::ServiceProxyAnswer;
using Host::ServiceProxyCall;
using Host::ServiceProxyPlan;

// Builds a POST to the test module's proxy function with a JSON body of id and note; ProxyCall(7,
// "seven") gives {"id":7,"note":"seven"}, which reaches the host unchanged as the proxy payload.
FunctionRequest ProxyCall(int id, const std::string& note, const char* path = "/test/v1/proxy") {
  return FunctionRequest::Post(path).Body("application/json",
                                          R"({"id":)" + std::to_string(id) + R"(,"note":")" + note + R"("})");
}

// The host's answer for such a call: the payload echoes the id and the note with "!" appended,
// status "200" and an empty error; EchoOf(7, "seven") gives {"id":7,"echo":"seven!"}.
ServiceProxyAnswer EchoOf(int id, const std::string& note) {
  return {R"({"id":)" + std::to_string(id) + R"(,"echo":")" + note + R"(!"})", "200", ""};
}

// The value the function's caller should get once EchoOf's payload is read back: AnswerValue(7,
// "seven") is a map with echo "seven!" and signed id 7.
FlatValue AnswerValue(int id, const std::string& note) {
  return FlatValue::Map({{"echo", FlatValue::Text(note + "!")}, {"id", FlatValue::Signed(id)}});
}

class HostedServiceProxy : public RuntimeTest {
 protected:
  // Every hosted test starts with the test module running.
  void SetUp() override {
    RuntimeTest::SetUp();
    StartModule();
  }

  // The only held request, once the module has made it.
  ServiceProxyCall HeldCall() {
    // Waits up to ten seconds for one held call; if none appears, an empty call is returned so the
    // test fails on its expectations rather than on front() of an empty list.
    EXPECT_TRUE(host_.serviceProxy().WaitForHeld(1, std::chrono::seconds(10)));
    const std::vector<ServiceProxyCall> held = host_.serviceProxy().Held();
    EXPECT_EQ(held.size(), 1u);
    return held.empty() ? ServiceProxyCall{} : held.front();
  }
};

TEST_F(HostedServiceProxy, RequestAsTheHostSeesItAndTheAnswerAsTheCallerGetsIt) {
  // Called asynchronously so this thread can answer while the module's handler waits.
  std::future<FunctionAnswer> pending = host_.CallFunctionAsync(TestModule::kProxy, ProxyCall(7, "seven"));
  const ServiceProxyCall call = HeldCall();
  EXPECT_EQ(call.serviceName, kProxyService);
  EXPECT_EQ(call.methodName, kProxyMethod);
  EXPECT_EQ(call.moduleHandle, Host::PluginHost::kDefaultModuleHandle);
  EXPECT_EQ(call.payload, R"({"id":7,"note":"seven"})");
  // The handler waits, and says for what.
  ASSERT_TRUE(WaitUntil([&] { return host_.OpenWaits().size() == 1; }));
  // rfind at position 0 equal to 0 checks that the wait's label begins with "Wait: future<".
  EXPECT_EQ(host_.OpenWaits()[0].rfind("Wait: future<", 0), 0u) << host_.OpenWaits()[0];

  // AnswerServiceProxy reports whether the uuid matched a waiting request.
  ASSERT_TRUE(host_.AnswerServiceProxy(call.uuid, EchoOf(7, "seven")));
  const FunctionAnswer answer = pending.get();
  ASSERT_FALSE(answer.failed) << answer.error;
  EXPECT_EQ(answer.value, AnswerValue(7, "seven")) << answer.value.Describe();
  // The answer closed the wait, and every end of a wait matched a begin.
  EXPECT_TRUE(host_.OpenWaits().empty());
  EXPECT_EQ(host_.UnmatchedEndWaits(), 0u);

  // Log lines name a request by service and method joined with a dot.
  const std::string name = std::string(kProxyService) + "." + kProxyMethod;
  for (const std::string& line : {"runtime-test: Preparing service proxy request: " + name,
                                  "runtime-test: Started service proxy request: " + name + " (" + call.uuid + ")",
                                  "runtime-test: Fulfilled service proxy request: " + call.uuid}) {
    SCOPED_TRACE(line);
    const std::vector<Host::LogLine> found = LinesWith(line);
    ASSERT_EQ(found.size(), 1u);
    // Each of the three lines appears exactly once, all at level 3.
    EXPECT_EQ(found[0].level, 3);  // ALWAYS
  }
}

TEST_F(HostedServiceProxy, AnswersArriveByEveryRoad) {
  // Each timing is tried once; Held is left out since no test thread answers here.
  const AnswerTiming timings[] = {AnswerTiming::kFromHostThread, AnswerTiming::kBeforeUuid, AnswerTiming::kOnYield};
  int id = 0;
  for (AnswerTiming timing : timings) {
    SCOPED_TRACE(static_cast<int>(timing));
    // A new id per round keeps an earlier round's answer from matching the expected value.
    ++id;
    // Records are cleared so the log count below covers only this round.
    host_.ClearRecords();
    // The responder captures timing and id by value and has the host play the answer itself with
    // that timing.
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
         // An empty payload with status "500" and an error text, answered from a host thread.
         host.serviceProxy().SetResponder([](const ServiceProxyCall&) {
           return ServiceProxyPlan::FromHostThread({"", "500", "service unavailable"});
         });
       },
       "service unavailable"},
      {"an answer that is not the answer type",
       [](Host::PluginHost& host) {
         host.serviceProxy().SetResponder([](const ServiceProxyCall&) {
           // The id is text here, so the payload cannot be read as the answer type.
           return ServiceProxyPlan::FromHostThread({R"({"id":"x"})", "200", ""});
         });
       },
       "Failed to deserialize response payload \"{\"id\":\"x\"}\" to a …"},
      {"the host refused the request",
       [](Host::PluginHost& host) {
         // The uuid route itself is refused with 503, so no request starts.
         host.SetRestAnswer(Host::kServiceProxyRoute, Host::RestAnswer::Failure("no proxy", 503));
       },
       "Error response for POST /qel-login/v1/service-proxy-uuid-requests: no proxy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Arrangements are not undone between cases, so each case also carries the setup of the ones
    // before it; the route refusal comes last.
    c.arrange(host_);
    const FunctionAnswer answer = host_.CallFunction(TestModule::kProxy, ProxyCall(1, "n"));
    EXPECT_TRUE(answer.failed);
    // Every failure reaches the function's caller as status 502.
    EXPECT_EQ(answer.status, 502);
    // A case ending in "…" is compared as a prefix, since the message's tail is a type name.
    if (c.error.ends_with("…"))
      EXPECT_EQ(answer.error.rfind(c.error.substr(0, c.error.size() - std::string("…").size()), 0), 0u) << answer.error;
    else
      EXPECT_EQ(answer.error, c.error);
  }
}

TEST_F(HostedServiceProxy, FailedStartReachesTheCompletionFromAZeroDelayTimer) {
  host_.SetRestAnswer(Host::kServiceProxyRoute, Host::RestAnswer::Failure("no proxy", 503));
  // The proxy-later function answers its caller without failing, even though the proxy start is
  // refused.
  const FunctionAnswer answer = host_.CallFunction(TestModule::kProxyLater, ProxyCall(1, "n", "/test/v1/proxy-later"));
  ASSERT_FALSE(answer.failed) << answer.error;
  // The failure reaches the module's callback later, from the timer, so the test polls for it.
  ASSERT_TRUE(WaitUntil([&] { return module_->ProxyCallbacks().size() == 1; }));
  EXPECT_EQ(module_->ProxyCallbacks()[0],
            "Error response for POST /qel-login/v1/service-proxy-uuid-requests: no proxy");
  const std::vector<Host::ScheduledCallback> timers = host_.ScheduledCallbacks();
  ASSERT_EQ(timers.size(), 1u);
  // The timer is named after the service and method, here "test.service.echo", and is due with
  // zero delay.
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
  // The async event is logged once at level 2, and neither event fulfils any request.
  EXPECT_EQ(async[0].level, 2);  // ERROR
  EXPECT_TRUE(LinesWith("Fulfilled").empty());
  // An answer for a uuid nobody asked for waits harmlessly too.
  EXPECT_TRUE(host_.DeliverEvent(Host::kServiceProxyUuidEvent,
                                 Host::ServiceProxyEventPayload({"no-such-uuid", "svc", "m", 0, ""}, {"{}", "", ""})));
}

TEST_F(HostedServiceProxy, StopCompletesWaitingRequestsWithFinalizing) {
  // The request is made and held, and the host never answers it.
  std::future<FunctionAnswer> pending = host_.CallFunctionAsync(TestModule::kProxy, ProxyCall(3, "n"));
  const ServiceProxyCall call = HeldCall();
  // Stop completes the waiting handler with "Finalizing", and its answer is marked released.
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
    // Stop is called from inside the yield; the flag is set only once Stop returns.
    host_.Stop();
    stopped = true;
  });
  const FunctionAnswer answer = pending.get();
  EXPECT_TRUE(stopped);
  EXPECT_TRUE(answer.failed);
  EXPECT_EQ(answer.error, "Finalizing");
  // No subscription survives the stop, and no exception escaped to the host.
  EXPECT_TRUE(host_.ActiveSubscriptions().empty());
  EXPECT_TRUE(host_.EscapedExceptions().empty());
}

TEST_F(HostedServiceProxy, AfterStopNewRequestsFailAtOnceWithoutTheHost) {
  // The entry of a stopped module, called as a late host would call it.
  const Host::FunctionEntryView entry = *host_.bindingTable().Find(TestModule::kProxy);
  host_.Stop();
  host_.ClearRecords();
  // The entry is called directly, without the host's own dispatch.
  const FunctionAnswer answer = Host::CallDispatchEntry(entry.dispatch, entry.context, ProxyCall(5, "n"));
  EXPECT_TRUE(answer.failed);
  // The call fails as released, and no rest call reaches the host.
  EXPECT_TRUE(answer.released);
  EXPECT_TRUE(host_.RestCalls().empty());
}

}  // namespace
}  // namespace Vexa::RuntimeTest
