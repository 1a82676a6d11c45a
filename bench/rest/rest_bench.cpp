// Dispatch cost against the same work done without the REST layer.
//
//   Dispatch/literal_json_body  POST of a ~200-byte JSON body into a six-field
//                               structure, answered with that structure
//   Dispatch/template_query     GET /items/{id}/files/{+path} with three query values
//   Dispatch/baseline           the body's work alone: decode, convert both
//                               ways, flatten for the host
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "vexa/binding/conversion/conversion.h"
#include "vexa/binding/conversion/host_value_conversion.h"
#include "vexa/codecs/json.h"
#include "vexa/rest/dispatch.h"
#include "vexa/rest/route_registration.h"

namespace Vexa {
namespace {

// The echo route's body and answer type; its six fields match the six keys of kBody one for one,
// so conversion fills every field.
struct Payload {
  std::string name;
  std::int32_t id = 0;
  std::int32_t count = 0;
  bool enabled = false;
  std::string note;
  double ratio = 0;
};

// Three adjacent raw literals are joined into one array, so sizeof kBody - 1 is the JSON's length
// without the closing NUL. Both the request's bodyLength and the baseline use that length.
const char kBody[] =
    R"({"name":"account-verification-benchmark","id":123456,"count":42,"enabled":true,)"
    R"("note":"a note of some length so that the body is about two hundred bytes long, as requests are",)"
    R"("ratio":0.125})";

// One registry holds the payload type and both routes. Each dispatch context pairs that registry
// with one route's binding, and a request picks its route by pointing at a context.
struct BenchApi {
  TypeRegistry registry;
  RestDispatchContext echo;
  RestDispatchContext files;

  BenchApi() {
    // Types are registered before routes because the echo route's argument and answer are both
    // Payload.
    registry.Reset();
    registry.BeginType<Payload>("BenchPayload")
        .AddField("name", &Payload::name)
        .AddField("id", &Payload::id)
        .AddField("count", &Payload::count)
        .AddField("enabled", &Payload::enabled)
        .AddField("note", &Payload::note)
        .AddField("ratio", &Payload::ratio);
    auto echoRoute = RegisterRoute(registry, HttpMethod::Post, "/bench/echo",
                                   [](Payload payload) { return RemotingTypedResult<Payload>(std::move(payload)); });
    echoRoute.BodyArgument("payload");
    auto filesRoute = RegisterRoute(registry, HttpMethod::Get, "/items/{id}/files/{+path}",
                                    [](std::string id, std::string path, std::string a, std::string b, std::string c) {
                                      return RemotingTypedResult<std::string>(id + path + a + b + c);
                                    });
    // The names bind the five lambda parameters in order: id and path come from the template,
    // where {+path} keeps the slashes of the rest of the path, and a, b and c come from the query.
    filesRoute.Argument("id").Argument("path").Argument("a").Argument("b").Argument("c");
    echo = {&registry, echoRoute.Binding()};
    files = {&registry, filesRoute.Binding()};
  }
};

// Built on first use, so registration runs once per process and never inside a timed loop.
BenchApi& Api() {
  static BenchApi api;
  return api;
}

// A failed dispatch stops the run with the response's own error text; release is called on both
// the failure and the success path.
void Run(benchmark::State& state, RestRequestRecord& request) {
  for (auto _ : state) {
    RestResponseRecord response{};
    RestDispatchEntry(&response, &request);
    if (response.failed != 0) {
      state.SkipWithError(response.error);
      response.release(&response);
      break;
    }
    benchmark::DoNotOptimize(response);
    response.release(&response);
  }
}

void LiteralJsonBody(benchmark::State& state) {
  RestRequestRecord request{};
  request.method = MethodCode(HttpMethod::Post);
  request.url = "/bench/echo";
  request.dispatchContext = &Api().echo;
  request.contentType = "application/json";
  request.body = kBody;
  request.bodyLength = sizeof kBody - 1;
  Run(state, request);
}

void TemplateQuery(benchmark::State& state) {
  RestRequestRecord request{};
  request.method = MethodCode(HttpMethod::Get);
  // Matches with id 12345 and path docs/reports/2024, and the query gives first, second and third,
  // so the handler returns "12345docs/reports/2024firstsecondthird".
  request.url = "/items/12345/files/docs/reports/2024?a=first&b=second&c=third";
  request.dispatchContext = &Api().files;
  Run(state, request);
}

// The echo body's work without dispatch: parse, convert into Payload, convert back to a value, and
// flatten into a HostValue that is destroyed each iteration. Comparing with literal_json_body
// gives the REST layer's share.
void Baseline(benchmark::State& state) {
  const TypeRegistry& registry = Api().registry;
  for (auto _ : state) {
    BindingResult parsed = FromJson(std::string(kBody, sizeof kBody - 1));
    Payload payload;
    BindingResult in = FromValue(payload, parsed.Value(), "payload", registry);
    BindingResult out = ToValue(payload, registry);
    HostValue flat = ToHostValue(out.Value(), &registry);
    benchmark::DoNotOptimize(flat);
    DestroyHostValue(flat);
    // Unlike Run, a failed conversion marks the run but does not end the loop.
    if (in.Failed()) state.SkipWithError("conversion failed");
  }
}

BENCHMARK(LiteralJsonBody)->Name("Dispatch/literal_json_body");
BENCHMARK(TemplateQuery)->Name("Dispatch/template_query");
BENCHMARK(Baseline)->Name("Dispatch/baseline");

}  // namespace
}  // namespace Vexa

BENCHMARK_MAIN();
