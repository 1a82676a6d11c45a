// The test module's binding table as the host reads it, and its functions
// called through their dispatch entries the way the client calls them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/plugin/hosted_module.h"

namespace Vexa::RuntimeTest {
namespace {

using Host::FlatValue;
using Host::FunctionAnswer;
using Host::FunctionEntryView;
using Host::FunctionRequest;

// Fixture whose SetUp also starts the module, so each test here sees a published binding table and
// callable functions.
class HostedFunctionEntries : public RuntimeTest {
 protected:
  // The base SetUp attaches the module and completes the handshake. StartModule must come after
  // it, since starting needs an attached module and sets module_ only once the start succeeds.
  void SetUp() override {
    RuntimeTest::SetUp();
    StartModule();
  }
};

// Each published entry is compared by index against its expected route, method code, argument
// locations and names. The fields only the purge entry carries are checked after that.
TEST_F(HostedFunctionEntries, EveryRouteIsAnEntryWithItsRestDescription) {
  // Rows are matched to table entries by position, so the row order is the order the table must
  // list the functions in.
  struct Expected {
    const char* name;
    const char* path;
    std::uint32_t method;
    std::vector<std::uint32_t> locations;
    std::vector<std::string> arguments;
  };
  // Each row has as many locations as argument names (search has three of each, purge has none),
  // so a location and its name share an index.
  const Expected expected[] = {
      {TestModule::kItemById, "/test/v1/items/{id}", 2, {2}, {"id"}},
      {TestModule::kSearch, "/test/v1/search/{scope}", 2, {0, 1, 1}, {"scope", "term", "limit"}},
      {TestModule::kWhoAmI, "/test/v1/whoami", 2, {4}, {"x-user"}},
      {TestModule::kEcho, "/test/v1/echo", 6, {5}, {"message"}},
      {TestModule::kDirect, "/test/v1/direct", 6, {0, 0}, {"a", "b"}},
      {TestModule::kProxy, "/test/v1/proxy", 6, {5}, {"request"}},
      {TestModule::kProxyLater, "/test/v1/proxy-later", 6, {5}, {"request"}},
      {TestModule::kLater, "/test/v1/later", 6, {0, 0}, {"name", "delayMilliseconds"}},
      {TestModule::kPurge, "/test/v1/cache", 8, {}, {}},
  };
  // On failure the host's list of problems in the table is printed, so a malformed entry shows up
  // as text and not only as a later field mismatch.
  const Host::BindingTableView& table = host_.bindingTable();
  EXPECT_TRUE(table.problems.empty()) << ::testing::PrintToString(table.problems);
  // This is an ASSERT because the loop indexes expected by the table's index, and a size mismatch
  // would read past the array.
  ASSERT_EQ(table.functions.size(), std::size(expected));
  std::vector<const void*> contexts;
  for (std::size_t i = 0; i < table.functions.size(); ++i) {
    const FunctionEntryView& function = table.functions[i];
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(function.name, expected[i].name);
    EXPECT_EQ(function.pathTemplate, expected[i].path);
    EXPECT_EQ(function.method, expected[i].method);
    EXPECT_EQ(function.locations, expected[i].locations);
    EXPECT_EQ(function.argumentNames, expected[i].arguments);
    // Every entry must carry the same two tags, whatever its route.
    EXPECT_EQ(function.reserved, 0u);
    EXPECT_EQ(function.tags, (std::vector<std::string>{"Plugins", "Plugin runtime-test"}));
    // A dispatch entry and a context are what a caller needs to reach the function later, as
    // CallDispatchEntry does with them once the module has stopped.
    EXPECT_NE(function.dispatch, nullptr);
    EXPECT_NE(function.context, nullptr);
    contexts.push_back(function.context);
  }
  // Each function is told apart by its own context.
  std::sort(contexts.begin(), contexts.end());
  // After sorting, std::unique returns end only if no two neighbours are equal, that is, only if
  // all nine contexts differ.
  EXPECT_EQ(std::unique(contexts.begin(), contexts.end()), contexts.end());

  // Purge is looked up by name, not by index, so these checks hold whatever the table order.
  const FunctionEntryView* purge = table.Find(TestModule::kPurge);
  ASSERT_NE(purge, nullptr);
  EXPECT_EQ(purge->methodText, std::optional<std::string>("PURGE"));
  // The flags are compared as a raw number.
  EXPECT_EQ(purge->flags, 5u);
  // The count matches the lists given: two lists, holding two texts and one text.
  EXPECT_EQ(purge->textListCount, 2u);
  EXPECT_EQ(purge->textLists, (std::vector<std::vector<std::string>>{{"a", "b"}, {"c"}}));
  // Echo is the contrasting entry, with no flags and no text lists.
  EXPECT_EQ(table.Find(TestModule::kEcho)->flags, 0u);
  EXPECT_EQ(table.Find(TestModule::kEcho)->textListCount, 0u);
}

// The five type names need only be present, because other names may appear beside them. The event
// names must match exactly, in count and in order.
TEST_F(HostedFunctionEntries, TypesAndEventsBesideTheFunctions) {
  const Host::BindingTableView& table = host_.bindingTable();
  for (const char* type : {"PluginResourceEvent", "PluginServiceProxyResponse", "RuntimeTestEchoMessage",
                           "RuntimeTestProxyAnswer", "RuntimeTestSettings"}) {
    SCOPED_TRACE(type);
    EXPECT_NE(std::find(table.typeNames.begin(), table.typeNames.end(), type), table.typeNames.end());
  }
  EXPECT_EQ(table.eventNames,
            (std::vector<std::string>{"OnCallback", "OnJsonApiEvent", "OnLcdsEvent", "OnServiceProxyUuidEvent",
                                      "OnServiceProxyMethodEvent", "OnServiceProxyAsyncEvent"}));
}

// Requests put arguments in a path segment, a query, a header, a JSON body and direct arguments.
// Each one must reach the handler decoded, and anything unknown or mismatched must fail with the
// handler's or the host's text.
TEST_F(HostedFunctionEntries, EachKindOfArgumentReachesItsHandler) {
  // An empty error selects the success branch. Otherwise status is compared too, and it stays 0
  // for failures that set none, such as the unknown-argument case.
  struct Case {
    const char* function;
    FunctionRequest request;
    FlatValue value;          // on success
    std::string error{};      // else
    std::int32_t status = 0;  // of a failure
  };
  // The escaped path segment arrives decoded, "a%2Fb" as "a/b". In the next case "x%20y" becomes
  // "x y" and limit "3" is appended, giving "x y/3". The echo body with a charset parameter is
  // accepted and returns count 2 as 3, while text/plain is refused. In the direct case the unnamed
  // argument fills "a" and "b" comes by name, giving "p:-4".
  const Case cases[] = {
      {TestModule::kItemById, FunctionRequest::Get("/test/v1/items/a%2Fb"), FlatValue::Text("item a/b")},
      {TestModule::kSearch, FunctionRequest::Get("/test/v1/search/all?term=x%20y&limit=3"), FlatValue::Text("x y/3")},
      {TestModule::kSearch,
       FunctionRequest::Get("/test/v1/search/all?term=x&limit=3&nope=1"),
       {},
       "Unknown argument 'nope' for 'GetTestV1SearchByScope'."},
      {TestModule::kWhoAmI, FunctionRequest::Get("/test/v1/whoami").Header("x-user", "ann"),
       FlatValue::Text("you are ann")},
      {TestModule::kEcho,
       FunctionRequest::Post("/test/v1/echo").Body("application/json; charset=utf-8", R"({"text":"hi","count":2})"),
       FlatValue::Map({{"count", FlatValue::Signed(3)}, {"text", FlatValue::Text("hi")}})},
      {TestModule::kEcho,
       FunctionRequest::Post("/test/v1/echo").Body("text/plain", "hi"),
       {},
       "Unsupported body content type"},
      {TestModule::kDirect,
       FunctionRequest::Post("/test/v1/direct")
           .Argument(std::nullopt, FlatValue::Text("p"))
           .Argument("b", FlatValue::Signed(-4)),
       FlatValue::Text("p:-4")},
      {TestModule::kPurge,
       [] {
         // The request carries both the numeric method 8 and the text "PURGE", matching what the
         // purge entry declares.
         FunctionRequest request = FunctionRequest::With(8, "/test/v1/cache");
         request.methodText = "PURGE";
         return request;
       }(),
       FlatValue::Text("purged")},
      // The entry of one function answers for that function only.
      {TestModule::kEcho, FunctionRequest::Get("/test/v1/echo"), {}, "Invalid function", 404},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.function) + " " + c.request.path);
    const FunctionAnswer answer = host_.CallFunction(c.function, c.request);
    // Every answer must have been released, whether it failed or not.
    EXPECT_TRUE(answer.released);
    // An empty valueProblem means the host could read whatever value came back.
    EXPECT_EQ(answer.valueProblem, "");
    if (c.error.empty()) {
      EXPECT_FALSE(answer.failed) << answer.error;
      EXPECT_EQ(answer.value, c.value) << answer.value.Describe();
    } else {
      EXPECT_TRUE(answer.failed);
      EXPECT_EQ(answer.error, c.error);
      EXPECT_EQ(answer.status, c.status);
      // A failure carries no value.
      EXPECT_TRUE(answer.value.IsEmpty());
    }
  }
}

// The 32 echo calls run at once. Answer i must belong to request i: request i sends text "t<i>"
// and count i, and echo adds one, so i=5 expects "t5" and 6.
TEST_F(HostedFunctionEntries, CallsFromManyHostThreadsAtOnce) {
  std::vector<std::future<FunctionAnswer>> answers;
  for (int i = 0; i < 32; ++i)
    answers.push_back(host_.CallFunctionAsync(
        TestModule::kEcho, FunctionRequest::Post("/test/v1/echo")
                               .Body("application/json",
                                     R"({"text":"t)" + std::to_string(i) + R"(","count":)" + std::to_string(i) + "}")));
  for (int i = 0; i < 32; ++i) {
    const FunctionAnswer answer = answers[i].get();
    EXPECT_EQ(answer.value.TextOf("text"), "t" + std::to_string(i));
    const FlatValue* count = answer.value.Find("count");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->signedValue(), i + 1);
  }
}

}  // namespace
}  // namespace Vexa::RuntimeTest
