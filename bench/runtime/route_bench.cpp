// One call of each of the plug-in's six functions as the client makes it: the
// shipped library loaded in-process by the stand-in host, the request record
// handed to the function's dispatch entry, the answer read and released.
//
//   Route/<function>/feature_off  Enabled false: the fixed answers (and, for
//                                 is-verified, its two announcements)
//   Route/<function>/feature_on   Enabled true: the service call, answered by
//                                 the host's service proxy on the call's
//                                 first yield
//
// Each row carries the plug-in's own allocations and bytes per call, read as
// the host reads them (GetMemoryStats through the plug-in interface): only the
// library's allocation hooks count, so the host's work is not in them.
// scripts/bench-ratios prints them as a table.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "vexa/host/function_calls.h"
#include "vexa/host/service_proxy.h"
#include "vexa/host/testing.h"

namespace Vexa::Bench {
namespace {

const std::string kLibrary = VEXA_PLUGIN_LIBRARY;
const std::string kConfiguration = "/qel-platform-config/v1/namespaces/AccountVerification";
const std::string kRoot = "/qel-account-verification/v1/";

struct Function {
  const char* label;  // the row's name
  const char* name;   // in the binding table
  bool post;
  const char* body;  // JSON, or null
};

constexpr Function kFunctions[] = {
    {"is-verified", "GetQelAccountVerificationV1IsVerified", false, nullptr},
    {"send-token", "PostQelAccountVerificationV1SendToken", true,
     R"({"mediator":"sms","locale":"xx_XX","device":"phone"})"},
    {"verify", "PostQelAccountVerificationV1Verify", true, R"({"mediator":"sms","token":"123456"})"},
    {"invalidate", "PostQelAccountVerificationV1Invalidate", true, nullptr},
    {"authenticate", "PostQelAccountVerificationV1Authenticate", true,
     R"({"username":"someone","password":"hunter2"})"},
    {"device", "GetQelAccountVerificationV1Device", false, nullptr},
};

Host::FunctionRequest RequestFor(const Function& function) {
  const std::string path = kRoot + (function.label);
  Host::FunctionRequest request = function.post ? Host::FunctionRequest::Post(path) : Host::FunctionRequest::Get(path);
  if (function.body != nullptr) request.Body("application/json", function.body);
  return request;
}

// The plug-in started as a client starts it, with nothing recorded that a
// long run would pile up.
std::unique_ptr<Host::PluginHost> StartedHost(bool featureOn, std::string& error) {
  Host::HostOptions options = Host::ManualHost();
  options.recordYields = false;
  options.recordLogLines = false;
  options.recordSentEvents = false;
  auto host = std::make_unique<Host::PluginHost>(options);
  if (!host->Load(kLibrary, &error) || !host->Handshake({18, 0, 0})) return nullptr;
  using Host::FlatValue;
  host->SetResource(kConfiguration, FlatValue::Map({{"Enabled", FlatValue::Bool(featureOn)},
                                                    {"PasswordEnabled", FlatValue::Bool(true)}}));
  host->SetResource("/qel-login/v1/session", FlatValue::Map({{"state", FlatValue::Text("SUCCEEDED")},
                                                             {"summonerId", FlatValue::Unsigned(7)},
                                                             {"accountId", FlatValue::Unsigned(9)},
                                                             {"username", FlatValue::Text("ann")}}));
  host->SetResource("/vexaclient/region-locale",
                    FlatValue::Map({{"region", FlatValue::Text("EUW")}, {"locale", FlatValue::Text("de_DE")}}));
  host->serviceProxy().SetResponder([](const Host::ServiceProxyCall&) {
    return Host::ServiceProxyPlan::OnYield(
        {R"({"success":true,"message":"done","status":200,"smsTokenExpireDurationInSec":120})", "200", ""});
  });
  if (!host->Start()) {
    error = "the plug-in did not start";
    return nullptr;
  }
  host->RunYieldTasks();
  host->DrainEvents();
  return host;
}

// Records the host keeps of every call are cleared now and then.
constexpr std::int64_t kClearEvery = 4096;

void Call(benchmark::State& state, const Function& function, bool featureOn) {
  std::string error;
  std::unique_ptr<Host::PluginHost> host = StartedHost(featureOn, error);
  if (host == nullptr) {
    state.SkipWithError(error.c_str());
    return;
  }
  const Host::FunctionRequest request = RequestFor(function);
  // The first calls fill what the plug-in keeps (caches, pools); the figures
  // are those of the calls after them.
  for (int i = 0; i < 8; ++i) host->CallFunction(function.name, request);
  const MemoryStats before = host->ReadMemoryStats();
  std::int64_t done = 0;
  for (auto _ : state) {
    Host::FunctionAnswer answer = host->CallFunction(function.name, request);
    if (answer.valueProblem.size() != 0 || !answer.released) {
      state.SkipWithError(("the answer was not read: " + answer.valueProblem).c_str());
      break;
    }
    benchmark::DoNotOptimize(answer);
    if (++done % kClearEvery == 0) {
      state.PauseTiming();
      host->ClearRecords();
      state.ResumeTiming();
    }
  }
  const MemoryStats after = host->ReadMemoryStats();
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(after.allocations - before.allocations),
                                                benchmark::Counter::kAvgIterations);
  state.counters["bytes"] = benchmark::Counter(static_cast<double>(after.bytesAllocated - before.bytesAllocated),
                                               benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(state.iterations());
  host->Stop();
}

const int kRegistered = [] {
  for (const Function& function : kFunctions) {
    for (const bool featureOn : {false, true}) {
      const std::string name = std::string("Route/") + function.label + (featureOn ? "/feature_on" : "/feature_off");
      benchmark::RegisterBenchmark(
          name.c_str(), [&function, featureOn](benchmark::State& state) { Call(state, function, featureOn); });
    }
  }
  return 0;
}();

}  // namespace
}  // namespace Vexa::Bench

BENCHMARK_MAIN();
