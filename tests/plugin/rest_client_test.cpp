// The module's REST calls to the host: the request record, the host's answers
// inline and streamed, the four failure texts, and the release of every
// answer.
//
// Hosted* cases run the test module under the stand-in host: inline values, failures and streams of chosen chunk sizes,
// and what the module does with each answer (converted, released once, streams
// closed once, a yield between short reads while more may follow).
#include "vexa/plugin/rest_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "vexa/binding/types/type_registry.h"
#include "vexa/codecs/json.h"
#include "vexa/plugin/awaiting.h"
#include "tests/plugin/hosted_module.h"
#include "tests/plugin/module_on_host.h"

namespace Vexa {
namespace {

using Host::FlatValue;
using Host::RestAnswer;
using Host::WaitStep;

// A native structure no registry knows: it cannot become a value.
struct Unregistered {
  // A plain field the registry does not know about; the conversion error below names it an
  // unregistered structure.
  std::int32_t size = 0;
};

class RestClient : public Testing::ModuleOnHost<> {
 protected:
  // What the module did with the host's answers since the last Forget.
  struct Counts {
    std::uint32_t reads = 0;
    std::uint32_t closes = 0;
    std::uint32_t releases = 0;
  };
  Counts Answers() const {
    Counts counts;
    for (const Host::RestCall& call : host_.RestCalls()) {
      counts.reads += call.streamReads;
      counts.closes += call.streamCloses;
      counts.releases += call.releases;
    }
    return counts;
  }
  // Clears the host's records of calls but keeps the answers set by SetRestAnswer, which the
  // method table relies on when it sets one answer for every row.
  void Forget() { host_.rest().Clear(); }
};

// A wait call without its thread.
struct Wait {
  // A wait call's step, label and flag without its thread, so whole sequences compare with the
  // defaulted equality.
  WaitStep step;
  std::string label;
  std::uint32_t flag = 0;
  friend bool operator==(const Wait&, const Wait&) = default;
};

TEST_F(RestClient, GetWithoutArgumentsSendsNoArgumentArray) {
  host_.SetRestAnswer("/qel-login/v1/session", RestAnswer::Value(FlatValue::Text("signed in")));
  MaybeType<Failure, std::string> answer = module_->Request<std::string>(HttpMethod::Get, "/qel-login/v1/session");
  ASSERT_TRUE(answer.HasValue()) << answer.GetFailure().Message();
  EXPECT_EQ(answer.Value(), "signed in");

  const std::vector<Host::RestCall> requests = host_.RestCalls();
  ASSERT_EQ(requests.size(), 1u);
  const Host::RestCall& request = requests[0];
  EXPECT_EQ(request.method, 2u);
  EXPECT_EQ(request.url, "/qel-login/v1/session");
  // With no arguments the host sees a null array and a count of 0, not an empty array.
  EXPECT_TRUE(request.argumentsNull);
  EXPECT_EQ(request.argumentCount, 0u);
  // 0x77 is the fixture's kModuleHandle, passed with every call.
  EXPECT_EQ(request.moduleHandle, 0x77u);
  EXPECT_TRUE(request.unusedZero);
  EXPECT_EQ(Answers().releases, 1u);
}

TEST_F(RestClient, ArgumentsArePositionalInTheOrderGiven) {
  // Four arguments of three types go out as four positional values, POST being code 6 in the
  // record.
  const MaybeType<Failure, void> sent = module_->Execute(HttpMethod::Post, "/x", std::string("avs.accountverification"),
                                                         std::string("device"), std::uint32_t{0x77}, std::string("{}"));
  ASSERT_TRUE(sent.HasValue());
  const std::vector<Host::RestCall> requests = host_.RestCalls();
  ASSERT_EQ(requests.size(), 1u);
  const Host::RestCall& request = requests[0];
  EXPECT_EQ(request.method, 6u);
  ASSERT_EQ(request.argumentCount, 4u);
  // Arguments carry no names: only their position matters.
  EXPECT_TRUE(request.argumentNamesNull);
  ASSERT_EQ(request.arguments.size(), 4u);
  EXPECT_EQ(Testing::PropertyOf(request.arguments[0]).GetString(), "avs.accountverification");
  EXPECT_EQ(Testing::PropertyOf(request.arguments[1]).GetString(), "device");
  EXPECT_EQ(Testing::PropertyOf(request.arguments[2]).GetUnsigned(), 0x77u);
  EXPECT_EQ(Testing::PropertyOf(request.arguments[3]).GetString(), "{}");
}

// The method's code in the record and its text in the messages.
TEST_F(RestClient, MethodsByCodeAndText) {
  struct Case {
    HttpMethod method;
    std::int32_t code;
    const char* message;
  };
  // Codes 1 to 8 follow the order Delete, Get, Head, Options, Patch, Post, Put, Other. Other and
  // the out-of-range 42 both have empty method text, hence the two spaces in their messages, and
  // 42 is sent as code 0.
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
  host_.SetRestAnswer("/a", RestAnswer::Failure("Not found", 404));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Forget();
    MaybeType<Failure, std::string> answer = module_->Request<std::string>(c.method, "/a");
    const std::vector<Host::RestCall> requests = host_.RestCalls();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(static_cast<std::int32_t>(requests[0].method), c.code);
    ASSERT_TRUE(answer.HasFailure());
    EXPECT_EQ(answer.GetFailure().Code(), 404);
    EXPECT_EQ(answer.GetFailure().Message(), c.message);
  }
}

TEST_F(RestClient, HostErrorKeepsItsStatusAndNamesTheCall) {
  host_.SetRestAnswer("/a", RestAnswer::Failure("Not found", 404));
  MaybeType<Failure, std::string> answer = module_->Request<std::string>(HttpMethod::Get, "/a");
  ASSERT_TRUE(answer.HasFailure());
  const Failure& failure = answer.GetFailure();
  EXPECT_EQ(failure.Code(), 404);
  EXPECT_EQ(failure.Message(), "Error response for GET /a: Not found");
  // Besides the message, the failure keeps the method, url and host error as separate parameters.
  EXPECT_EQ(failure.Parameters().at("method").AsText(), "GET");
  EXPECT_EQ(failure.Parameters().at("url").AsText(), "/a");
  EXPECT_EQ(failure.Parameters().at("error").AsText(), "Not found");
  EXPECT_EQ(Answers().releases, 1u);
}

TEST_F(RestClient, AnArgumentThatDoesNotConvertSendsNothing) {
  // The second argument cannot be converted, so nothing is sent: code 400, no call recorded and no
  // answer to release.
  MaybeType<Failure, std::string> answer =
      module_->Request<std::string>(HttpMethod::Post, "/x", std::string("first"), Unregistered{});
  ASSERT_TRUE(answer.HasFailure());
  EXPECT_EQ(answer.GetFailure().Code(), 400);
  EXPECT_EQ(answer.GetFailure().Message(),
            "Request not sent: Error converting parameters for POST /x: "
            "Couldn't convert native value because it's an unregistered structure.");
  EXPECT_TRUE(host_.RestCalls().empty());
  EXPECT_EQ(Answers().releases, 0u);
}

TEST_F(RestClient, AnAnswerThatDoesNotConvertNamesTheResult) {
  host_.SetRestAnswer("/n", RestAnswer::Value(FlatValue::Text("seven")));
  MaybeType<Failure, std::int32_t> answer = module_->Request<std::int32_t>(HttpMethod::Get, "/n");
  ASSERT_TRUE(answer.HasFailure());
  std::int32_t unused = 0;
  BindingProperty seven;
  seven.SetString("seven");
  // The expected text comes from the same conversion with the label "<result>", so the test
  // follows the converter's wording instead of copying it; the code stays 0 since the host did not
  // fail.
  const BindingResult expected = FromValue(unused, seven, "<result>", module_->typeRegistry());
  ASSERT_TRUE(expected.Failed());
  EXPECT_EQ(answer.GetFailure().Code(), 0);
  EXPECT_EQ(answer.GetFailure().Message(), "Error converting response for GET /n: " + expected.ErrorMessage());
  EXPECT_EQ(Answers().releases, 1u);
}

TEST_F(RestClient, StreamedAnswers) {
  // A JSON text of exactly one read.
  const std::string fullChunk = "\"" + std::string(4094, 'a') + "\"";
  ASSERT_EQ(fullChunk.size(), 4096u);
  struct Case {
    const char* name;
    RestAnswer stream;
    std::uint32_t expectedLength;
    bool withClose;
    // The JSON the value is written as, or the failure's message.
    std::string expected;
    bool fails;
    int reads;
    int yields;
  };
  // reads and yields are counted on the host. In the second row three short reads with more to
  // come yield twice, after the first and second but not after the last; the read error on the
  // second read follows one short read, so one yield. The huge length hint does not change what is
  // read, and a stream without a close function is never closed.
  const Case cases[] = {
      {"a full read with more set, then an empty last read",
       RestAnswer::Stream({fullChunk, ""}),
       4096,
       true,
       fullChunk,
       false,
       2,
       0},
      {"short reads with more to come yield between them",
       RestAnswer::Stream({"[1,", "2,", "3]"}),
       7,
       true,
       "[1,2,3]",
       false,
       3,
       2},
      {"a read error on the second call",
       RestAnswer::Stream({"[1,", ""}).FailingAt(1),
       0,
       true,
       "Error reading streamed response for GET /s: Stream read error",
       true,
       2,
       1},
      {"text that is not JSON",
       RestAnswer::Stream({"[1,"}),
       0,
       true,
       "Error reading streamed response for GET /s: " + FromJson("[1,").ErrorMessage(),
       true,
       1,
       0},
      {"a length hint far beyond the stream", RestAnswer::Stream({"true"}), 0xFFFFFFFFu, true, "true", false, 1, 0},
      {"a stream without a close function", RestAnswer::Stream({"1"}), 0, false, "1", false, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Announcing sets the length the host reports for the stream before any read.
    RestAnswer answer = c.stream.Announcing(c.expectedLength);
    host_.SetRestAnswer("/s", c.withClose ? answer : answer.WithoutClose());
    Forget();
    // Clears the wait records, so WaitCalls below holds only this row's waits.
    host_.time().Clear();

    MaybeType<Failure, BindingProperty> read = module_->Request<BindingProperty>(HttpMethod::Get, "/s");
    if (c.fails) {
      ASSERT_TRUE(read.HasFailure());
      EXPECT_EQ(read.GetFailure().Code(), 0);
      EXPECT_EQ(read.GetFailure().Message(), c.expected);
    } else {
      ASSERT_TRUE(read.HasValue()) << read.GetFailure().Message();
      EXPECT_EQ(ToJson(read.Value()), c.expected);
    }
    const Counts counts = Answers();
    EXPECT_EQ(counts.reads, static_cast<std::uint32_t>(c.reads));
    EXPECT_EQ(counts.closes, c.withClose ? 1u : 0u);
    EXPECT_EQ(counts.releases, 1u);
    // Each yield is recorded as three wait calls: a begin labelled "Wait: yield", the yield, and
    // an end.
    std::vector<Wait> expectedWaits;
    for (int i = 0; i < c.yields; ++i) {
      expectedWaits.push_back({WaitStep::kBegin, "Wait: yield", 0});
      expectedWaits.push_back({WaitStep::kYield, "", 0});
      expectedWaits.push_back({WaitStep::kEnd, "", 0});
    }
    std::vector<Wait> waits;
    for (const Host::WaitCall& call : host_.WaitCalls()) waits.push_back({call.step, call.label, call.flag});
    EXPECT_EQ(waits, expectedWaits);
  }
}

// The host frees a stream only through its close function: one that is not
// read (its body is ignored, or the call failed) is closed unread.
TEST_F(RestClient, AStreamThatIsNotReadIsClosed) {
  host_.SetRestAnswer("/s", RestAnswer::Stream({"\"ignored\""}));
  // Execute ignores the body, so the stream is closed without a read.
  EXPECT_TRUE(module_->Execute(HttpMethod::Post, "/s").HasValue());
  EXPECT_EQ(Answers().reads, 0u);
  EXPECT_EQ(Answers().closes, 1u);
  EXPECT_EQ(Answers().releases, 1u);

  // Forget is not called before this, so closes and releases are cumulative, 2 each, after a
  // failed call whose stream is closed unread.
  host_.SetRestAnswer("/s", RestAnswer::Stream({"\"ignored\""}).WithError("busy", 503));
  EXPECT_TRUE(module_->Request<std::string>(HttpMethod::Get, "/s").HasFailure());
  EXPECT_EQ(Answers().reads, 0u);
  EXPECT_EQ(Answers().closes, 2u);
  EXPECT_EQ(Answers().releases, 2u);
}

TEST_F(RestClient, TheAnswerIsReleasedOnceOnEveryPathAfterTheHostAnswered) {
  struct Case {
    const char* name;
    RestAnswer answer;
    bool execute;
  };
  // Every row is a path taken after the host answered; each must end in exactly one release.
  const Case cases[] = {
      {"Request, success", RestAnswer::Value(FlatValue::Text("ok")), false},
      {"Request, host error", RestAnswer::Failure("busy", 503), false},
      {"Request, answer not converted", RestAnswer::Value(), false},
      {"Request, stream", RestAnswer::Stream({"\"ok\""}), false},
      {"Request, stream read error", RestAnswer::Stream({""}).FailingAt(0), false},
      {"Execute, success", RestAnswer::Value(FlatValue::Text("ignored")), true},
      {"Execute, host error", RestAnswer::Failure("busy", 503), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.SetRestAnswer("/r", c.answer);
    Forget();
    if (c.execute) {
      (void)module_->Execute(HttpMethod::Post, "/r");
    } else {
      // An empty answer does not convert to a structure.
      (void)module_->Request<PluginServiceProxyResponse>(HttpMethod::Get, "/r");
    }
    EXPECT_EQ(Answers().releases, 1u);
  }

  // An answer without a release function is simply left alone.
  host_.SetRestAnswer("/r", RestAnswer::Value(FlatValue::Text("ok")).WithoutRelease());
  Forget();
  EXPECT_TRUE(module_->Request<std::string>(HttpMethod::Get, "/r").HasValue());
  EXPECT_EQ(Answers().releases, 0u);
}

// Texts, integers and truth values are flattened without a value in between;
// the host must see exactly what flattening their values gives.
TEST_F(RestClient, ArgumentsFlattenAsTheirValuesWould) {
  const TypeRegistry& registry = module_->typeRegistry();
  const auto check = [&](const auto& argument) {
    HostValue direct;
    std::string error;
    // Flattens the argument straight to a host value, to be compared with the route through a
    // value and ToHostValue.
    ASSERT_TRUE(RestClientDetail::Flatten(argument, registry, direct, error));
    BindingResult value = ToValue(argument, registry);
    ASSERT_TRUE(value.Succeeded());
    HostValue viaValue = ToHostValue(value.Value(), &registry);
    EXPECT_EQ(direct.kind, viaValue.kind);
    if (direct.kind == static_cast<std::uint32_t>(HostValueKind::OwnedString)) {
      ASSERT_EQ(direct.span.count, viaValue.span.count);
      // count + 1 bytes are compared, so the terminating byte after the text must match as well.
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
  // The empty text, one with an embedded NUL (length 3, so the stated length matters), a short one
  // and a 300-character one.
  for (const std::string& text :
       {std::string(), std::string("device"), std::string("a\0b", 3), std::string(300, 'x')}) {
    SCOPED_TRACE(text);
    check(text);
  }
  check(true);
  check(false);
  // The smallest 32-bit integer and the largest 64-bit unsigned test the extremes of the integer
  // kinds.
  check(std::int32_t{-2147483647 - 1});
  check(std::int64_t{-5});
  check(std::uint32_t{0x77});
  check(std::uint64_t{~0ull});
}

TEST_F(RestClient, SendRequestLeavesTheAnswerToItsCaller) {
  host_.SetRestAnswer("/a", RestAnswer::Value(FlatValue::Text("kept")));
  RestResponseRecord response;
  const MaybeType<Failure, void> sent = module_->SendRequest(response, HttpMethod::Get, "/a");
  ASSERT_TRUE(sent.HasValue());
  // SendRequest does not release the answer; the caller owns the record and must call its release
  // function once.
  EXPECT_EQ(Answers().releases, 0u);
  const RestResponseRelease release = response.release;
  ASSERT_NE(release, nullptr);
  HostValue body;
  // The value is copied out as bytes from its offset instead of read as a member, in the same way
  // as other fields that may sit below their alignment.
  std::memcpy(&body, reinterpret_cast<const unsigned char*>(&response) + offsetof(RestResponseRecord, value),
              sizeof body);
  EXPECT_EQ(FromHostValue(body, "body").Value().GetString(), "kept");
  release(&response);
  // The test's own release call is the only one the host records.
  EXPECT_EQ(Answers().releases, 1u);
}

}  // namespace
}  // namespace Vexa

namespace Vexa::RuntimeTest {
namespace {

using Host::FlatValue;
using Host::RestAnswer;
using Host::RestCall;

class HostedRestClient : public RuntimeTest {
 protected:
  // The module is started once per test, and the records of starting are cleared.
  void SetUp() override {
    RuntimeTest::SetUp();
    StartModule();
    host_.ClearRecords();
  }

  // The host's record of the only call to url.
  RestCall CallTo(const std::string& url) {
    // found stays default-made when no call matches, and the count check reports zero or more than
    // one.
    RestCall found;
    int seen = 0;
    for (const RestCall& call : host_.RestCalls())
      if (call.url == url) {
        found = call;
        ++seen;
      }
    EXPECT_EQ(seen, 1) << url;
    return found;
  }

  // Counts only the begin steps labelled "Wait: yield", one per yield.
  std::size_t YieldWaits() {
    std::size_t yields = 0;
    for (const Host::WaitCall& wait : host_.WaitCalls())
      if (wait.step == Host::WaitStep::kBegin && wait.label == "Wait: yield") ++yields;
    return yields;
  }
};

// A JSON text of exactly `size` bytes, {"name":"xxx…","level":7}, and the
// name it carries.
constexpr std::size_t kSettingsFrame = sizeof(R"({"name":"","level":7})") - 1;
// The name is padded with x so the text is exactly size bytes; SettingsJson(9000) carries 8979
// x's. size must be at least kSettingsFrame, or the subtraction wraps.
std::string SettingsJson(std::size_t size) {
  return R"({"name":")" + std::string(size - kSettingsFrame, 'x') + R"(","level":7})";
}
std::string NameIn(std::size_t size) { return std::string(size - kSettingsFrame, 'x'); }

// Splits text into pieces of the sizes given; the rest goes last.
std::vector<std::string> Pieces(const std::string& text, const std::vector<std::size_t>& sizes) {
  std::vector<std::string> pieces;
  std::size_t at = 0;
  for (std::size_t size : sizes) {
    pieces.push_back(text.substr(at, size));
    at = std::min(at + size, text.size());
  }
  pieces.push_back(text.substr(at));
  return pieces;
}

TEST_F(HostedRestClient, AnswersOfEveryKind) {
  const std::string big = SettingsJson(9000);
  struct Case {
    const char* name;
    RestAnswer answer;
    std::string value;    // the name read back, on success
    std::string error{};  // else the failure's message
    std::int32_t code = 0;
    std::size_t yields = 0;
    std::uint32_t reads = 0;
  };
  // Failure rows check only the start of the message, so the conversion and parser rows list just
  // their prefix; code defaults to 0, the code for failures the host did not report.
  const Case cases[] = {
      {"inline value",
       RestAnswer::Value(FlatValue::Map({{"name", FlatValue::Text("inline")}, {"level", FlatValue::Signed(2)}})),
       "inline"},
      {"failure", RestAnswer::Failure("Not found", 404), "", "Error response for GET /s: Not found", 404},
      {"inline value of the wrong shape", RestAnswer::Value(FlatValue::Text("nope")), "",
       "Error converting response for GET /s: "},
      // Full reads need no yield; each short one with more to come does.
      {"stream, full then short chunks", RestAnswer::Stream(Pieces(big, {4096, 100, 5000})), NameIn(9000), "", 0, 2, 5},
      {"stream, exactly one buffer then an empty last read", RestAnswer::Stream({SettingsJson(4096), ""}), NameIn(4096),
       "", 0, 0, 2},
      {"stream, read error on the second read", RestAnswer::Stream(Pieces(big, {4096})).FailingAt(1), "",
       "Error reading streamed response for GET /s: Stream read error", 0, 0, 2},
      {"stream that is not JSON", RestAnswer::Stream({"{\"name\":"}), "",
       "Error reading streamed response for GET /s: ", 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.ClearRecords();
    host_.SetRestAnswer("/s", c.answer);
    const MaybeType<Failure, Settings> result = module_->Request<Settings>(HttpMethod::Get, "/s");
    if (c.error.empty()) {
      ASSERT_TRUE(result.HasValue()) << result.GetFailure().Message();
      EXPECT_EQ(result.Value().name, c.value);
    } else {
      ASSERT_TRUE(result.HasFailure());
      // Parser and conversion texts are their layers' own: only the prefix here.
      EXPECT_EQ(std::string(result.GetFailure().Message()).substr(0, c.error.size()), c.error);
      EXPECT_EQ(result.GetFailure().Code(), c.code);
    }
    const RestCall call = CallTo("/s");
    EXPECT_EQ(call.method, 2u);
    EXPECT_EQ(call.argumentCount, 0u);
    // The hosted runtime uses the host's default module handle, not the fixture's 0x77.
    EXPECT_EQ(call.moduleHandle, Host::PluginHost::kDefaultModuleHandle);
    EXPECT_EQ(call.releases, 1u);
    const bool streamed = c.answer.kind == RestAnswer::Kind::kStream;
    // Only streamed answers have a stream to close; each must be closed exactly once.
    EXPECT_EQ(call.streamCloses, streamed ? 1u : 0u);
    if (streamed) {
      EXPECT_EQ(call.streamReads, c.reads);
    }
    EXPECT_EQ(YieldWaits(), c.yields);
  }
  // After all rows no wait is left open and no served stream is left unclosed.
  EXPECT_TRUE(host_.OpenWaits().empty());
  EXPECT_EQ(Host::ServedResponses::OpenStreams(), 0u);
}

TEST_F(HostedRestClient, ArgumentsReachTheHostInOrderAsFlatValues) {
  // The structured argument is flattened as a map, whose text field the host reads back.
  EchoMessage message{"hello", 3};
  const MaybeType<Failure, void> sent =
      module_->Execute(HttpMethod::Put, "/args", std::string("first"), message, std::int64_t{-9});
  ASSERT_TRUE(sent.HasValue());
  const RestCall call = CallTo("/args");
  // Code 7 is PUT, as in the method table.
  EXPECT_EQ(call.method, 7u);
  EXPECT_EQ(call.argumentProblem, "");
  ASSERT_EQ(call.arguments.size(), 3u);
  EXPECT_EQ(call.arguments[0], FlatValue::Text("first"));
  EXPECT_EQ(call.arguments[1].TextOf("text"), "hello");
  EXPECT_EQ(call.arguments[2], FlatValue::Signed(-9));
  EXPECT_EQ(call.releases, 1u);
}

TEST_F(HostedRestClient, TelemetryIsOnePostAnsweredAtOnce) {
  std::future<MaybeType<Failure, void>> sent = module_->SendTelemetry("loginStep", {{"step", [] {
                                                                                       BindingProperty three;
                                                                                       three.SetSigned(3);
                                                                                       return three;
                                                                                     }()}});
  // The telemetry POST is answered before SendTelemetry returns, so the future is already ready.
  ASSERT_EQ(sent.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_TRUE(module_->Await(std::move(sent)).HasValue());
  const RestCall call = CallTo("/telemetry/v1/events/loginStep");
  EXPECT_EQ(call.method, 6u);
  // One POST to the event's own path, with the fields as a single map argument.
  EXPECT_EQ(call.arguments, (std::vector<FlatValue>{FlatValue::Map({{"step", FlatValue::Signed(3)}})}));
  // Awaiting a future that is already ready makes no wait calls on the host.
  EXPECT_TRUE(host_.WaitCalls().empty());
}

}  // namespace
}  // namespace Vexa::RuntimeTest
