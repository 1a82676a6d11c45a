// One service-proxy round trip through the stand-in host, in-process, beside
// the work no round trip can do without.
//
//   ServiceProxy/round_trip  start the request (payload to JSON, the uuid
//                            request to the host), the answer event delivered
//                            while the caller yields, Fulfil, and the await
//                            with the answer converted to its type
//   ServiceProxy/baseline    the payload to JSON and the answer's JSON back to
//                            its type, nothing else
//
// Their ratio is what the runtime and the host add to a call; scripts/bench-ratios
// prints it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vexa/binding/conversion/conversion.h"
#include "vexa/binding/types/type_registry.h"
#include "vexa/codecs/json.h"
#include "vexa/host/plugin_host.h"
#include "vexa/plugin/awaiting.h"
#include "vexa/plugin/plugin_entry.h"
#include "vexa/plugin/service_proxy.h"

namespace Vexa::Bench {
namespace {

// Shaped like the account-verification calls: a request of a few texts and
// numbers, an answer with a status and a list.
struct Request {
  std::string account;
  std::string locale;
  std::string device;
  std::int64_t sequence = 0;
  std::vector<std::string> tags;
};

struct Answer {
  bool success = false;
  std::string message;
  std::int32_t status = 0;
  std::int64_t expires = 0;
  std::vector<std::string> tags;
};

const char* const kAnswerJson =
    R"({"success":true,"message":"The token was sent to the phone number on file.","status":200,)"
    R"("expires":300,"tags":["sms","primary","verified-device","eu-west","retry-0"]})";

void RegisterTypes(TypeRegistry& registry) {
  registry.BeginType<Request>("BenchRequest")
      .AddField("account", &Request::account)
      .AddField("locale", &Request::locale)
      .AddField("device", &Request::device)
      .AddField("sequence", &Request::sequence)
      .AddField("tags", &Request::tags);
  registry.BeginType<Answer>("BenchAnswer")
      .AddField("success", &Answer::success)
      .AddField("message", &Answer::message)
      .AddField("status", &Answer::status)
      .AddField("expires", &Answer::expires)
      .AddField("tags", &Answer::tags);
}

class BenchModule : public AppModule {
 public:
  void RegisterApi() override { RegisterTypes(typeRegistry()); }
};

void VEXA_CDECL BenchEntry(PluginHandshake* record) { RunHandshake(*CreateModule<BenchModule>(), *record, "bench"); }

Request SampleRequest() {
  return {"8c1f2a7e-5d4b-4c3a-9e8f-0a1b2c3d4e5f", "en_GB", "phone", 41, {"sms", "primary", "eu-west"}};
}

// Records are cleared now and then so that a long run does not grow them.
constexpr std::int64_t kClearEvery = 4096;

void RoundTrip(benchmark::State& state) {
  Host::HostOptions options;
  options.eventThreads = 1;
  options.recordYields = false;
  options.recordLogLines = false;
  options.yieldPause = std::chrono::microseconds(0);
  Host::PluginHost host(options);
  host.Attach(&BenchEntry);
  if (!host.Handshake({18, 0, 0}) || !host.Start()) {
    state.SkipWithError("the bench module did not start");
    return;
  }
  // The answer is delivered on the waiting thread at its first yield: the
  // whole road of an answer event, without a thread switch in the figure.
  host.serviceProxy().SetResponder([](const Host::ServiceProxyCall&) {
    return Host::ServiceProxyPlan::OnYield({kAnswerJson, "200", ""});
  });
  auto& module = *static_cast<BenchModule*>(host.handshake().plugin);
  const Request request = SampleRequest();
  std::int64_t done = 0;
  for (auto _ : state) {
    MaybeType<Failure, Answer> answer =
        module.Await(module.ServiceProxyRequest<Answer>("bench.service", "call", request));
    if (answer.HasFailure()) {
      state.SkipWithError(std::string(answer.GetFailure().Message()).c_str());
      break;
    }
    benchmark::DoNotOptimize(answer);
    if (++done % kClearEvery == 0) {
      state.PauseTiming();
      host.ClearRecords();
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
  host.Stop();
}

void Baseline(benchmark::State& state) {
  TypeRegistry registry;
  registry.Reset();
  RegisterTypes(registry);
  const Request request = SampleRequest();
  const std::string answerJson = kAnswerJson;
  for (auto _ : state) {
    BindingResult payload = ToValue(request, registry);
    std::string json = ToJson(payload.Value(), &registry);
    benchmark::DoNotOptimize(json);
    BindingResult parsed = FromJson(answerJson);
    Answer answer;
    BindingResult converted = FromValue(answer, parsed.Value(), "<value>", registry);
    if (payload.Failed() || parsed.Failed() || converted.Failed()) {
      state.SkipWithError("conversion failed");
      break;
    }
    benchmark::DoNotOptimize(answer);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(RoundTrip)->Name("ServiceProxy/round_trip");
BENCHMARK(Baseline)->Name("ServiceProxy/baseline");

}  // namespace
}  // namespace Vexa::Bench

BENCHMARK_MAIN();
