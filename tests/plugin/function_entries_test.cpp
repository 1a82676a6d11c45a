// The binding table's function entries, read back the way the host reads
// them, and the host's calls through their dispatch entries: a plain call, a
// call through a context that is gone, and a call that is awaiting an answer
// when the host stops the plug-in.
//
// Hosted* cases, through the stand-in host: the test module's binding table as
// the host reads it, and its functions called through their dispatch entries
// the way the client calls them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "vexa/binding/conversion/host_value_conversion.h"
#include "vexa/binding/types/type_registry.h"
#include "vexa/plugin/plugin_dispatch.h"
#include "vexa/plugin/rest_module.h"
#include "vexa/rest/rest_binding.h"
#include "vexa/rest/route_registration.h"
#include "tests/plugin/hosted_module.h"
#include "tests/plugin/module_on_host.h"

namespace Vexa {
namespace {

using Host::FlatValue;
using Host::RestAnswer;

// The same by-value copy as in the guard tests: packed fields pass through it so that no reference
// to a misaligned field is formed.
template <typename T>
T Val(T value) {
  return value;
}

// A module with a route of every kind.
class RoutesModule : public AppModule {
 public:
  // Atomic because in FromAnotherThread the module can be destroyed on a different thread from the
  // one that checks the flag.
  ~RoutesModule() override {
    if (destroyed != nullptr) destroyed->store(true);
  }

  void RegisterApi() override {
    TypeRegistry& registry = typeRegistry();
    // {id} in the template becomes a path argument, which the table reports with location code 2.
    RegisterRoute(
        registry, HttpMethod::Get, "/test/v1/items/{id}",
        [](std::string id) { return RemotingTypedResult<std::string>("item " + id); }, categoryPath())
        .Argument("id", "the item", ArgumentLocation::Path);
    // The lambda's parameters are bound in the order the arguments are declared: the body first,
    // then the x-trace header, giving location codes 5 and 4.
    RegisterRoute(
        registry, HttpMethod::Post, "/test/v1/items",
        [](BindingProperty body, std::string trace) {
          return RemotingTypedResult<std::string>(body.FindField("name").GetString() + " " + trace);
        },
        categoryPath())
        .BodyArgument("body")
        .Argument("x-trace", "", ArgumentLocation::Header);
    // The second argument is given no location, and the table reports it as 0 next to the query
    // argument's 1.
    RegisterRoute(
        registry, HttpMethod::Delete, "/test/v1/items",
        [](std::int32_t limit, std::string any) {
          return RemotingTypedResult<std::string>(std::to_string(limit) + any);
        },
        categoryPath())
        .Argument("limit", "", ArgumentLocation::Query)
        .Argument("any");
    // HttpMethod::Other is reported as method code 8, and its function name carries no method
    // prefix: TestV1Purge.
    RouteBuilder purge = RegisterRoute(
        registry, HttpMethod::Other, "/test/v1/purge", [] { return RemotingTypedResult<std::string>("purged"); },
        categoryPath());
    // These binding fields are set after registration and come back unchanged as the entry's
    // methodText, flags and textLists.
    purge.Binding()->methodText = "PURGE";
    purge.Binding()->flags = 5;
    purge.Binding()->textLists = {{"a", "b"}, {"c"}};
    // Awaits a service-proxy answer and answers with its uuid, or fails with
    // what the await returned.
    RegisterRoute(
        registry, HttpMethod::Get, "/test/v1/wait",
        [this] {
          // Await holds this dispatch until the service-proxy reply arrives or the wait ends in a
          // failure, as it does when StopPlugin runs meanwhile.
          MaybeType<Failure, PluginServiceProxyResponse> reply = Await(
              ServiceProxyRequest<PluginServiceProxyResponse>("avs.accountverification", "device", BindingProperty()));
          if (reply.HasFailure())
            return RemotingTypedResult<std::string>::Fail({}, std::string(reply.GetFailure().Message()), 404);
          return RemotingTypedResult<std::string>(reply.Value().uuid);
        },
        categoryPath());
  }

  // Set by StoppedWhileAwaiting so that a test can see when the destructor has run; while it is
  // null, destruction goes unobserved.
  std::atomic<bool>* destroyed = nullptr;
};

// The entries of the module's binding table, by function name.
std::vector<const BindingFunctionEntry*> Entries(const BindingTableSummary& table) {
  // Follows function.next from the table's first entry until it reaches null, reading each pointer
  // by value.
  std::vector<const BindingFunctionEntry*> entries;
  for (auto* entry = Val(table.functions); entry != nullptr;
       entry = static_cast<const BindingFunctionEntry*>(Val(entry->function.next)))
    entries.push_back(entry);
  return entries;
}

// A linear search by name; null when no entry has that name.
const BindingFunctionEntry* EntryNamed(const BindingTableSummary& table, const std::string& name) {
  for (const BindingFunctionEntry* entry : Entries(table))
    if (name == Val(entry->function.name)) return entry;
  return nullptr;
}

// An answered call: the value as text, or the failure and its status.
struct Answered {
  bool failed = false;
  std::string text;
  std::int32_t status = 0;
};

// Calls the entry's dispatch the way the host does: the request carries the entry's own context,
// and a body, when given, is sent as JSON with its length taken from strlen.
Answered Call(const BindingFunctionEntry& entry, std::int32_t method, const char* url, const char* body = nullptr,
              const RestHeader* headers = nullptr, std::uint32_t headerCount = 0) {
  RestRequestRecord request{};
  request.method = method;
  request.url = url;
  request.dispatchContext = Val(entry.function.context);
  request.headers = headers;
  request.headerCount = headerCount;
  if (body != nullptr) {
    request.contentType = "application/json";
    request.body = body;
    request.bodyLength = static_cast<std::uint32_t>(std::strlen(body));
  }
  RestResponseRecord response{};
  Val(entry.dispatch)(&response, &request);
  Answered answered;
  // A failed answer carries its text in error; a successful one carries a host value at the value
  // offset.
  answered.failed = response.failed != 0;
  answered.status = response.status;
  if (answered.failed) {
    answered.text = Val(response.error);
  } else {
    HostValue value;
    // Copied out byte by byte because the value sits inside a packed record.
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(&response) + offsetof(RestResponseRecord, value),
                sizeof value);
    answered.text = FromHostValue(value, "value").Value().GetString();
  }
  // The answer's text is already copied out before release runs; release is null when there is
  // nothing to free.
  const RestResponseRelease release = response.release;
  if (release != nullptr) release(&response);
  return answered;
}

class FunctionEntries : public Testing::ModuleOnHost<RoutesModule> {
 protected:
  // The summary the module keeps of its binding table.
  const BindingTableSummary& table() { return module_->bindingTable(); }
};

TEST_F(FunctionEntries, OneEntryPerFunctionInOneLinkedArray) {
  const std::vector<const BindingFunctionEntry*> entries = Entries(table());
  // Five routes were registered, so there are five entries.
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(Val(table().functionCount), 5u);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // The next links run through one array in registration order: entry i sits at functions + i.
    EXPECT_EQ(entries[i], Val(table().functions) + i);
    EXPECT_EQ(Val(entries[i]->function.reserved), 0u);
    // Every entry shares one dispatch function; only their contexts tell the functions apart.
    EXPECT_EQ(Val(entries[i]->dispatch), &PluginDispatchEntry);
    // Every context leads to the same registry, and to the module.
    const auto* context = static_cast<const PluginDispatchContext*>(Val(entries[i]->function.context));
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->registry, &module_->typeRegistry());
    EXPECT_EQ(context->module, module_);
    const FunctionDescriptor* function = module_->typeRegistry().FindFunction(Val(entries[i]->function.name));
    ASSERT_NE(function, nullptr);
    EXPECT_EQ(context->binding, FindRestBinding(module_->typeRegistry(), *function));
  }
  std::vector<std::string> names;
  for (const BindingFunctionEntry* entry : entries) names.emplace_back(Val(entry->function.name));
  // Names come from the method and the path: Get with /test/v1/items/{id} gives
  // GetTestV1ItemsById, while the Other method adds no prefix.
  EXPECT_EQ(names, (std::vector<std::string>{"GetTestV1ItemsById", "PostTestV1Items", "DeleteTestV1Items",
                                             "TestV1Purge", "GetTestV1Wait"}));
}

TEST_F(FunctionEntries, EachEntryCarriesItsRestDescription) {
  struct Case {
    const char* name;
    const char* path;
    std::uint32_t method;
    std::vector<std::uint32_t> locations;
    std::uint8_t flags;
    std::vector<std::vector<std::string>> textLists;
    const char* methodText;
  };
  // Method codes here are Get 2, Post 6, Delete 1 and Other 8; location codes are path 2, query 1,
  // unplaced 0, header 4 and body 5.
  const Case cases[] = {
      {"GetTestV1ItemsById", "/test/v1/items/{id}", 2, {2}, 0, {}, ""},
      {"PostTestV1Items", "/test/v1/items", 6, {5, 4}, 0, {}, ""},
      {"DeleteTestV1Items", "/test/v1/items", 1, {1, 0}, 0, {}, ""},
      {"TestV1Purge", "/test/v1/purge", 8, {}, 5, {{"a", "b"}, {"c"}}, "PURGE"},
      {"GetTestV1Wait", "/test/v1/wait", 2, {}, 0, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BindingFunctionEntry* entry = EntryNamed(table(), c.name);
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(Val(entry->pathTemplate), c.path);
    EXPECT_EQ(Val(entry->method), c.method);
    EXPECT_EQ(Val(entry->flags), c.flags);
    EXPECT_STREQ(Val(entry->methodText), c.methodText);

    std::vector<std::uint32_t> locations;
    // One location node per argument, in the order the arguments were declared.
    for (auto* location = Val(entry->locations); location != nullptr; location = Val(location->next))
      locations.push_back(Val(location->location));
    EXPECT_EQ(locations, c.locations);

    std::vector<std::vector<std::string>> lists;
    for (auto* list = Val(entry->textLists); list != nullptr; list = Val(list->next)) {
      std::vector<std::string>& texts = lists.emplace_back();
      for (std::uint32_t t = 0; t < Val(list->count); ++t) texts.emplace_back(Val(list->texts)[t]);
    }
    EXPECT_EQ(lists, c.textLists);
    // textListCount agrees with the length of the textLists chain.
    EXPECT_EQ(Val(entry->textListCount), c.textLists.size());
  }
}

TEST_F(FunctionEntries, TheHostCallsAFunctionThroughItsEntry) {
  const Answered item = Call(*EntryNamed(table(), "GetTestV1ItemsById"), 2, "/test/v1/items/7");
  EXPECT_FALSE(item.failed) << item.text;
  EXPECT_EQ(item.text, "item 7");

  const RestHeader trace{"x-trace", "t1"};
  const Answered posted =
      Call(*EntryNamed(table(), "PostTestV1Items"), 6, "/test/v1/items", "{\"name\":\"box\"}", &trace, 1);
  EXPECT_FALSE(posted.failed) << posted.text;
  EXPECT_EQ(posted.text, "box t1");

  // A POST sent to the GET function's entry is refused with "Invalid function" and 404 rather than
  // being routed to another function.
  const Answered wrongMethod = Call(*EntryNamed(table(), "GetTestV1ItemsById"), 6, "/test/v1/items/7");
  EXPECT_TRUE(wrongMethod.failed);
  EXPECT_EQ(wrongMethod.text, "Invalid function");
  EXPECT_EQ(wrongMethod.status, 404);
}

TEST_F(FunctionEntries, AContextThatIsNotLiveIsAnUnknownFunction) {
  // Same registry and module as a real context, but not one the module handed out, so dispatch
  // must reject it; the copied entry differs from the real one only in this context.
  PluginDispatchContext stranger;
  stranger.registry = &module_->typeRegistry();
  stranger.module = module_;
  BindingFunctionEntry entry{};
  std::memcpy(&entry, EntryNamed(table(), "GetTestV1ItemsById"), sizeof entry);
  entry.function.context = &stranger;
  const Answered answered = Call(entry, 2, "/test/v1/items/7");
  EXPECT_TRUE(answered.failed);
  EXPECT_EQ(answered.text, "Invalid function");
  EXPECT_EQ(answered.status, 404);
}

// A module whose one route throws.
class ThrowingModule : public AppModule {
 public:
  // The handler throws instead of returning a result.
  void RegisterApi() override {
    RegisterRoute(
        typeRegistry(), HttpMethod::Get, "/test/v1/throws",
        []() -> RemotingTypedResult<std::string> { throw std::runtime_error("handler broke"); }, categoryPath());
  }
};

class ThrowingEntry : public Testing::ModuleOnHost<ThrowingModule> {};

// The entry's one guard answers what the handler threw, and a call without a
// request record as one for an unknown function.
TEST_F(ThrowingEntry, AnswersWhatTheHandlerThrewAndAMissingRequest) {
  const BindingFunctionEntry* entry = EntryNamed(module_->bindingTable(), "GetTestV1Throws");
  ASSERT_NE(entry, nullptr);
  const Answered thrown = Call(*entry, MethodCode(HttpMethod::Get), "/test/v1/throws");
  EXPECT_TRUE(thrown.failed);
  EXPECT_EQ(thrown.text, "handler broke");
  // A handler that threw fails with its exception text and status 0, unlike the 404 given for an
  // unknown function.
  EXPECT_EQ(thrown.status, 0);

  RestResponseRecord response{};
  // Without a request record the entry answers as for an unknown function and still sets a
  // release, which the test then calls.
  Val(entry->dispatch)(&response, nullptr);
  EXPECT_EQ(response.failed, 1);
  EXPECT_STREQ(Val(response.error), "Invalid function");
  EXPECT_EQ(Val(response.status), 404);
  response.release(&response);

  Val(entry->dispatch)(nullptr, nullptr);  // nothing to answer into: nothing happens
}

class StoppedWhileAwaiting : public FunctionEntries {
 protected:
  void SetUp() override {
    FunctionEntries::SetUp();
    // Lets the tests see when the destructor runs.
    module_->destroyed = &destroyed_;
    // Every request, the uuid route's too, is answered "uuid-1".
    host_.SetRestAnswer(RestAnswer::Value(FlatValue::Text("uuid-1")));
    host_.SetRestAnswer(Host::kServiceProxyRoute, RestAnswer::Value(FlatValue::Text("uuid-1")));
  }

  std::atomic<bool> destroyed_{false};
};

// The host stops the plug-in from inside HostYield, while a route handler of
// the same module is awaiting its answer further up the thread: the await
// hears "Finalizing", the handler answers on a live object, and the object
// goes only when the call has returned.
TEST_F(StoppedWhileAwaiting, FromInsideTheAwait) {
  bool aliveAfterStop = false;
  bool stopped = false;
  // The first yield stops the plug-in; stopped keeps later yields from stopping it again.
  host_.EveryYield([&] {
    if (stopped) return;
    stopped = true;
    StopPlugin(module_);
    // Read right after StopPlugin returns, while the call is still in flight, so the object must
    // still exist.
    aliveAfterStop = !destroyed_.load();
  });
  const BindingFunctionEntry& entry = *EntryNamed(table(), "GetTestV1Wait");
  const Answered answered = Call(entry, 2, "/test/v1/wait");
  EXPECT_TRUE(stopped);
  EXPECT_TRUE(aliveAfterStop);
  EXPECT_TRUE(answered.failed);
  EXPECT_EQ(answered.text, "Finalizing");
  EXPECT_EQ(answered.status, 404);
  // Once Call has returned the in-flight work is over, and only then is the object gone.
  EXPECT_TRUE(destroyed_.load());
  // The module is already destroyed, so the fixture's pointer to it is cleared.
  module_ = nullptr;
}

// The same with the stop on another host thread.
TEST_F(StoppedWhileAwaiting, FromAnotherThread) {
  // Each yield sleeps briefly, keeping the await pending while the main thread stops the plug-in.
  host_.EveryYield([] { std::this_thread::sleep_for(std::chrono::microseconds(200)); });
  // A copy, so that the caller thread reads the entry from its own stack rather than from the
  // module's table during the stop.
  const BindingFunctionEntry entry = *EntryNamed(table(), "GetTestV1Wait");
  Answered answered;
  std::thread caller([&] { answered = Call(entry, 2, "/test/v1/wait"); });
  while (module_->InFlightCount() == 0) std::this_thread::yield();
  StopPlugin(module_);
  caller.join();
  EXPECT_TRUE(answered.failed);
  EXPECT_EQ(answered.text, "Finalizing");
  EXPECT_TRUE(destroyed_.load());
  module_ = nullptr;
}

}  // namespace
}  // namespace Vexa

namespace Vexa::RuntimeTest {
namespace {

using Host::FlatValue;
using Host::FunctionAnswer;
using Host::FunctionEntryView;
using Host::FunctionRequest;

// Each hosted case starts the test module before it runs.
class HostedFunctionEntries : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    StartModule();
  }
};

TEST_F(HostedFunctionEntries, EveryRouteIsAnEntryWithItsRestDescription) {
  struct Expected {
    const char* name;
    const char* path;
    std::uint32_t method;
    std::vector<std::uint32_t> locations;
    std::vector<std::string> arguments;
  };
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
  const Host::BindingTableView& table = host_.bindingTable();
  // The host lists in problems whatever it could not read from the table; an empty list means it
  // read every part.
  EXPECT_TRUE(table.problems.empty()) << ::testing::PrintToString(table.problems);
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
    EXPECT_EQ(function.reserved, 0u);
    EXPECT_EQ(function.tags, (std::vector<std::string>{"Plugins", "Plugin runtime-test"}));
    EXPECT_NE(function.dispatch, nullptr);
    EXPECT_NE(function.context, nullptr);
    contexts.push_back(function.context);
  }
  // Each function is told apart by its own context.
  std::sort(contexts.begin(), contexts.end());
  EXPECT_EQ(std::unique(contexts.begin(), contexts.end()), contexts.end());

  const FunctionEntryView* purge = table.Find(TestModule::kPurge);
  ASSERT_NE(purge, nullptr);
  // methodText is optional; of the functions checked here, only the purge function has one.
  EXPECT_EQ(purge->methodText, std::optional<std::string>("PURGE"));
  EXPECT_EQ(purge->flags, 5u);
  EXPECT_EQ(purge->textListCount, 2u);
  EXPECT_EQ(purge->textLists, (std::vector<std::vector<std::string>>{{"a", "b"}, {"c"}}));
  EXPECT_EQ(table.Find(TestModule::kEcho)->flags, 0u);
  EXPECT_EQ(table.Find(TestModule::kEcho)->textListCount, 0u);
}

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

TEST_F(HostedFunctionEntries, EachKindOfArgumentReachesItsHandler) {
  struct Case {
    const char* function;
    FunctionRequest request;
    FlatValue value;          // on success
    std::string error{};      // else
    std::int32_t status = 0;  // of a failure
  };
  // Path arguments are percent-decoded (a%2Fb reaches the handler as a/b), an unknown query
  // argument fails with its name, a JSON body is accepted with a charset parameter but text/plain
  // is refused, and an argument without a name is taken by position.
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
         // With method code 8 the verb is carried only in methodText.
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
    // Every answer, failed or not, is released through the plug-in's release function.
    EXPECT_TRUE(answer.released);
    EXPECT_EQ(answer.valueProblem, "");
    if (c.error.empty()) {
      EXPECT_FALSE(answer.failed) << answer.error;
      EXPECT_EQ(answer.value, c.value) << answer.value.Describe();
    } else {
      EXPECT_TRUE(answer.failed);
      EXPECT_EQ(answer.error, c.error);
      EXPECT_EQ(answer.status, c.status);
      EXPECT_TRUE(answer.value.IsEmpty());
    }
  }
}

TEST_F(HostedFunctionEntries, CallsFromManyHostThreadsAtOnce) {
  std::vector<std::future<FunctionAnswer>> answers;
  // Each of the 32 concurrent calls has its own text and count, so an answer delivered to the
  // wrong call shows up as a mismatch.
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
    // Echo answers count plus one, as in the single echo case where 2 becomes 3.
    EXPECT_EQ(count->signedValue(), i + 1);
  }
}

}  // namespace
}  // namespace Vexa::RuntimeTest
