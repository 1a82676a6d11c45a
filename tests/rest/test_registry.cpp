/*
 * Builds a registry of test REST functions, each exercising a binding rule, and calls them through
 * RestDispatchEntry as a host would. The constructor registers two types and then the routes. Call
 * flattens a Request into the ABI records: headers and names are borrowed C strings, and argument
 * values are HostValues copied into place. After dispatch it destroys those argument values,
 * copies the response record into an Answer, and only then lets the response release itself.
 * Records point into the Request's strings, so the Request must outlive the call.
 */
#include "tests/rest/test_registry.h"

#include <cstring>

#include "vexa/binding/conversion/conversion.h"
#include "vexa/binding/conversion/host_value_conversion.h"
#include "vexa/codecs/json.h"
#include "vexa/rest/remoting_result.h"
#include "vexa/rest/route_registration.h"

namespace Vexa::RestTesting {

// A shared stream object whose closes counter shows that Call closed the "/stream" answer.
TestStream gStream;

namespace {

// Reports an empty stream at once: zero bytes read and nothing more to come.
std::uint8_t VEXA_CDECL ReadNothing(void*, void*, std::uint32_t* count, std::uint8_t* more) {
  *count = 0;
  *more = 0;
  return 1;
}

void VEXA_CDECL CloseStream(void* stream) { ++static_cast<TestStream*>(stream)->closes; }

template <class T>
RemotingTypedResult<T> Ok(T value) {
  return RemotingTypedResult<T>(std::move(value));
}

}  // namespace

TestApi::TestApi() {
  registry.Reset();
  // The types are registered before any route that takes or returns them.
  registry.BeginType<Item>("TestItem").AddField("name", &Item::name).AddField("count", &Item::count);
  registry.BeginType<Color>("TestColor").AddEnumValue("RED", 0).AddEnumValue("GREEN", 1);

  RegisterRoute(registry, HttpMethod::Get, "/items", [] { return Ok(std::string("all")); });

  // The tail parameter takes slashes, while "flag" is not in the template and so has to come from
  // outside the path.
  RegisterRoute(registry, HttpMethod::Get, "/items/{id}/files/{+path}",
                [](std::string id, std::string path, bool flag) {
                  return Ok(Item{id + "|" + path, flag ? 1 : 0});
                })
      .Argument("id")
      .Argument("path")
      .Argument("flag");

  // A query reaches only templated routes (the path is matched with it), so
  // the functions that read one end in a parameter that takes it along.
  RegisterRoute(registry, HttpMethod::Get, "/search/{mode}",
                [](std::string, std::vector<std::string> list, Item obj, std::string text) {
                  std::string joined;
                  for (const auto& entry : list) joined += entry + ",";
                  return Ok(Item{joined + obj.name + "/" + text, obj.count});
                })
      .Argument("mode")
      .Argument("list", {}, ArgumentLocation::Query)
      .Argument("obj", {}, ArgumentLocation::Query)
      .Argument("text", {}, ArgumentLocation::Any, true);

  // token is read only from a header, while User-Agent has no fixed location.
  RegisterRoute(registry, HttpMethod::Get, "/headers",
                [](std::string token, std::string agent) { return Ok(token + "/" + agent); })
      .Argument("token", {}, ArgumentLocation::Header)
      .Argument("User-Agent");

  RegisterRoute(registry, HttpMethod::Post, "/direct",
                [](std::string a, std::int32_t b) { return Ok(a + ":" + std::to_string(b)); })
      .Argument("a")
      .Argument("b");

  RegisterRoute(registry, HttpMethod::Get, "/users/{id}",
                [](std::string id, std::string extra) { return Ok(id + "+" + extra); })
      .Argument("id", {}, ArgumentLocation::Path)
      .Argument("extra");

  RegisterRoute(registry, HttpMethod::Post, "/body", [](Item item) { return Ok(item); }).BodyArgument("item");

  // A failed result that still carries a value, message, status, flags, code, status text, and
  // headers not in name order.
  RegisterRoute(registry, HttpMethod::Post, "/fail", [] {
    auto failed = RemotingTypedResult<Item>::Fail(Item{"hidden", 1}, "boom", 418);
    failed.result.flags = 7;
    failed.result.code = 2;
    failed.result.status.text = "I'm a teapot";
    failed.result.status.headers = {{"x-b", "2"}, {"x-a", "1"}};
    return failed;
  });

  RegisterRoute(registry, HttpMethod::Get, "/stream", [] {
    RemotingTypedResult<std::string> answer(std::string("streamed"));
    answer.result.code = 9;  // goes out as 0
    answer.result.stream = RestStream(&gStream, &ReadNothing, &CloseStream, 123);
    return answer;
  });

  RegisterRoute(registry, HttpMethod::Get, "/color", [] { return Ok(Color::Green); });

  // Any method; a named value of every kind of argument text.
  RegisterRoute(registry, HttpMethod::None, "/any/{tag}",
                [](std::string, BindingProperty any) { return Ok(std::move(any)); })
      .Argument("tag")
      .Argument("any");
}

RestBinding& TestApi::Binding(const std::string& functionName) {
  FunctionDescriptor* function = registry.FindFunction(functionName);
  // The function and its binding are dereferenced unchecked, so the name must be registered.
  return *FindRestBinding(registry, *function);
}

Answer TestApi::Call(const std::string& functionName, const Request& request) {
  RestDispatchContext context{&registry, &Binding(functionName)};

  std::vector<RestHeader> headers;
  for (const auto& [name, value] : request.headers) headers.push_back({name.c_str(), value.c_str()});
  std::vector<RestArgument> arguments;
  for (const auto& [name, value] : request.arguments) {
    RestArgument argument{};
    // An absent name becomes a null name, which marks a positional argument.
    argument.name = name ? name->c_str() : nullptr;
    HostValue flat = ToHostValue(value);
    // The HostValue's bytes are copied into the record at its value offset, so the argument now
    // holds what ToHostValue made. The loop after dispatch destroys it.
    std::memcpy(reinterpret_cast<unsigned char*>(&argument) + offsetof(RestArgument, value), &flat, sizeof flat);
    arguments.push_back(argument);
  }

  RestRequestRecord record{};
  record.method = request.method;
  record.url = request.path ? request.path->c_str() : nullptr;
  record.arguments = arguments.data();
  record.argumentCount = static_cast<std::uint32_t>(arguments.size());
  record.dispatchContext = &context;
  record.headers = headers.data();
  record.headerCount = static_cast<std::uint32_t>(headers.size());
  record.contentType = request.contentType ? request.contentType->c_str() : nullptr;
  record.body = request.body ? request.body->c_str() : nullptr;
  record.bodyLength = request.body ? static_cast<std::uint32_t>(request.body->size()) : 0;
  record.moduleHandle = 77;

  RestResponseRecord response{};
  RestDispatchEntry(&response, &record);

  // These values were made by Call, so Call destroys them once dispatch is done with them.
  for (RestArgument& argument : arguments) {
    HostValue flat;
    std::memcpy(&flat, reinterpret_cast<unsigned char*>(&argument) + offsetof(RestArgument, value), sizeof flat);
    DestroyHostValue(flat);
  }

  Answer answer;
  answer.failed = response.failed != 0;
  answer.error = response.error != nullptr ? response.error : "";
  answer.status = response.status;
  answer.flags = response.flags;
  answer.code = response.code;
  // A null status text shows as "<null>" so tests can tell it apart from an empty one.
  answer.statusText = response.statusText != nullptr ? response.statusText : "<null>";
  for (std::uint32_t i = 0; i < response.headerCount; ++i)
    answer.headers.emplace_back(response.headers[i].name, response.headers[i].value);
  answer.stream = response.streamRead != nullptr;
  // Closing the stream here is what raises gStream.closes for the "/stream" answer.
  if (answer.stream) response.streamClose(response.streamContext);
  HostValue flat;
  std::memcpy(&flat, reinterpret_cast<unsigned char*>(&response) + offsetof(RestResponseRecord, value), sizeof flat);
  BindingResult value = FromHostValue(flat, "<result>");
  answer.value = ToJson(value.Value());
  // Release comes last, after the error, headers, status text and value have all been copied out
  // of the response.
  if (response.release != nullptr) response.release(&response);
  return answer;
}

}  // namespace Vexa::RestTesting
