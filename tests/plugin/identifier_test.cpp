/*
 * Checks MakeIdentifier against a table of inputs. Each separator byte is dropped and the ASCII
 * letter after it is upper-cased, as is a leading letter. Digits, spaces and other bytes pass
 * through unchanged.
 */
#include "vexa/util/identifier.h"

#include <gtest/gtest.h>

namespace Vexa {
namespace {

// Runs of separators collapse, so "--double--sep" becomes "DoubleSep". Input made only of
// separators gives an empty result.
TEST(MakeIdentifier, DropsSeparatorsAndCapitalisesWhatFollows) {
  struct Case {
    const char* name;
    const char* identifier;
  };
  const Case cases[] = {
      {"qel-account-verification", "QelAccountVerification"},
      {"/qel-account-verification/v1/is-verified", "QelAccountVerificationV1IsVerified"},
      {"a!b+c-d.e/f_g", "ABCDEFG"},
      {"already", "Already"},
      {"Mixed-Case", "MixedCase"},
      {"--double--sep", "DoubleSep"},
      {"trailing-", "Trailing"},
      {"9lives-x", "9livesX"},
      {"-", ""},
      {"", ""},
      // Only ASCII letters change; other bytes pass through untouched.
      {"\xc3\xa9t\xc3\xa9-x", "\xc3\xa9t\xc3\xa9X"},
      {"a b", "A b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MakeIdentifier(c.name), c.identifier);
  }
}

}  // namespace
}  // namespace Vexa
