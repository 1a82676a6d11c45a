// What a failed comparison shows of the host's records: their readable form,
// never their bytes.
#include <gtest/gtest.h>

#include <string>

#include "vexa/host/testing.h"

namespace Vexa::Host {
namespace {

// Builds a successful answer, which prints as "status <n>" followed by its value's Describe form.
FunctionAnswer Answered(FlatValue value) {
  FunctionAnswer answer;
  answer.status = 200;
  answer.value = std::move(value);
  return answer;
}

// A failed answer prints its status, the word "failed" and the quoted error, but no value.
FunctionAnswer Failed() {
  FunctionAnswer answer;
  answer.failed = true;
  answer.status = 404;
  answer.error = "No such function";
  return answer;
}

// A streamed answer prints "stream" and its quoted body, then "(failed)" because streamFailed is
// set.
FunctionAnswer Streamed() {
  FunctionAnswer answer;
  answer.status = 200;
  answer.streamed = true;
  answer.streamBody = "abc";
  answer.streamFailed = true;
  return answer;
}

TEST(Printing, RecordsPrintReadably) {
  // The third SentEvent field is an error text: empty, nothing is added; set, as in unread, it
  // follows the value in parentheses.
  SentEvent sent{"OnThing", FlatValue::Map({{"n", FlatValue::Signed(3)}}), "", 0, nullptr};
  SentEvent unread{"OnThing", FlatValue(), "unknown kind 42", 0, nullptr};
  const struct {
    std::string printed;
    std::string expected;
  } cases[] = {
      {::testing::PrintToString(FlatValue::Text("ann")), FlatValue::Text("ann").Describe()},
      {::testing::PrintToString(LogLine{2, "started"}), R"(2 "started")"},
      {::testing::PrintToString(sent), "OnThing " + sent.value.Describe()},
      {::testing::PrintToString(unread), "OnThing " + FlatValue().Describe() + " (unknown kind 42)"},
      {::testing::PrintToString(Answered(FlatValue::Text("hi"))), "status 200 " + FlatValue::Text("hi").Describe()},
      {::testing::PrintToString(Failed()), R"(status 404 failed "No such function")"},
      {::testing::PrintToString(Streamed()), R"(status 200 stream "abc" (failed))"},
  };
  // Comparing printed strings shows both readable forms in full when a case differs.
  for (const auto& c : cases) EXPECT_EQ(c.printed, c.expected);
}

}  // namespace
}  // namespace Vexa::Host
