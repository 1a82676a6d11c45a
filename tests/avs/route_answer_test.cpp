// A failed route's message: as received, "Not found" when empty, cut at a
// character boundary.
#include "vexa/avs/route_answer.h"

#include <gtest/gtest.h>

#include <string>

namespace Vexa::Client::AVS {
namespace {

struct CutCase {
  const char* name;
  std::string message;
  std::size_t limit;
  std::string expected;
};

TEST(CutAtCharacter, KeepsWholeCharactersOnly) {
  const std::string euro = "\xE2\x82\xAC";      // three bytes
  const std::string cent = "\xC2\xA2";          // two bytes
  const std::string clef = "\xF0\x9D\x84\x9E";  // four bytes
  const CutCase cases[] = {
      {"fits", "abc", 3, "abc"},
      {"ascii", "abcdef", 4, "abcd"},
      {"cut after a whole character", "ab" + euro + "x", 5, "ab" + euro},
      {"cut one byte into a character", "ab" + euro, 3, "ab"},
      {"cut two bytes into a character", "ab" + euro, 4, "ab"},
      {"two-byte character", "a" + cent + cent, 4, "a" + cent},
      {"four-byte character, three in", "a" + clef, 4, "a"},
      {"four-byte character, one in", "a" + clef, 2, "a"},
      {"four-byte character whole", "a" + clef + "b", 5, "a" + clef},
      // Bytes that are not UTF-8 count as characters of their own.
      {"stray continuation bytes", std::string("a\x80\x80\x80\x80\x80"), 4, std::string("a\x80\x80\x80")},
      {"nothing left", euro, 2, ""},
  };
  for (const CutCase& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(CutAtCharacter(row.message, row.limit), row.expected);
  }
}

TEST(RouteFailureMessage, IsTheFailuresOwnText) {
  // A service's text is not a template: "%" and what follows stay.
  EXPECT_EQ(RouteFailureMessage(Failure(std::string("50% of quota used"))), "50% of quota used");
  EXPECT_EQ(RouteFailureMessage(Failure(std::string("%1 %s %n %%"))), "%1 %s %n %%");
  EXPECT_EQ(RouteFailureMessage(Failure()), "Not found");
  EXPECT_EQ(RouteFailureMessage(Failure(std::string(), 500)), "Not found");

  // 4094 bytes of text, then a character that would straddle the limit.
  const std::string longMessage = std::string(4094, 'x') + "\xE2\x82\xAC" + "tail";
  EXPECT_EQ(RouteFailureMessage(Failure(longMessage)), std::string(4094, 'x'));
  EXPECT_EQ(RouteFailureMessage(Failure(std::string(5000, '%'))), std::string(4095, '%'));
}

TEST(RouteAnswer, FailsWithStatus404AndKeepsTheDefaultAnswer) {
  auto failed = RouteAnswer(MaybeType<Failure, Api::SendTokenResponse>(Failure(std::string("denied"), 500)));
  EXPECT_FALSE(failed.result.success);
  EXPECT_EQ(failed.result.message, "denied");
  EXPECT_EQ(failed.result.status.code, 404);
  EXPECT_EQ(failed.value.status, 500);
  EXPECT_EQ(failed.value.smsTokenExpireDurationInSec, 300);

  Api::SendTokenResponse reply{false, "no", 403, 60};
  auto ok = RouteAnswer(MaybeType<Failure, Api::SendTokenResponse>(reply));
  EXPECT_TRUE(ok.result.success);
  EXPECT_EQ(ok.result.status.code, 0);
  EXPECT_EQ(ok.value.status, 403);
  EXPECT_EQ(ok.value.smsTokenExpireDurationInSec, 60);
}

}  // namespace
}  // namespace Vexa::Client::AVS
