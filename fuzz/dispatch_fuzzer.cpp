// Fuzzes request dispatch: request records (method, path with query, headers,
// content type, body and direct arguments) are built from the input and sent
// through the dispatch entry to a small registry of functions; every response
// is released. An answer must be consistent: a failure carries a text, a
// success none.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "vexa/binding/conversion/converters.h"
#include "vexa/binding/conversion/host_value_conversion.h"
#include "vexa/rest/dispatch.h"
#include "vexa/rest/route_registration.h"

namespace {

using namespace Vexa;

// The record type registered as "FuzzItem" with its two fields; routes take it as a body argument
// and return it.
struct Item {
  std::string name;
  std::int32_t count = 0;
};

// Each dispatch context keeps the address of `registry`, so the Api object must not move; it lives
// only as the static in TheApi.
struct Api {
  TypeRegistry registry;
  std::vector<RestDispatchContext> contexts;

  Api() {
    registry.Reset();
    registry.BeginType<Item>("FuzzItem").AddField("name", &Item::name).AddField("count", &Item::count);
    // The first route returns count 1 when flag is set, otherwise the list size. For example, flag
    // false and list {"a","b"} give name id+path and count 2. The list argument is read from the
    // query.
    Add(RegisterRoute(
            registry, HttpMethod::Get, "/items/{id}/files/{+path}",
            [](std::string id, std::string path, bool flag, std::vector<std::string> list) {
              return RemotingTypedResult<Item>(Item{id + path, flag ? 1 : static_cast<std::int32_t>(list.size())});
            })
            .Argument("id")
            .Argument("path")
            .Argument("flag")
            .Argument("list", {}, ArgumentLocation::Query));
    // A POST route whose item comes from the body and whose token comes from a header.
    Add(RegisterRoute(registry, HttpMethod::Post, "/body/{+rest}",
                      [](std::string rest, Item item, std::string token) {
                        return RemotingTypedResult<Item>(Item{rest + item.name + token, item.count});
                      })
            .Argument("rest")
            .BodyArgument("item")
            .Argument("token", {}, ArgumentLocation::Header, true));
    // When a equals b, the answer becomes a failure with status 400 and a as its text, so input
    // can reach the failure path that the check after dispatch inspects.
    Add(RegisterRoute(registry, HttpMethod::None, "/any/{a}.{#b}",
                      [](std::string a, BindingProperty any, std::string b) {
                        auto answer = RemotingTypedResult<BindingProperty>(std::move(any));
                        if (a == b) answer = RemotingTypedResult<BindingProperty>::Fail({}, a, 400);
                        return answer;
                      })
            .Argument("a")
            .Argument("any")
            .Argument("b"));
    // A route with a literal path and no arguments.
    Add(RegisterRoute(registry, HttpMethod::Get, "/literal", [] { return RemotingTypedResult<int>(1); }));
  }

  // The position in `contexts` is the route index that each input picks.
  void Add(const RouteBuilder& route) { contexts.push_back({&registry, route.Binding()}); }
};

// A function-local static, so registration runs once on the first input and is reused by every
// later one.
Api& TheApi() {
  static Api api;
  return api;
}

// Content types varied in letter case and parameters; one is picked for each input.
const char* const kContentTypes[] = {"application/json", "APPLICATION/X-MSGPACK", "application/x-yaml",
                                     "application/vnd.api+json; charset=utf-8", "text/plain"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Api& api = TheApi();
  FuzzedDataProvider input(data, size);

  // The range is 0 to size-1; contexts always holds the four routes added in the constructor, so
  // it is never empty.
  RestDispatchContext& context = api.contexts[input.ConsumeIntegralInRange<std::size_t>(0, api.contexts.size() - 1)];
  RestRequestRecord request{};
  // The method is consumed as a raw integer from -1 to 9, not chosen from HttpMethod values.
  request.method = input.ConsumeIntegralInRange<std::int32_t>(-1, 9);
  const std::string methodText = input.ConsumeRandomLengthString(16);
  // The method text and the url are each either input text or null. The backing strings live until
  // the function returns, which covers the whole dispatch call.
  request.methodText = input.ConsumeBool() ? methodText.c_str() : nullptr;
  const std::string path = input.ConsumeRandomLengthString(256);
  request.url = input.ConsumeBool() ? path.c_str() : nullptr;
  request.dispatchContext = &context;

  std::vector<std::string> headerTexts;
  const std::size_t headerCount = input.ConsumeIntegralInRange<std::size_t>(0, 4);
  // Two texts per header, name then value. With headerCount 2 there are 4 texts, and header 1 uses
  // texts 2 and 3. All texts are stored before any c_str pointer is taken, so no later push can
  // move them.
  for (std::size_t i = 0; i < 2 * headerCount; ++i) headerTexts.push_back(input.ConsumeRandomLengthString(32));
  std::vector<RestHeader> headers;
  for (std::size_t i = 0; i < headerCount; ++i)
    headers.push_back({headerTexts[2 * i].c_str(), headerTexts[2 * i + 1].c_str()});
  request.headers = headers.data();
  request.headerCount = static_cast<std::uint32_t>(headers.size());

  std::vector<std::string> argumentNames;
  std::vector<BindingProperty> argumentValues;
  const std::size_t argumentCount = input.ConsumeIntegralInRange<std::size_t>(0, 3);
  for (std::size_t i = 0; i < argumentCount; ++i) {
    argumentNames.push_back(input.ConsumeRandomLengthString(12));
    BindingProperty value;
    // Each argument value is a signed integer, a string, an object with one bool field, or left
    // empty (the default case).
    switch (input.ConsumeIntegralInRange<int>(0, 3)) {
      case 0:
        value.SetSigned(input.ConsumeIntegral<std::int64_t>());
        break;
      case 1:
        value.SetString(input.ConsumeRandomLengthString(32));
        break;
      case 2:
        value.GetField(input.ConsumeRandomLengthString(8)).SetBool(input.ConsumeBool());
        break;
      default:
        break;
    }
    argumentValues.push_back(std::move(value));
  }
  std::vector<RestArgument> arguments(argumentCount);
  for (std::size_t i = 0; i < argumentCount; ++i) {
    // Even-indexed arguments carry an input name and odd-indexed ones a null name; with three
    // arguments, 0 and 2 are named and 1 is not.
    arguments[i].name = (i % 2 == 0) ? argumentNames[i].c_str() : nullptr;
    HostValue flat = ToHostValue(argumentValues[i]);
    // The HostValue made by ToHostValue is copied bytewise into the argument's value field. The
    // argument holds it until the loop after dispatch destroys it.
    std::memcpy(reinterpret_cast<unsigned char*>(&arguments[i]) + offsetof(RestArgument, value), &flat, sizeof flat);
  }
  request.arguments = arguments.data();
  request.argumentCount = static_cast<std::uint32_t>(arguments.size());

  // The content type is picked before the body, because the body consumes every remaining byte.
  const char* contentType = input.PickValueInArray(kContentTypes);
  const std::string body = input.ConsumeRemainingBytesAsString();
  request.contentType = contentType;
  // An empty body is sent as a null pointer with length 0.
  request.body = body.empty() ? nullptr : body.data();
  request.bodyLength = static_cast<std::uint32_t>(body.size());

  RestResponseRecord response{};
  RestDispatchEntry(&response, &request);
  if ((response.failed != 0) != (response.error != nullptr)) {
    std::fprintf(stderr, "failure flag and text disagree\n");
    std::abort();
  }
  // Release is called only when the response set it.
  if (response.release != nullptr) response.release(&response);

  // Each HostValue is copied back out of its argument and destroyed, once per argument.
  for (RestArgument& argument : arguments) {
    HostValue flat;
    std::memcpy(&flat, reinterpret_cast<unsigned char*>(&argument) + offsetof(RestArgument, value), sizeof flat);
    DestroyHostValue(flat);
  }
  return 0;
}
