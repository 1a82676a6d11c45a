// The module's REST calls to the host: the request record, the host's answers
// inline and streamed, the four failure texts, and the release of every
// answer.
#include "plugin/rest_client.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "binding/types/type_registry.h"
#include "codecs/json.h"
#include "tests/plugin/started_module.h"

namespace Vexa {
namespace {

using Answer = Testing::FakeHostTable::Answer;
using Chunk = Testing::FakeHostTable::Chunk;
using WaitStep = Testing::FakeHostTable::WaitStep;

// A native structure no registry knows: it cannot become a value.
struct Unregistered {
  std::int32_t size = 0;
};

class RestClient : public Testing::StartedModule<> {};

TEST_F(RestClient, GetWithoutArgumentsSendsNoArgumentArray) {
  host_.answers["/qel-login/v1/session"] = Answer::Text("signed in");
  MaybeType<Failure, std::string> answer = module_->Request<std::string>(HttpMethod::Get, "/qel-login/v1/session");
  ASSERT_TRUE(answer.HasValue()) << answer.GetFailure().Message();
  EXPECT_EQ(answer.Value(), "signed in");

  ASSERT_EQ(host_.requests.size(), 1u);
  const auto& request = host_.requests[0];
  EXPECT_EQ(request.method, 2);
  EXPECT_EQ(request.url, "/qel-login/v1/session");
  EXPECT_TRUE(request.argumentsNull);
  EXPECT_EQ(request.argumentCount, 0u);
  EXPECT_EQ(request.moduleHandle, 0x77u);
  EXPECT_TRUE(request.unusedZero);
  EXPECT_EQ(host_.releases, 1);
}

TEST_F(RestClient, ArgumentsArePositionalInTheOrderGiven) {
  const MaybeType<Failure, void> sent = module_->Execute(HttpMethod::Post, "/x", std::string("avs.accountverification"),
                                                         std::string("device"), std::uint32_t{0x77}, std::string("{}"));
  ASSERT_TRUE(sent.HasValue());
  ASSERT_EQ(host_.requests.size(), 1u);
  const auto& request = host_.requests[0];
  EXPECT_EQ(request.method, 6);
  ASSERT_EQ(request.argumentCount, 4u);
  EXPECT_TRUE(request.argumentNamesNull);
  ASSERT_EQ(request.arguments.size(), 4u);
  EXPECT_EQ(request.arguments[0].GetString(), "avs.accountverification");
  EXPECT_EQ(request.arguments[1].GetString(), "device");
  EXPECT_EQ(request.arguments[2].GetUnsigned(), 0x77u);
  EXPECT_EQ(request.arguments[3].GetString(), "{}");
}

// The method's code in the record and its text in the messages.
TEST_F(RestClient, MethodsByCodeAndText) {
  struct Case {
    HttpMethod method;
    std::int32_t code;
    const char* message;
  };
  const Case cases[] = {
      {HttpMethod::Delete, 1, "Error response for DELETE /a: Not found"},
      {HttpMethod::Get, 2, "Error response for GET /a: Not found"},
      {HttpMethod::Head, 3, "Error response for HEAD /a: Not found"},
      {HttpMethod::Options, 4, "Error response for OPTIONS /a: Not found"},
      {HttpMethod::Patch, 5, "Error response for PATCH /a: Not found"},
      {HttpMethod::Post, 6, "Error response for POST /a: Not found"},
      {HttpMethod::Put, 7, "Error response for PUT /a: Not found"},
      {HttpMethod::Other, 8, "Error response for  /a: Not found"},
      {static_cast<HttpMethod>(42), 0, "Error response for  /a: Not found"},
  };
  host_.answers["/a"] = Answer::Error("Not found", 404);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    host_.requests.clear();
    MaybeType<Failure, std::string> answer = module_->Request<std::string>(c.method, "/a");
    ASSERT_EQ(host_.requests.size(), 1u);
    EXPECT_EQ(host_.requests[0].method, c.code);
    ASSERT_TRUE(answer.HasFailure());
    EXPECT_EQ(answer.GetFailure().Code(), 404);
    EXPECT_EQ(answer.GetFailure().Message(), c.message);
  }
}

TEST_F(RestClient, HostErrorKeepsItsStatusAndNamesTheCall) {
  host_.answers["/a"] = Answer::Error("Not found", 404);
  MaybeType<Failure, std::string> answer = module_->Request<std::string>(HttpMethod::Get, "/a");
  ASSERT_TRUE(answer.HasFailure());
  const Failure& failure = answer.GetFailure();
  EXPECT_EQ(failure.Code(), 404);
  EXPECT_EQ(failure.Message(), "Error response for GET /a: Not found");
  EXPECT_EQ(failure.Parameters().at("method").AsText(), "GET");
  EXPECT_EQ(failure.Parameters().at("url").AsText(), "/a");
  EXPECT_EQ(failure.Parameters().at("error").AsText(), "Not found");
  EXPECT_EQ(host_.releases, 1);
}

TEST_F(RestClient, AnArgumentThatDoesNotConvertSendsNothing) {
  MaybeType<Failure, std::string> answer =
      module_->Request<std::string>(HttpMethod::Post, "/x", std::string("first"), Unregistered{});
  ASSERT_TRUE(answer.HasFailure());
  EXPECT_EQ(answer.GetFailure().Code(), 400);
  EXPECT_EQ(answer.GetFailure().Message(),
            "Request not sent: Error converting parameters for POST /x: "
            "Couldn't convert native value because it's an unregistered structure.");
  EXPECT_TRUE(host_.requests.empty());
  EXPECT_EQ(host_.releases, 0);
}

TEST_F(RestClient, AnAnswerThatDoesNotConvertNamesTheResult) {
  host_.answers["/n"] = Answer::Text("seven");
  MaybeType<Failure, std::int32_t> answer = module_->Request<std::int32_t>(HttpMethod::Get, "/n");
  ASSERT_TRUE(answer.HasFailure());
  std::int32_t unused = 0;
  BindingProperty seven;
  seven.SetString("seven");
  const BindingResult expected = FromValue(unused, seven, "<result>", module_->typeRegistry());
  ASSERT_TRUE(expected.Failed());
  EXPECT_EQ(answer.GetFailure().Code(), 0);
  EXPECT_EQ(answer.GetFailure().Message(), "Error converting response for GET /n: " + expected.ErrorMessage());
  EXPECT_EQ(host_.releases, 1);
}

TEST_F(RestClient, StreamedAnswers) {
  // A JSON text of exactly one read.
  const std::string fullChunk = "\"" + std::string(4094, 'a') + "\"";
  ASSERT_EQ(fullChunk.size(), 4096u);
  struct Case {
    const char* name;
    std::vector<Chunk> chunks;
    std::uint32_t expectedLength;
    bool withClose;
    // The JSON the value is written as, or the failure's message.
    std::string expected;
    bool fails;
    int reads;
    int yields;
  };
  const Case cases[] = {
      {"a full read with more set, then an empty last read",
       {{fullChunk, true}, {"", false}},
       4096,
       true,
       fullChunk,
       false,
       2,
       0},
      {"short reads with more to come yield between them",
       {{"[1,", true}, {"2,", true}, {"3]", false}},
       7,
       true,
       "[1,2,3]",
       false,
       3,
       2},
      {"a read error on the second call",
       {{"[1,", true}, {"", false, true}},
       0,
       true,
       "Error reading streamed response for GET /s: Stream read error",
       true,
       2,
       1},
      {"text that is not JSON",
       {{"[1,", false}},
       0,
       true,
       "Error reading streamed response for GET /s: " + FromJson("[1,").ErrorMessage(),
       true,
       1,
       0},
      {"a length hint far beyond the stream", {{"true", false}}, 0xFFFFFFFFu, true, "true", false, 1, 0},
      {"a stream without a close function", {{"1", false}}, 0, false, "1", false, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Answer answer = Answer::Stream(c.chunks);
    answer.expectedLength = c.expectedLength;
    answer.withClose = c.withClose;
    host_.answers["/s"] = answer;
    host_.reads = host_.closes = host_.releases = 0;
    host_.waits.clear();

    MaybeType<Failure, BindingProperty> read = module_->Request<BindingProperty>(HttpMethod::Get, "/s");
    if (c.fails) {
      ASSERT_TRUE(read.HasFailure());
      EXPECT_EQ(read.GetFailure().Code(), 0);
      EXPECT_EQ(read.GetFailure().Message(), c.expected);
    } else {
      ASSERT_TRUE(read.HasValue()) << read.GetFailure().Message();
      EXPECT_EQ(ToJson(read.Value()), c.expected);
    }
    EXPECT_EQ(host_.reads, c.reads);
    EXPECT_EQ(host_.closes, c.withClose ? 1 : 0);
    EXPECT_EQ(host_.releases, 1);
    std::vector<Testing::FakeHostTable::Wait> expectedWaits;
    for (int i = 0; i < c.yields; ++i) {
      expectedWaits.push_back({WaitStep::Begin, "Wait: yield", 0});
      expectedWaits.push_back({WaitStep::Yield, "", 0});
      expectedWaits.push_back({WaitStep::End, "", 0});
    }
    EXPECT_EQ(host_.waits, expectedWaits);
  }
}

// The host frees a stream only through its close function: one that is not
// read (its body is ignored, or the call failed) is closed unread.
TEST_F(RestClient, AStreamThatIsNotReadIsClosed) {
  host_.answers["/s"] = Answer::Stream({{"\"ignored\"", false}});
  EXPECT_TRUE(module_->Execute(HttpMethod::Post, "/s").HasValue());
  EXPECT_EQ(host_.reads, 0);
  EXPECT_EQ(host_.closes, 1);
  EXPECT_EQ(host_.releases, 1);

  Answer failed = Answer::Stream({{"\"ignored\"", false}});
  failed.error = "busy";
  failed.status = 503;
  host_.answers["/s"] = failed;
  EXPECT_TRUE(module_->Request<std::string>(HttpMethod::Get, "/s").HasFailure());
  EXPECT_EQ(host_.reads, 0);
  EXPECT_EQ(host_.closes, 2);
  EXPECT_EQ(host_.releases, 2);
}

TEST_F(RestClient, TheAnswerIsReleasedOnceOnEveryPathAfterTheHostAnswered) {
  struct Case {
    const char* name;
    Answer answer;
    bool execute;
  };
  const Case cases[] = {
      {"Request, success", Answer::Text("ok"), false},
      {"Request, host error", Answer::Error("busy", 503), false},
      {"Request, answer not converted", Answer::Inline(BindingProperty()), false},
      {"Request, stream", Answer::Stream({{"\"ok\"", false}}), false},
      {"Request, stream read error", Answer::Stream({{"", false, true}}), false},
      {"Execute, success", Answer::Text("ignored"), true},
      {"Execute, host error", Answer::Error("busy", 503), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.answers["/r"] = c.answer;
    host_.releases = 0;
    if (c.execute) {
      (void)module_->Execute(HttpMethod::Post, "/r");
    } else {
      // An empty answer does not convert to a structure.
      (void)module_->Request<PluginServiceProxyResponse>(HttpMethod::Get, "/r");
    }
    EXPECT_EQ(host_.releases, 1);
  }

  // An answer without a release function is simply left alone.
  Answer unreleased = Answer::Text("ok");
  unreleased.withRelease = false;
  host_.answers["/r"] = unreleased;
  host_.releases = 0;
  EXPECT_TRUE(module_->Request<std::string>(HttpMethod::Get, "/r").HasValue());
  EXPECT_EQ(host_.releases, 0);
}

// Texts, integers and truth values are flattened without a value in between;
// the host must see exactly what flattening their values gives.
TEST_F(RestClient, ArgumentsFlattenAsTheirValuesWould) {
  const TypeRegistry& registry = module_->typeRegistry();
  const auto check = [&](const auto& argument) {
    HostValue direct;
    std::string error;
    ASSERT_TRUE(RestClientDetail::Flatten(argument, registry, direct, error));
    BindingResult value = ToValue(argument, registry);
    ASSERT_TRUE(value.Succeeded());
    HostValue viaValue = ToHostValue(value.Value(), &registry);
    EXPECT_EQ(direct.kind, viaValue.kind);
    if (direct.kind == static_cast<std::uint32_t>(HostValueKind::OwnedString)) {
      ASSERT_EQ(direct.span.count, viaValue.span.count);
      EXPECT_EQ(std::memcmp(direct.span.data, viaValue.span.data, direct.span.count + 1), 0);
    } else {
      // By value: the payload sits below its alignment on 64-bit builds.
      const std::uint64_t directBits = direct.unsignedValue;
      const std::uint64_t viaValueBits = viaValue.unsignedValue;
      EXPECT_EQ(directBits, viaValueBits);
    }
    DestroyHostValue(direct);
    DestroyHostValue(viaValue);
  };
  for (const std::string& text :
       {std::string(), std::string("device"), std::string("a\0b", 3), std::string(300, 'x')}) {
    SCOPED_TRACE(text);
    check(text);
  }
  check(true);
  check(false);
  check(std::int32_t{-2147483647 - 1});
  check(std::int64_t{-5});
  check(std::uint32_t{0x77});
  check(std::uint64_t{~0ull});
}

TEST_F(RestClient, SendRequestLeavesTheAnswerToItsCaller) {
  host_.answers["/a"] = Answer::Text("kept");
  RestResponseRecord response;
  const MaybeType<Failure, void> sent = module_->SendRequest(response, HttpMethod::Get, "/a");
  ASSERT_TRUE(sent.HasValue());
  EXPECT_EQ(host_.releases, 0);
  const RestResponseRelease release = response.release;
  ASSERT_NE(release, nullptr);
  HostValue body;
  std::memcpy(&body, reinterpret_cast<const unsigned char*>(&response) + offsetof(RestResponseRecord, value),
              sizeof body);
  EXPECT_EQ(FromHostValue(body, "body").Value().GetString(), "kept");
  release(&response);
  EXPECT_EQ(host_.releases, 1);
}

}  // namespace
}  // namespace Vexa
