// The module's REST calls answered by the stand-in host: inline values,
// failures and streams of chosen chunk sizes, and what the module does with
// each answer (converted, released once, streams closed once, a yield between
// short reads while more may follow).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "plugin/awaiting.h"
#include "plugin/rest_client.h"
#include "tests/plugin/hosted_module.h"

namespace Vexa::RuntimeTest {
namespace {

using Host::FlatValue;
using Host::RestAnswer;
using Host::RestCall;

class HostedRestClient : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    StartModule();
    host_.ClearRecords();
  }

  // The host's record of the only call to url.
  RestCall CallTo(const std::string& url) {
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
    EXPECT_EQ(call.moduleHandle, Host::PluginHost::kDefaultModuleHandle);
    EXPECT_EQ(call.releases, 1u);
    const bool streamed = c.answer.kind == RestAnswer::Kind::kStream;
    EXPECT_EQ(call.streamCloses, streamed ? 1u : 0u);
    if (streamed) {
      EXPECT_EQ(call.streamReads, c.reads);
    }
    EXPECT_EQ(YieldWaits(), c.yields);
  }
  EXPECT_TRUE(host_.OpenWaits().empty());
  EXPECT_EQ(Host::ServedResponses::OpenStreams(), 0u);
}

TEST_F(HostedRestClient, ArgumentsReachTheHostInOrderAsFlatValues) {
  EchoMessage message{"hello", 3};
  const MaybeType<Failure, void> sent =
      module_->Execute(HttpMethod::Put, "/args", std::string("first"), message, std::int64_t{-9});
  ASSERT_TRUE(sent.HasValue());
  const RestCall call = CallTo("/args");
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
  ASSERT_EQ(sent.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_TRUE(module_->Await(std::move(sent)).HasValue());
  const RestCall call = CallTo("/telemetry/v1/events/loginStep");
  EXPECT_EQ(call.method, 6u);
  EXPECT_EQ(call.arguments, (std::vector<FlatValue>{FlatValue::Map({{"step", FlatValue::Signed(3)}})}));
  EXPECT_TRUE(host_.WaitCalls().empty());
}

}  // namespace
}  // namespace Vexa::RuntimeTest
