// The response record as the host receives it from the dispatch entry: every
// field of each kind of answer, its ownership (everything the dispatcher puts
// in it is freed by its release function; run under the asan preset to see
// leaks), and the streams handed over with it.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "vexa/binding/conversion/host_value_conversion.h"
#include "vexa/rest/route_registration.h"
#include "tests/log/recording_target.h"
#include "tests/rest/test_registry.h"

namespace Vexa::RestTesting {
namespace {

// Method codes in the form the host request record carries them.
constexpr std::int32_t kGet = MethodCode(HttpMethod::Get);
constexpr std::int32_t kPost = MethodCode(HttpMethod::Post);

// Packed record fields are read by value: a reference to one may be misaligned.
template <class T>
T Copy(T value) {
  return value;
}

// Counts calls made through a stream's callbacks on the object passed as their context.
struct Counted {
  int reads = 0;
  int closes = 0;
};

// Succeeds (returns 1) with no bytes and no more data, so a host reading it stops at once.
std::uint8_t VEXA_CDECL NoRead(void* object, void*, std::uint32_t* count, std::uint8_t* more) {
  ++static_cast<Counted*>(object)->reads;
  *count = 0;
  *more = 0;
  return 1;
}
void VEXA_CDECL Close(void* object) { ++static_cast<Counted*>(object)->closes; }

// Both callbacks count the call before throwing; the close throws a non-standard type, which is
// logged as "unknown exception".
std::uint8_t VEXA_CDECL ThrowingRead(void* object, void*, std::uint32_t*, std::uint8_t*) {
  ++static_cast<Counted*>(object)->reads;
  throw std::runtime_error("read broke");
}
void VEXA_CDECL ThrowingClose(void* object) {
  ++static_cast<Counted*>(object)->closes;
  throw 7;
}

// Checks every byte, padding included, so a release that misses any field fails the test.
bool AllZero(const RestResponseRecord& record) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
  for (std::size_t i = 0; i < sizeof record; ++i)
    if (bytes[i] != 0) return false;
  return true;
}

// Everything a host can read from a response record, as plain values.
struct Seen {
  std::uint32_t valueKind = 0;
  std::string value;  // the text of a string answer
  std::optional<std::string> error;
  std::uint8_t failed = 0;
  std::uint8_t flags = 0;
  std::int32_t code = 0;
  std::int32_t status = 0;
  std::optional<std::string> statusText;
  std::vector<std::pair<std::string, std::string>> headers;
  bool stream = false;  // read, close and object all set
  std::uint32_t expectedLength = 0;
  std::uint32_t reserved = 0;
  // True when the record's release is this library's ReleaseRestResponse.
  bool ownRelease = false;
};

// Copies each field out by value, since the record is packed.
Seen Read(const RestResponseRecord& record) {
  Seen seen;
  HostValue value;
  // The value is copied with memcpy from its offset instead of through a member reference, which
  // could be misaligned.
  std::memcpy(&value, reinterpret_cast<const unsigned char*>(&record) + offsetof(RestResponseRecord, value),
              sizeof value);
  seen.valueKind = value.kind;
  // Only an owned string's text is read; any other kind leaves `value` empty and is checked by its
  // kind alone.
  if (value.kind == static_cast<std::uint32_t>(HostValueKind::OwnedString))
    seen.value.assign(static_cast<const char*>(value.span.data), value.span.count);
  // A null error or status text stays nullopt, so a null pointer and an empty text are told apart.
  if (Copy(record.error) != nullptr) seen.error = Copy(record.error);
  seen.failed = Copy(record.failed);
  seen.flags = Copy(record.flags);
  seen.code = Copy(record.code);
  seen.status = Copy(record.status);
  if (Copy(record.statusText) != nullptr) seen.statusText = Copy(record.statusText);
  for (std::uint32_t i = 0; i < Copy(record.headerCount); ++i)
    seen.headers.emplace_back(Copy(record.headers)[i].name, Copy(record.headers)[i].value);
  // A stream counts as handed over only if all three of its entries are set.
  seen.stream = Copy(record.streamRead) != nullptr && Copy(record.streamClose) != nullptr &&
                Copy(record.streamContext) != nullptr;
  seen.expectedLength = Copy(record.expectedLength);
  seen.reserved = Copy(record.reserved);
  seen.ownRelease = Copy(record.release) == &ReleaseRestResponse;
  return seen;
}

// Compares field by field so a mismatch names the field that differs.
void ExpectSame(const Seen& actual, const Seen& expected) {
  EXPECT_EQ(actual.valueKind, expected.valueKind);
  EXPECT_EQ(actual.value, expected.value);
  EXPECT_EQ(actual.error, expected.error);
  EXPECT_EQ(actual.failed, expected.failed);
  EXPECT_EQ(actual.flags, expected.flags);
  EXPECT_EQ(actual.code, expected.code);
  EXPECT_EQ(actual.status, expected.status);
  EXPECT_EQ(actual.statusText, expected.statusText);
  EXPECT_EQ(actual.headers, expected.headers);
  EXPECT_EQ(actual.stream, expected.stream);
  EXPECT_EQ(actual.expectedLength, expected.expectedLength);
  EXPECT_EQ(actual.reserved, expected.reserved);
  EXPECT_EQ(actual.ownRelease, expected.ownRelease);
}

class ResponseRecordTest : public ::testing::Test {
 protected:
  // Adds two routes whose handlers throw, one a std::exception and one an int, so both catch paths
  // of the dispatch entry run.
  ResponseRecordTest() {
    RegisterRoute(api.registry, HttpMethod::Get, "/throws",
                  []() -> RemotingTypedResult<int> { throw std::runtime_error("handler broke"); });
    RegisterRoute(api.registry, HttpMethod::Get, "/throws-anything", []() -> RemotingTypedResult<int> { throw 42; });
  }

  // Calls the dispatch entry of `function` as the host does; a null function
  // sends the request without a dispatch context.
  RestResponseRecord Dispatch(const char* function, const char* path, std::int32_t method = kGet,
                              const char* contentType = nullptr, const char* body = nullptr) {
    // Left zeroed when no function is given; the request then carries a null dispatch context.
    RestDispatchContext context{};
    if (function != nullptr) context = {&api.registry, &api.Binding(function)};
    RestRequestRecord request{};
    request.method = method;
    request.url = path;
    request.dispatchContext = function != nullptr ? &context : nullptr;
    request.contentType = contentType;
    request.body = body;
    // The body length comes from strlen, so bodies sent this way can hold no NUL byte.
    request.bodyLength = body != nullptr ? static_cast<std::uint32_t>(std::strlen(body)) : 0;
    // Starts zeroed, so the entry finds no earlier answer in it to release.
    RestResponseRecord response{};
    RestDispatchEntry(&response, &request);
    return response;
  }

  TestApi api;
};

// One expected Seen per kind of answer; a success and a failure both carry an empty (not null)
// status text unless a handler set one.
TEST_F(ResponseRecordTest, EveryKindOfAnswerFillsTheWholeRecord) {
  constexpr auto kString = static_cast<std::uint32_t>(HostValueKind::OwnedString);
  Seen success;
  success.valueKind = kString;
  success.value = "all";
  success.statusText = "";
  success.ownRelease = true;

  Seen handlerFailure;
  handlerFailure.error = "boom";
  handlerFailure.failed = 1;
  handlerFailure.flags = 7;
  handlerFailure.code = 2;
  handlerFailure.status = 418;
  handlerFailure.statusText = "I'm a teapot";
  handlerFailure.headers = {{"x-a", "1"}, {"x-b", "2"}};
  handlerFailure.ownRelease = true;

  // Failures raised by dispatch itself set only the error, the failed flag and a status: 404 for
  // routing, 0 for binding errors and thrown exceptions.
  auto failure = [](const char* text, std::int32_t status) {
    Seen seen;
    seen.error = text;
    seen.failed = 1;
    seen.status = status;
    seen.statusText = "";
    seen.ownRelease = true;
    return seen;
  };

  // Like a success but with the stream handed over and the length GetStream's stream declares.
  Seen streamed = success;
  streamed.value = "streamed";
  streamed.stream = true;
  streamed.expectedLength = 123;

  struct Case {
    const char* name;
    const char* function;
    const char* path;
    std::int32_t method;
    const char* contentType;
    const char* body;
    Seen expected;
  };
  const Case cases[] = {
      {"success", "GetItems", "/items", kGet, nullptr, nullptr, success},
      {"handler failure", "PostFail", "/fail", kPost, nullptr, nullptr, handlerFailure},
      {"binding failure", "PostBody", "/body", kPost, "text/plain", "x", failure("Unsupported body content type", 0)},
      {"no route", "GetItems", "/nowhere", kGet, nullptr, nullptr, failure("Invalid function", 404)},
      {"wrong method", "GetItems", "/items", kPost, nullptr, nullptr, failure("Invalid function", 404)},
      {"no dispatch context", nullptr, "/items", kGet, nullptr, nullptr, failure("Invalid function", 404)},
      {"handler threw", "GetThrows", "/throws", kGet, nullptr, nullptr, failure("handler broke", 0)},
      {"handler threw anything", "GetThrowsAnything", "/throws-anything", kGet, nullptr, nullptr,
       failure("unknown exception", 0)},
      {"stream", "GetStream", "/stream", kGet, nullptr, nullptr, streamed},
  };
  // The first empty status text seen; every later empty one must be the same pointer and every
  // non-empty one a different pointer.
  const char* sharedEmpty = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RestResponseRecord response = Dispatch(c.function, c.path, c.method, c.contentType, c.body);
    ExpectSame(Read(response), c.expected);
    // An empty status text is the one shared text, never a copy of its own.
    if (c.expected.statusText == std::string()) {
      if (sharedEmpty == nullptr) sharedEmpty = Copy(response.statusText);
      EXPECT_EQ(Copy(response.statusText), sharedEmpty);
    } else {
      EXPECT_NE(Copy(response.statusText), sharedEmpty);
    }
    // The stream belongs to the host once handed over, so it is closed here before release.
    if (Copy(response.streamClose) != nullptr) response.streamClose(Copy(response.streamContext));
    // Release must clear the whole record, so the host can reuse it.
    response.release(&response);
    EXPECT_TRUE(AllZero(response));
  }
}

TEST_F(ResponseRecordTest, ExceptionsAreLoggedWhereTheyAreCaught) {
  Testing::RecordingTarget recorder;
  // Records from kLogOkay upward with a "#M" format, and the test expects exactly one error line
  // with the exception text.
  recorder.Configure(kLogOkay, 0, 0, "#M");
  RestResponseRecord response = Dispatch("GetThrows", "/throws");
  response.release(&response);
  ASSERT_EQ(recorder.lines.size(), 1u);
  EXPECT_EQ(recorder.lines[0].level, kLogError);
  EXPECT_EQ(recorder.lines[0].message, "Exception caught at the host boundary in REST dispatch: handler broke");
}

// Dispatching into a record that still holds a failure must release the old contents first;
// afterwards no failure or headers remain.
TEST_F(ResponseRecordTest, RecordFilledBeforeIsReleasedWhenReused) {
  RestResponseRecord response = Dispatch("PostFail", "/fail", kPost);
  RestDispatchContext context{&api.registry, &api.Binding("GetItems")};
  RestRequestRecord request{};
  request.method = kGet;
  request.url = "/items";
  request.dispatchContext = &context;
  RestDispatchEntry(&response, &request);  // the failure's texts must not leak
  EXPECT_EQ(Copy(response.failed), 0);
  EXPECT_EQ(Copy(response.headerCount), 0u);
  response.release(&response);
}

// A failed answer's stream is closed by the dispatcher instead of being handed over, and releasing
// the record does not close it again.
TEST_F(ResponseRecordTest, StreamOfAFailedCallIsClosed) {
  static Counted counted;
  RegisterRoute(api.registry, HttpMethod::Get, "/bad-stream", [] {
    // The error text "no" and status 500 come from this Fail call; the stream is attached
    // afterwards.
    auto answer = RemotingTypedResult<std::string>::Fail("", "no", 500);
    answer.result.stream = RestStream(&counted, &NoRead, &Close, 5);
    return answer;
  });
  RestResponseRecord response = Dispatch("GetBadStream", "/bad-stream");
  EXPECT_EQ(Copy(response.streamRead), nullptr);
  EXPECT_EQ(Copy(response.streamContext), nullptr);
  EXPECT_EQ(counted.closes, 1);
  EXPECT_STREQ(Copy(response.error), "no");
  response.release(&response);
  EXPECT_EQ(counted.closes, 1);
}

// Release leaves a handed-over stream open; the host reads and closes it through the copied
// entries.
TEST_F(ResponseRecordTest, AHandedOverStreamIsReadAndClosedThroughTheRecord) {
  const int closes = gStream.closes;
  RestResponseRecord response = Dispatch("GetStream", "/stream");
  EXPECT_EQ(Copy(response.expectedLength), 123u);
  // The host keeps the stream's entries; the record's release leaves the
  // stream open, since it is the host's now.
  const RestStreamRead read = Copy(response.streamRead);
  const RestStreamClose close = Copy(response.streamClose);
  void* stream = Copy(response.streamContext);
  response.release(&response);
  EXPECT_EQ(gStream.closes, closes);

  // GetStream's read reports success with no bytes and no more data.
  char buffer[16];
  std::uint32_t count = sizeof buffer;
  std::uint8_t more = 1;
  EXPECT_EQ(read(stream, buffer, &count, &more), 1);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(more, 0);
  close(stream);
  EXPECT_EQ(gStream.closes, closes + 1);
}

// The wrappers around a handler's stream callbacks catch what they throw and log it with the stage
// named: a failed read returns 0, and a failed close still counts as closed.
TEST_F(ResponseRecordTest, WhatAHandlersStreamThrowsStaysOnThisSide) {
  static Counted counted;
  RegisterRoute(api.registry, HttpMethod::Get, "/throwing-stream", [] {
    RemotingTypedResult<std::string> answer(std::string("streamed"));
    answer.result.stream = RestStream(&counted, &ThrowingRead, &ThrowingClose, 9);
    return answer;
  });
  Testing::RecordingTarget recorder;
  recorder.Configure(kLogOkay, 0, 0, "#M");
  RestResponseRecord response = Dispatch("GetThrowingStream", "/throwing-stream");
  ASSERT_NE(Copy(response.streamRead), nullptr);
  char buffer[8];
  std::uint32_t count = sizeof buffer;
  std::uint8_t more = 0;
  // A read that throws is a read error; a close that throws still closes.
  EXPECT_EQ(Copy(response.streamRead)(Copy(response.streamContext), buffer, &count, &more), 0);
  Copy(response.streamClose)(Copy(response.streamContext));
  response.release(&response);
  EXPECT_EQ(counted.reads, 1);
  EXPECT_EQ(counted.closes, 1);
  std::vector<std::string> messages;
  for (const Testing::RecordedLine& line : recorder.lines) messages.push_back(line.message);
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "Exception caught at the host boundary in REST stream read: read broke",
                          "Exception caught at the host boundary in REST stream close: unknown exception"}));
}

// RestStream owns its stream: a move leaves the source empty, only the last owner closes it when
// it goes out of scope, and Forget drops it without calling close.
TEST(RestStreamTest, DropClosesOnceAndMoveTransfers) {
  Counted counted;
  {
    RestStream a(&counted, &NoRead, &Close, 1);
    RestStream b(std::move(a));
    EXPECT_FALSE(a.Present());
    RestStream c;
    c = std::move(b);
  }
  EXPECT_EQ(counted.closes, 1);
  RestStream forgotten(&counted, &NoRead, &Close, 1);
  forgotten.Forget();
  EXPECT_EQ(counted.closes, 1);
}

}  // namespace
}  // namespace Vexa::RestTesting
