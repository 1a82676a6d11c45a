// What the host receives when the plug-in announces is-verified, read from the
// raw event record as it arrives: the event name, and the payload with every
// kind, count, name and ownership flag, texts byte for byte. The host reads
// these bytes directly, so how the plug-in builds them may change but they
// may not.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "vexa/abi/host_table.h"
#include "vexa/binding/conversion/host_value_conversion.h"
#include "tests/avs/plugin_fixture.h"

namespace Vexa::Client::AVS::Testing {
namespace {

void DumpValue(std::ostream& out, const HostValue& value) {
  out << value.kind;
  switch (static_cast<HostValueKind>(value.kind)) {
    case HostValueKind::Bool:
      out << '(' << int{value.boolean} << ')';
      break;
    case HostValueKind::Signed:
      out << '(' << value.signedValue << ')';
      break;
    case HostValueKind::Unsigned:
      out << '(' << value.unsignedValue << ')';
      break;
    case HostValueKind::BorrowedString:
    case HostValueKind::OwnedString: {
      const auto* text = static_cast<const char*>(value.span.data);
      // The count, then the bytes up to and with the terminating NUL.
      out << '#' << value.span.count << '"' << std::string(text, value.span.count) << '"'
          << (text[value.span.count] == '\0' ? "" : "<no NUL>");
      break;
    }
    case HostValueKind::Structure: {
      const auto* entries = static_cast<const HostStructureEntry*>(value.span.data);
      out << '{';
      for (std::uint32_t i = 0; i < value.span.count; ++i) {
        out << (i == 0 ? "" : " ") << entries[i].name << (entries[i].ownsName != 0 ? "=" : "~");
        DumpValue(out, ReadEntryValue(entries[i]));
      }
      out << '}';
      break;
    }
    case HostValueKind::Collection: {
      const auto* items = static_cast<const HostValue*>(value.span.data);
      out << '[';
      for (std::uint32_t i = 0; i < value.span.count; ++i) DumpValue(out, items[i]);
      out << ']';
      break;
    }
    default:
      out << "<" << value.span.count << " bytes>";
      break;
  }
}

// The raw record of every event the plug-in sends, before the stand-in host
// reads it.
std::vector<std::string> rawEvents;
void(VEXA_CDECL* hostSendEvent)(HostFunctionTable*, HostEvent*) = nullptr;

void VEXA_CDECL RecordRawEvent(HostFunctionTable* self, HostEvent* event) {
  HostValue payload;
  std::memcpy(&payload, event->payload, sizeof payload);
  std::ostringstream out;
  out << event->name << " word " << event->word << ' ';
  DumpValue(out, payload);
  rawEvents.push_back(out.str());
  hostSendEvent(self, event);
}

class AnnouncementBytes : public PluginTest {
 protected:
  void SetUp() override {
    rawEvents.clear();
    HostFunctionTable& table = *client.host().services().functions;
    hostSendEvent = table.sendEvent;
    table.sendEvent = &RecordRawEvent;
  }
  void TearDown() override { client.host().services().functions->sendEvent = hostSendEvent; }
};

const std::string kFixedPayload =
    R"(10{data=10{message=6#)" + std::to_string(std::strlen(kConfigurationMessage)) + R"(")" + kConfigurationMessage +
    R"(" status=2(200) success=1(1)} eventType=6#6"Update" uri=6#40"/qel-account-verification/v1/is-verified"})";

// With the feature off every call that touches the state announces the fixed
// answer, under the path's own event name and again as "OnJsonApiEvent".
TEST_F(AnnouncementBytes, TheFixedAnswerIsSentTwiceAsBefore) {
  StartWith(kFeatureOff);
  const std::vector<std::string> expected = {
      "OnJsonApiEvent_qel-account-verification_v1_is-verified word 0 " + kFixedPayload,
      "OnJsonApiEvent word 0 " + kFixedPayload,
  };
  for (const RouteCall& call : {Get(kIsVerified), Post(kVerify, kVerifyBody), Get(kIsVerified)}) {
    SCOPED_TRACE(call.path);
    rawEvents.clear();
    Succeeds(call);
    EXPECT_EQ(rawEvents, expected);
  }
}

// A reply of the service announces what it said; a text of another length
// and a failure in place of success show every field is the reply's own.
TEST_F(AnnouncementBytes, AServiceReplyIsSentAsItCame) {
  client.ReplyTo("isVerified", Answer(false, "not verified yet", 403));
  StartWith(kFeatureOn);
  client.DeliverQueuedReplies();
  const std::string payload =
      R"(10{data=10{message=6#16"not verified yet" status=2(403) success=1(0)} eventType=6#6"Update" )"
      R"(uri=6#40"/qel-account-verification/v1/is-verified"})";
  EXPECT_EQ(rawEvents,
            (std::vector<std::string>{"OnJsonApiEvent_qel-account-verification_v1_is-verified word 0 " + payload,
                                      "OnJsonApiEvent word 0 " + payload}));
}

}  // namespace
}  // namespace Vexa::Client::AVS::Testing
