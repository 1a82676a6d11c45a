// The stand-in host's own parts, without a plug-in: what it writes into the
// boundary's records reads back the same, streams hand out their chunks as
// planned, and the service proxy's uuids are fresh.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "vexa/host/flat_value.h"
#include "vexa/host/resources.h"
#include "vexa/host/served_responses.h"
#include "vexa/host/service_proxy.h"

namespace Vexa::Host {
namespace {

TEST(HostFlatValues, WrittenRecordsReadBackWhole) {
  // Covers every kind in one map: a negative signed value, an unsigned value with only the top bit
  // set (above the signed 64-bit range), text holding an embedded NUL, a blob holding a zero byte,
  // and empty nested containers. A reader that stops at NUL or narrows integers would therefore
  // fail.
  const FlatValue value = FlatValue::Map({
      {"empty", FlatValue()},
      {"yes", FlatValue::Bool(true)},
      {"minus", FlatValue::Signed(-7)},
      {"big", FlatValue::Unsigned(1ull << 63)},
      {"half", FlatValue::Float(0.5)},
      {"text", FlatValue::Text(std::string("a\0b", 3))},
      {"bytes", FlatValue::Blob(std::string("\x00\xff", 2))},
      {"list", FlatValue::List({FlatValue::Text("x"), FlatValue::List({}), FlatValue::Map({})})},
  });
  // Written with copies of the texts, or lent from the value itself.
  for (const bool lend : {false, true}) {
    SCOPED_TRACE(lend ? "lent" : "written");
    FlatValueStore store;
    // Whichever path is taken, the top-level record must come back as a Structure.
    const HostValue flat = lend ? store.Lend(value) : store.Write(value);
    EXPECT_EQ(flat.kind, static_cast<std::uint32_t>(HostValueKind::Structure));
    const FlatReadResult back = ReadFlatValue(flat);
    EXPECT_EQ(back.problem, "");
    // Describe() prints the value that was actually read when the comparison fails.
    EXPECT_EQ(back.value, value) << back.value.Describe();
  }
}

TEST(HostFlatValues, AServiceProxyAnswerLentReadsAsItsValue) {
  const ServiceProxyCall call{"uuid-7", "svc", "method", 3, R"({"in":1})"};
  const ServiceProxyAnswer answers[] = {{R"({"out":2})", "200", ""}, {"", "", "Server unreachable"}};
  // One answer carries a payload and a status, the other only an error text; both must read back
  // equal to the payload built directly by ServiceProxyEventPayload.
  for (const ServiceProxyAnswer& answer : answers) {
    ServiceProxyEventEntries entries;
    const FlatReadResult back = ReadFlatValue(LendServiceProxyEventPayload(call, answer, entries));
    EXPECT_EQ(back.problem, "");
    EXPECT_EQ(back.value, ServiceProxyEventPayload(call, answer)) << back.value.Describe();
  }
}

TEST(HostFlatValues, MalformedRecordsAreReportedNotFollowed) {
  HostValue unknown{};
  unknown.kind = 42;
  // The problem text quotes the kind number it could not place.
  EXPECT_EQ(ReadFlatValue(unknown).problem, "unknown kind 42");
  HostValue nullList{};
  nullList.kind = static_cast<std::uint32_t>(HostValueKind::Collection);
  // A null elements pointer with a nonzero count must be reported, and the reader returns an empty
  // value instead of walking the elements.
  nullList.span = HostValue::Span{nullptr, 3};
  EXPECT_EQ(ReadFlatValue(nullList).problem, "null elements with a count of 3");
  EXPECT_TRUE(ReadFlatValue(nullList).value.IsEmpty());
}

// Reads a served stream with a buffer of bufferSize until it ends or fails.
struct StreamRun {
  std::vector<std::string> reads;
  bool failed = false;
};
// count is reset before each call because streamRead overwrites it with the number of bytes
// delivered, and more == 0 marks the last chunk. A zero return counts as a failure and ends the
// loop, and the stream is closed either way.
StreamRun ReadAll(RestResponseRecord& record, std::uint32_t bufferSize) {
  StreamRun run;
  std::vector<char> buffer(bufferSize);
  for (;;) {
    std::uint32_t count = bufferSize;
    std::uint8_t more = 0;
    if (record.streamRead(record.streamContext, buffer.data(), &count, &more) == 0) {
      run.failed = true;
      break;
    }
    // An empty chunk is kept as an empty read, so "" in an expected list stands for a real call.
    run.reads.emplace_back(buffer.data(), count);
    if (more == 0) break;
  }
  record.streamClose(record.streamContext);
  return run;
}

TEST(HostServedResponses, StreamsHandOutTheirChunksAndCountEveryCall) {
  struct Case {
    const char* name;
    RestAnswer answer;
    std::uint32_t buffer;
    std::vector<std::string> reads;
    bool failed;
  };
  // "abcdefg" through a 3-byte buffer gives abc, def, g. The failing case expects one good chunk,
  // then a failed call.
  const Case cases[] = {
      {"chunks as given", RestAnswer::Stream({"ab", "", "cde"}), 8, {"ab", "", "cde"}, false},
      {"split by the buffer", RestAnswer::Stream({"abcdefg"}), 3, {"abc", "def", "g"}, false},
      {"read error", RestAnswer::Stream({"ab", "cd", "ef"}).FailingAt(1), 8, {"ab"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ResponseEvent> events;
    RestResponseRecord record;
    ServedResponses::Fill(record, c.answer, [&](ResponseEvent event) { events.push_back(event); });
    // Taken after Fill, so reading to the end and closing must bring the count down by exactly
    // one.
    const std::size_t open = ServedResponses::OpenStreams();
    // A copy: the record is packed, and the assertion binds a reference.
    const auto streamRead = record.streamRead;
    ASSERT_NE(streamRead, nullptr);
    const StreamRun run = ReadAll(record, c.buffer);
    EXPECT_EQ(run.reads, c.reads);
    EXPECT_EQ(run.failed, c.failed);
    EXPECT_EQ(ServedResponses::OpenStreams(), open - 1);
    record.release(&record);
    // Every streamRead call is logged, the failing one included, hence the + 1. For the read-error
    // case the expected log is two kStreamRead events, then kStreamClosed, then kReleased.
    const std::size_t reads = run.reads.size() + (run.failed ? 1 : 0);
    std::vector<ResponseEvent> expected(reads, ResponseEvent::kStreamRead);
    expected.push_back(ResponseEvent::kStreamClosed);
    expected.push_back(ResponseEvent::kReleased);
    EXPECT_EQ(events, expected);
  }
}

TEST(HostServedResponses, ReleaseFreesOnceAndStrayReleasesAreCounted) {
  const std::size_t outstanding = ServedResponses::Outstanding();
  const std::size_t stray = ServedResponses::StrayReleases();
  RestResponseRecord record;
  // No callback is given, so nothing is recorded for this record.
  ServedResponses::Fill(record, RestAnswer::Failure("Not found", 404), nullptr);
  EXPECT_STREQ(record.error, "Not found");
  // Read into values first: the record's fields are packed.
  const int failed = record.failed;
  const int status = record.status;
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(status, 404);
  EXPECT_EQ(ServedResponses::Outstanding(), outstanding + 1);
  // Kept in a local so the second call does not read its function pointer from a record that has
  // already been released.
  RestResponseRelease release = record.release;
  release(&record);
  EXPECT_EQ(ServedResponses::Outstanding(), outstanding);
  // A second release of the same record must not lower Outstanding again; it is counted as stray
  // instead.
  release(&record);
  EXPECT_EQ(ServedResponses::StrayReleases(), stray + 1);
}

TEST(HostResources, EventNamesAndPayloads) {
  EXPECT_EQ(ResourceEventName("/qel-login/v1/session"), "OnJsonApiEvent_qel-login_v1_session");
  EXPECT_EQ(ResourceEventName("/a/b/c/d"), "OnJsonApiEvent_a_b_c");
  // A leading slash is optional, and slashes become underscores.
  EXPECT_EQ(ResourceEventName("a/b/c"), "OnJsonApiEvent_a_b_c");
  EXPECT_EQ(ResourceEventName("/qel-platform-config/v1/namespaces/AccountVerification/x"),
            "OnJsonApiEvent_qel-platform-config_v1_namespaces_AccountVerification_x");
  // For a delete, data comes out empty whatever was passed, and eventType is the enumerator's name
  // as text.
  EXPECT_EQ(ResourceEventPayload("/a", ResourceChange::kDelete, FlatValue::Text("gone")),
            FlatValue::Map(
                {{"uri", FlatValue::Text("/a")}, {"eventType", FlatValue::Text("Delete")}, {"data", FlatValue()}}));
}

TEST(HostServiceProxy, UuidsAreFreshAndHeldRequestsAreTakenOnce) {
  ServiceProxy proxy;
  std::set<std::string> uuids;
  // Each of the 200 uuids must be 36 characters long and differ from all the others, and every
  // issued call stays held until it is taken.
  for (int i = 0; i < 200; ++i) {
    ServiceProxyCall call;
    call.serviceName = "s";
    (void)proxy.Issue(call);
    EXPECT_EQ(call.uuid.size(), 36u);
    uuids.insert(call.uuid);
  }
  EXPECT_EQ(uuids.size(), 200u);
  const std::vector<ServiceProxyCall> held = proxy.Held();
  ASSERT_EQ(held.size(), 200u);
  EXPECT_TRUE(proxy.TakeHeld(held[5].uuid).has_value());
  // Taking removes the call, so a second take of the same uuid finds nothing and 199 calls remain
  // held.
  EXPECT_FALSE(proxy.TakeHeld(held[5].uuid).has_value());
  EXPECT_EQ(proxy.Held().size(), 199u);
}

}  // namespace
}  // namespace Vexa::Host
