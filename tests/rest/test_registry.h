// A small registry of REST functions that covers the binding rules, and a way
// to call them as the host does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vexa/abi/rest_records.h"
#include "vexa/binding/types/type_registry.h"
#include "vexa/binding/value/property.h"
#include "vexa/rest/dispatch.h"

namespace Vexa::RestTesting {

struct Item {
  std::string name;
  std::int32_t count = 0;
};

enum class Color : std::int32_t { Red = 0, Green = 1 };

// Stream objects handed out by GET /stream; counts closes.
struct TestStream {
  int closes = 0;
};
extern TestStream gStream;

// One request as the host would send it.
struct Request {
  std::int32_t method = MethodCode(HttpMethod::Get);
  std::optional<std::string> path;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> contentType;
  std::optional<std::string> body;  // sent with its length and a NUL after it
  // (name or none for positional, value)
  std::vector<std::pair<std::optional<std::string>, BindingProperty>> arguments;
};

// What came back, read out of the response record (released afterwards).
struct Answer {
  bool failed = false;
  std::string error;
  std::int32_t status = 0;
  std::string value;  // the answer as compact JSON ("" when empty)
  std::uint8_t flags = 0;
  std::int32_t code = 0;
  std::string statusText;
  std::vector<std::pair<std::string, std::string>> headers;
  bool stream = false;
};

class TestApi {
 public:
  TestApi();

  TypeRegistry registry;

  // The binding of the function with that name (which must exist).
  RestBinding& Binding(const std::string& functionName);
  // Dispatches `request` to `functionName` through RestDispatchEntry.
  Answer Call(const std::string& functionName, const Request& request);
};

}  // namespace Vexa::RestTesting
