/*
 * Tests REST dispatch end to end through TestApi, from URL, headers, direct arguments and body to
 * the answer a handler produces. Each table test builds Requests with the small helpers and pairs
 * each with an expected outcome in a Row. RunRows then calls the registered function and checks
 * the failure flag, the value or error text, and the status. The cases cover route and method
 * matching, path and query arguments, index growth limits, the text forms an untyped argument
 * accepts, headers, positional and named arguments, body content types, the handler's result
 * fields and repeated registration. The fixture gives every test its own TestApi, so routes added
 * in one test never reach another.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "vexa/codecs/json.h"
#include "vexa/codecs/msgpack.h"
#include "vexa/codecs/yaml.h"
#include "vexa/rest/route_registration.h"
#include "tests/rest/test_registry.h"

namespace Vexa::RestTesting {
namespace {

// Text and Number wrap plain values as BindingProperty so they can be passed as direct arguments,
// which bypass URL parsing.
BindingProperty Text(const char* text) {
  BindingProperty value;
  value.SetString(text);
  return value;
}

BindingProperty Number(std::int64_t number) {
  BindingProperty value;
  value.SetSigned(number);
  return value;
}

// Get leaves the method at Request's default, which the GET routes below accept; Post changes only
// the method, so both build the same path.
Request Get(const char* path) {
  Request request;
  request.path = path;
  return request;
}

Request Post(const char* path) {
  Request request = Get(path);
  request.method = MethodCode(HttpMethod::Post);
  return request;
}

// Takes the request by value and returns the changed copy, so rows can be built in one expression;
// a nullopt content type stands for a request without one.
Request WithBody(Request request, std::optional<std::string> contentType, std::string body) {
  request.contentType = std::move(contentType);
  request.body = std::move(body);
  return request;
}

// One expected outcome: `expected` is compared with the answer's value on success and with its
// error text on failure, and `status` must match in both cases (0 where no status is set).
struct Row {
  const char* function;
  Request request;
  std::string expected;  // the answer as JSON, or the exact failure text
  bool fails = false;
  std::int32_t status = 0;
};

// Ok leaves `fails` false and status 0; Fails defaults the status to 0, which binding errors such
// as unknown arguments report, while route mismatches pass 404.
Row Ok(const char* function, Request request, std::string json) {
  return {function, std::move(request), std::move(json)};
}
Row Fails(const char* function, Request request, std::string message, std::int32_t status = 0) {
  return {function, std::move(request), std::move(message), true, status};
}

// Each row gets its own call, so one failing row reports its own mismatches without stopping the
// rest.
void RunRows(TestApi& api, std::vector<Row>& rows) {
  for (const Row& row : rows) {
    // Names the function and path in every failure message; a request with no path shows as
    // "<null>".
    SCOPED_TRACE(std::string(row.function) + " " + row.request.path.value_or("<null>"));
    const Answer answer = api.Call(row.function, row.request);
    // Streams the answer's error text so an unexpected failure shows why it happened.
    EXPECT_EQ(answer.failed, row.fails) << answer.error;
    EXPECT_EQ(row.fails ? answer.error : answer.value, row.expected);
    if (row.fails) {
      EXPECT_EQ(answer.value, "");  // a failed call sends no value
    }
    EXPECT_EQ(answer.status, row.status);
  }
}

// A fresh TestApi per test keeps routes registered by one test out of the others.
class DispatchTest : public ::testing::Test {
 protected:
  TestApi api;
};

// Route matching compares the whole delivered path, so a query or a trailing slash on a route
// without parameters is no match and gives 404.
TEST_F(DispatchTest, RoutesAndMethods) {
  std::vector<Row> rows;
  rows.push_back(Ok("GetItems", Get("/items"), "\"all\""));
  rows.push_back(Fails("GetItems", Get("/items?x=1"), "Invalid function", 404));
  rows.push_back(Fails("GetItems", Get("/items/"), "Invalid function", 404));
  rows.push_back(Fails("GetItems", Post("/items"), "Invalid function", 404));
  Request unknownMethod = Get("/items");
  unknownMethod.method = 42;  // counts as 0, which a GET route does not take
  rows.push_back(Fails("GetItems", unknownMethod, "Invalid function", 404));
  // A default Request has no path at all, which matches no route.
  Request noPath;
  rows.push_back(Fails("GetItems", noPath, "Invalid function", 404));
  // A function without a method takes any method.
  rows.push_back(Ok("AnyByTag", Post("/any/t?any=x"), "\"x\""));
  // The "other" method code is also accepted by a function registered without a method.
  Request other = Get("/any/t?any=x");
  other.method = MethodCode(HttpMethod::Other);
  rows.push_back(Ok("AnyByTag", other, "\"x\""));
  RunRows(api, rows);
}

// Path parameters, query arguments and the errors each one can produce.
TEST_F(DispatchTest, PathParametersAndQuery) {
  std::vector<Row> rows;
  // The last path parameter takes every remaining segment, slashes included; escapes are decoded
  // after matching, so an encoded slash in the path stays inside the tail.
  rows.push_back(Ok("GetItemsByIdFilesByPath", Get("/items/7/files/a/b"), R"({"count":0,"name":"7|a/b"})"));
  rows.push_back(Ok("GetItemsByIdFilesByPath", Get("/items/a%20b/files/c%2Fd"), R"({"count":0,"name":"a b|c/d"})"));
  // The tail captures the query too: the path is matched as delivered.
  rows.push_back(Ok("GetItemsByIdFilesByPath", Get("/items/7/files/a?flag"), R"({"count":1,"name":"7|a?flag"})"));
  // A flag that is present but bare or empty counts as true (count 1); only an explicit false
  // gives 0.
  rows.push_back(Ok("GetItemsByIdFilesByPath", Get("/items/7/files/a?flag="), R"({"count":1,"name":"7|a?flag="})"));
  rows.push_back(
      Ok("GetItemsByIdFilesByPath", Get("/items/7/files/a?flag=false"), R"({"count":0,"name":"7|a?flag=false"})"));
  // A query name the function does not declare fails without a status, unlike a route mismatch.
  rows.push_back(Fails("GetItemsByIdFilesByPath", Get("/items/7/files/a?nope=1"),
                       "Unknown argument 'nope' for 'GetItemsByIdFilesByPath'."));
  // A path shorter than the route template does not match.
  rows.push_back(Fails("GetItemsByIdFilesByPath", Get("/items/7"), "Invalid function", 404));

  // Dotted names address list elements by index and struct fields by name; the handler joins the
  // list elements, then obj's name, a slash and text.
  rows.push_back(
      Ok("GetSearchByMode", Get("/search/m?list.0=a&list.1=b&obj.name=n&text=t"), R"({"count":0,"name":"a,b,n/t"})"));
  // An index may carry a hex prefix: "0x0" fills element 0.
  rows.push_back(Ok("GetSearchByMode", Get("/search/m?list.0x0=b&obj.count=3&obj.name=n&text=t"),
                    R"({"count":3,"name":"b,n/t"})"));
  // An empty value gives an empty list, and a whole struct may be sent as one percent-encoded JSON
  // object instead of field by field.
  rows.push_back(Ok("GetSearchByMode", Get("/search/m?list=&obj=%7B%22name%22%3A%22j%22%2C%22count%22%3A5%7D&text=t"),
                    R"({"count":5,"name":"j/t"})"));
  // A string parameter keeps JSON-looking text literally rather than parsing it.
  rows.push_back(
      Ok("GetSearchByMode", Get("/search/m?list=&obj=&text=%7B%22a%22%3A1%7D"), R"({"count":0,"name":"/{\"a\":1}"})"));
  // When a name repeats, the last value wins.
  rows.push_back(Ok("GetSearchByMode", Get("/search/m?list=&obj=&text=1&text=2"), R"({"count":0,"name":"/2"})"));
  // Malformed indexes fail with the index text quoted; "09" is rejected as a format error,
  // consistent with a leading 0 selecting octal.
  rows.push_back(Fails("GetSearchByMode", Get("/search/m?list.1x=a"), "Index 1x is in an incorrect format"));
  rows.push_back(Fails("GetSearchByMode", Get("/search/m?list.09=a"), "Index 09 is in an incorrect format"));
  // 4294967296 (2^32) and 2147483648 (2^31) are both refused as out of range rather than being
  // wrapped.
  rows.push_back(Fails("GetSearchByMode", Get("/search/m?list.4294967296=a"), "Index 4294967296 is out of range"));
  rows.push_back(Fails("GetSearchByMode", Get("/search/m?list.2147483648=a"), "Index 2147483648 is out of range"));
  // A trailing "&" yields an argument with an empty name, which is reported as unknown.
  rows.push_back(Fails("GetSearchByMode", Get("/search/m?text=1&"), "Unknown argument '' for 'GetSearchByMode'."));
  // An empty value is refused for a string, unlike the empty list above.
  rows.push_back(Fails("GetSearchByMode", Get("/search/m?text="), "Expected value for argument 'text'."));
  // Every declared argument without a value must be supplied; here "list" is missing.
  rows.push_back(Fails("GetSearchByMode", Get("/search/m?obj.name=n&text=t"), "A value for 'list' is required."));
  rows.push_back(Fails("GetSearchByMode", Get("/search/m?zz.a=1"), "Unknown argument 'zz' for 'GetSearchByMode'."));
  // "id" is a path parameter, so supplying it in the query is a location error, not an override.
  rows.push_back(Fails("GetUsersById", Get("/users/1?id=2"),
                       "Argument 'id' for 'GetUsersById' was specified in an invalid location."));
  RunRows(api, rows);
}

// An index may reach at most 65,536 elements past a collection's count, so a
// short query can neither ask for gigabytes nor, on 32-bit targets, wrap the
// size of the element array.
TEST_F(DispatchTest, IndexesGrowCollectionsOnlySoFar) {
  std::vector<Row> rows;
  // Count 0 and index 65535 grow the list to 65536 elements, exactly the limit: 65535 empty
  // elements each followed by a comma, then "a".
  rows.push_back(Ok("GetSearchByMode", Get("/search/m?list.65535=a&obj.name=n&text=t"),
                    R"({"count":0,"name":")" + std::string(65535, ',') + R"(a,n/t"})"));
  // Measured from the count reached so far, in query order.
  rows.push_back(Ok("GetSearchByMode", Get("/search/m?list.1=a&list.65537=b&obj.name=n&text=t"),
                    R"({"count":0,"name":",a,)" + std::string(65535, ',') + R"(b,n/t"})"));
  // Far indexes, and what they would have cost, are in input_allocation_test.cpp.
  for (const char* index : {"65536", "0x10000", "0200000"}) {
    // 65536 written in decimal, hex and octal: each is one element too far past count 0.
    rows.push_back(Fails("GetSearchByMode", Get(("/search/m?list." + std::string(index) + "=a").c_str()),
                         "Index " + std::string(index) + " is out of range"));
  }
  // list.0 leaves the count at 1, so the highest index allowed is 1 + 65535 = 65536, and 65537
  // fails.
  rows.push_back(Fails("GetSearchByMode", Get("/search/m?list.0=a&list.65537=b"), "Index 65537 is out of range"));
  // Nested collections are measured each against its own count.
  rows.push_back(Ok("AnyByTag", Get("/any/t?any.x.2.1=v"), R"({"x":[null,null,[null,"v"]]})"));
  // The inner list under any.x.0 starts empty, so its limit is measured from 0.
  rows.push_back(Fails("AnyByTag", Get("/any/t?any.x.0.1000000=v"), "Index 1000000 is out of range"));
  RunRows(api, rows);
}

// An untyped argument's text is parsed by its form: JSON, YAML, MessagePack or, failing those, a
// plain string.
TEST_F(DispatchTest, ArgumentTextForms) {
  std::vector<Row> rows;
  rows.push_back(Ok("AnyByTag", Get("/any/t?any=%7B%22a%22%3A1%7D"), R"({"a":1})"));
  // Leading whitespace before a bracket still selects JSON.
  rows.push_back(Ok("AnyByTag", Get("/any/t?any=%20%20%5B1%5D"), "[1]"));
  rows.push_back(Ok("AnyByTag", Get("/any/t?any=---%0Ab%3A%202"), R"({"b":2})"));
  rows.push_back(Ok("AnyByTag", Get("/any/t?any=%81%A1a%01%FF"), R"({"a":1})"));  // bytes after the value accepted
  rows.push_back(Ok("AnyByTag", Get("/any/t?any=plain"), "\"plain\""));
  // Dotted names build nested objects and arrays for an untyped argument; a dotted leaf stays a
  // string, so "{}" is not parsed here.
  rows.push_back(Ok("AnyByTag", Get("/any/t?any.x.0=v&any.y=%7B%7D"), R"({"x":["v"],"y":"{}"})"));
  // A bare name without "=" gives an empty object.
  rows.push_back(Ok("AnyByTag", Get("/any/t?any"), "{}"));
  // Parse failures prefix the codec's own message with the format and parameter name, so the
  // expected text is built by running the same codec.
  rows.push_back(
      Fails("AnyByTag", Get("/any/t?any=%7Bx"),
            "Couldn't deserialize JSON value for parameter 'any' of 'AnyByTag': " + FromJson("{x").ErrorMessage()));
  rows.push_back(Fails("AnyByTag", Get("/any/t?any=%81%A1"),
                       "Couldn't deserialize MessagePack value for parameter 'any' of 'AnyByTag': " +
                           FromMsgpack("\x81\xa1").ErrorMessage()));
  rows.push_back(
      Fails("AnyByTag", Get("/any/t?any=---%0A%5B"),
            "Couldn't deserialize YAML value for parameter 'any' of 'AnyByTag': " + FromYaml("---\n[").ErrorMessage()));
  RunRows(api, rows);
}

// Headers are matched by exact name and the last repeat wins ("t1"); a header for an argument that
// is not header-bound is ignored.
TEST_F(DispatchTest, HeadersAndDirectArguments) {
  std::vector<Row> rows;
  Request headers = Get("/headers");
  headers.headers = {{"token", "old"}, {"user-agent", "ua"}, {"token", "t1"}, {"list", "ignored"}};
  rows.push_back(Ok("GetHeaders", headers, "\"t1/ua\""));
  Request upper = Get("/headers");
  upper.headers = {{"Token", "t"}, {"user-agent", "ua"}};
  // Header names are compared case-sensitively, so "Token" leaves the required "token" missing.
  rows.push_back(Fails("GetHeaders", upper, "A value for 'token' is required."));

  // Unnamed direct arguments fill parameters in declaration order; named ones may come in any
  // order.
  Request positional = Post("/direct");
  positional.arguments.emplace_back(std::nullopt, Text("x"));
  positional.arguments.emplace_back(std::nullopt, Number(5));
  rows.push_back(Ok("PostDirect", positional, "\"x:5\""));
  Request named = Post("/direct");
  named.arguments.emplace_back("b", Number(7));
  named.arguments.emplace_back("a", Text("y"));
  rows.push_back(Ok("PostDirect", named, "\"y:7\""));
  // A named direct argument overrides the value taken from the path, and "extra" fills the other
  // parameter.
  Request replacing = Get("/users/5");
  replacing.arguments.emplace_back("id", Text("9"));  // replaces the path's value
  replacing.arguments.emplace_back("extra", Text("e"));
  rows.push_back(Ok("GetUsersById", replacing, "\"9+e\""));
  Request unknown = Post("/direct");
  unknown.arguments.emplace_back("c", Number(1));
  rows.push_back(Fails("PostDirect", unknown, "Unknown argument 'c' for 'PostDirect'."));
  // A positional argument past the last parameter is reported by its position, here '2'.
  Request tooMany = Post("/direct");
  for (int i = 0; i < 3; ++i) tooMany.arguments.emplace_back(std::nullopt, Number(i));
  rows.push_back(Fails("PostDirect", tooMany, "Unknown argument '2' for 'PostDirect'."));
  // Position 0 after one path parameter is the second argument.
  Request afterPath = Get("/users/5");
  afterPath.arguments.emplace_back(std::nullopt, Text("e"));
  rows.push_back(Ok("GetUsersById", afterPath, "\"5+e\""));
  RunRows(api, rows);
}

// Body parsing is chosen by content type; only a function with a body argument reads the body.
TEST_F(DispatchTest, Bodies) {
  const std::string json = R"({"name":"a","count":2})";
  const std::string msgpack =
      "\x82\xa4name\xa1m\xa5"
      "count\x03";
  std::vector<Row> rows;
  rows.push_back(Ok("PostBody", WithBody(Post("/body"), "application/json", json), R"({"count":2,"name":"a"})"));
  // The content type is matched ignoring case and parameters, and a "+json" suffix also selects
  // JSON.
  rows.push_back(
      Ok("PostBody", WithBody(Post("/body"), "Application/JSON; charset=utf-8", json), R"({"count":2,"name":"a"})"));
  rows.push_back(
      Ok("PostBody", WithBody(Post("/body"), "application/vnd.api+json", json), R"({"count":2,"name":"a"})"));
  rows.push_back(
      Ok("PostBody", WithBody(Post("/body"), "application/x-msgpack", msgpack), R"({"count":3,"name":"m"})"));
  // The "-ext" variant of the MessagePack type is accepted as well.
  rows.push_back(
      Ok("PostBody", WithBody(Post("/body"), "application/x-msgpack-ext", msgpack), R"({"count":3,"name":"m"})"));
  // A MessagePack body must hold exactly one value; one extra byte fails.
  rows.push_back(Fails("PostBody", WithBody(Post("/body"), "application/x-msgpack", msgpack + "\x01"),
                       "Extra MessgePack data found in body"));
  rows.push_back(Ok("PostBody", WithBody(Post("/body"), "application/x-yaml", "name: why\ncount: 4\n"),
                    R"({"count":4,"name":"why"})"));
  // An unrecognised content type, or none at all, is refused for a body argument.
  rows.push_back(Fails("PostBody", WithBody(Post("/body"), "text/plain", json), "Unsupported body content type"));
  rows.push_back(Fails("PostBody", WithBody(Post("/body"), std::nullopt, json), "Unsupported body content type"));
  // A body parse failure reports the codec's message alone, without the parameter prefix used for
  // query values.
  rows.push_back(Fails("PostBody", WithBody(Post("/body"), "application/json", "{\"name\":"),
                       FromJson("{\"name\":").ErrorMessage()));
  // The body step runs after an earlier failure; only its own failure replaces the message.
  Request unknown = WithBody(Post("/body"), "application/json", json);
  // The unknown argument fails while the body is still valid, so its message stands.
  unknown.arguments.emplace_back("zz", Number(1));
  rows.push_back(Fails("PostBody", unknown, "Unknown argument 'zz' for 'PostBody'."));
  // With an unsupported content type the body step fails too and its message replaces the earlier
  // one.
  unknown.contentType = "text/plain";
  rows.push_back(Fails("PostBody", unknown, "Unsupported body content type"));
  // No body argument: the body is ignored.
  Request ignored = WithBody(Post("/direct"), "text/plain", "whatever");
  ignored.arguments.emplace_back(std::nullopt, Text("x"));
  ignored.arguments.emplace_back(std::nullopt, Number(1));
  rows.push_back(Ok("PostDirect", ignored, "\"x:1\""));
  // Text bodies stop at the first NUL.
  rows.push_back(Ok("PostBody", WithBody(Post("/body"), "application/json", json + std::string("\0garbage", 8)),
                    R"({"count":2,"name":"a"})"));
  RunRows(api, rows);
}

// Every field a handler sets on a failed result reaches the answer unchanged, and a failure
// carries no value or stream.
TEST_F(DispatchTest, HandlerResultRecord) {
  const Answer failed = api.Call("PostFail", Post("/fail"));
  EXPECT_TRUE(failed.failed);
  EXPECT_EQ(failed.error, "boom");
  EXPECT_EQ(failed.value, "");
  EXPECT_EQ(failed.status, 418);
  EXPECT_EQ(failed.flags, 7);
  EXPECT_EQ(failed.code, 2);
  EXPECT_EQ(failed.statusText, "I'm a teapot");
  EXPECT_EQ(failed.headers, (std::vector<std::pair<std::string, std::string>>{{"x-a", "1"}, {"x-b", "2"}}));
  EXPECT_FALSE(failed.stream);

  // gStream counts closes of the stream GetStream returns; the call must close it exactly once.
  const int closes = gStream.closes;
  const Answer streamed = api.Call("GetStream", Get("/stream"));
  EXPECT_FALSE(streamed.failed);
  EXPECT_EQ(streamed.value, "\"streamed\"");
  EXPECT_EQ(streamed.code, 0);  // 9 is not a code the host knows
  EXPECT_EQ(streamed.statusText, "");
  EXPECT_TRUE(streamed.stream);
  EXPECT_EQ(gStream.closes, closes + 1);  // closed once, by the host

  EXPECT_EQ(api.Call("GetColor", Get("/color")).value, "\"GREEN\"");  // enums go out by name
}

// Registering the same method and path again returns the existing binding and keeps the first
// handler, which still answers "all" rather than "second".
TEST_F(DispatchTest, RegistrationIsIdempotent) {
  const RestBinding& before = api.Binding("GetItems");
  auto again = RegisterRoute(api.registry, HttpMethod::Get, "/items",
                             [] { return RemotingTypedResult<std::string>(std::string("second")); });
  EXPECT_TRUE(again.Exists());
  EXPECT_EQ(again.Binding(), &before);
  EXPECT_EQ(api.Call("GetItems", Get("/items")).value, "\"all\"");

  // The registry also describes each function: its name comes from method and path, and its
  // argument and return types come from the handler's signature.
  const FunctionDescriptor* body = api.registry.FindFunction("PostBody");
  ASSERT_NE(body, nullptr);
  ASSERT_EQ(body->arguments.size(), 1u);
  EXPECT_EQ(body->arguments[0].name, "item");
  EXPECT_EQ(body->arguments[0].type.code, TypeCode::Struct);
  EXPECT_EQ(api.Binding("PostBody").locations, (std::vector<std::int32_t>{5}));
  // The stored path keeps its template form with the parameter in braces.
  EXPECT_EQ(api.Binding("GetUsersById").path, "/users/{id}");
  EXPECT_EQ(api.Binding("GetUsersById").method, MethodCode(HttpMethod::Get));
  EXPECT_EQ(body->returns.code, TypeCode::Struct);
}

}  // namespace
}  // namespace Vexa::RestTesting
