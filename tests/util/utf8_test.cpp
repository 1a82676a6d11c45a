/*
 * Checks that Utf8ValidLength returns the byte count of a well-formed sequence at an offset, and 0
 * for overlong forms, surrogates, code points past U+10FFFF, cut-short or stray bytes. It also
 * checks that Utf8SequenceLength rejects lead bytes 0xC1 and 0xF5.
 */
#include "vexa/util/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace Vexa {
namespace {

TEST(Utf8, ValidLengthOfEachKindOfSequence) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t length;
  };
  // Each case is read from offset 0, and an expected length of 0 means the bytes do not begin a
  // valid sequence.
  const Case cases[] = {
      {"ASCII", "a", 1},
      {"two bytes", "\xC3\xA9", 2},
      {"three bytes", "\xE2\x82\xAC", 3},
      {"four bytes", "\xF0\x9F\x98\x80", 4},
      {"largest code point", "\xF4\x8F\xBF\xBF", 4},
      {"past U+10FFFF", "\xF4\x90\x80\x80", 0},
      {"overlong two bytes", "\xC0\x80", 0},
      {"overlong three bytes", "\xE0\x80\x80", 0},
      {"overlong four bytes", "\xF0\x80\x80\x80", 0},
      {"surrogate", "\xED\xA0\x80", 0},
      {"continuation byte alone", "\x80", 0},
      {"cut short", "\xE2\x82", 0},
      {"lead byte then ASCII", "\xE2" "a" "b", 0},
      {"0xFF", "\xFF", 0},
  };
  for (const Case& c : cases) {
    // Names the failing case in the test output, since all cases share one loop.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf8ValidLength(c.text, 0), c.length);
  }
  EXPECT_EQ(Utf8ValidLength("ab", 2), 0u);  // past the end
  EXPECT_EQ(Utf8SequenceLength(0xC1), 0u);
  EXPECT_EQ(Utf8SequenceLength(0xF5), 0u);
}

}  // namespace
}  // namespace Vexa
