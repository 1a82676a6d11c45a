/*
 * Tests FormatMessage, which renders a template against typed arguments, and FormatMessageValues,
 * which takes a runtime list of NamedValue. Templates can use numbered placeholders such as %1 or
 * %2$d, and printf-style sequential specifications. Each test builds a vector of named cases, and
 * Check compares each rendered result with its expected text, with the case name attached to any
 * failure. The cases pin down several rules: each type's default and allowed letters, width and
 * precision taken from literals or from arguments, when output stops early, and the caps at
 * kMaxSpecificationLength and kMaxFormattedLength.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vexa/util/format.h"

namespace Vexa {
namespace {

// Version has a ToText overload; the record cases expect FormatMessage to render such a value as
// text, so {18, 0, 1} becomes "18.0.1" and can take a text width.
struct Version {
  int major, minor, patch;
};
std::string ToText(const Version& v) { return FormatMessage("%1.%2.%3", v.major, v.minor, v.patch); }

// Fixed underlying types matter here: the cases expect Color::Red to print as the number 3, while
// Letter::A, backed by char, prints as the character "A".
enum class Color : std::uint8_t { Red = 3 };
enum class Letter : char { A = 'A' };

// The actual text is computed while the case vector is built, so every FormatMessage call has
// already run before Check compares anything.
struct Case {
  const char* name;
  std::string actual;
  std::string expected;
};

void Check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.actual, c.expected);
  }
}

// Numbered placeholders may repeat and reorder. An explicit "%2$s" does not advance the sequential
// counter, so the "%s" after it still takes argument 1. With ten arguments, "%10" reads both
// digits as argument ten.
TEST(FormatMessage, PlaceholdersAndOrder) {
  Check({
      {"in order", FormatMessage("%1 of %2", "a", "b"), "a of b"},
      {"reversed", FormatMessage("%2 %1", "a", "b"), "b a"},
      {"repeated", FormatMessage("%1%1", 7), "77"},
      {"percent", FormatMessage("100%%"), "100%"},
      {"percent with args", FormatMessage("%1%%", 5), "5%"},
      {"sequential texts", FormatMessage("%s and %s", "x", "y"), "x and y"},
      {"explicit does not advance", FormatMessage("%2$s %s", "a", "b"), "b a"},
      {"tenth argument", FormatMessage("%10", 1, 2, 3, 4, 5, 6, 7, 8, 9, 10), "10"},
      {"no placeholders", FormatMessage("plain"), "plain"},
      {"version", FormatMessage("%1.%2.%3", 18, 0, 0), "18.0.0"},
      {"enum message", FormatMessage("%1 is not a valid %2 enumeration value for '%3'.", "7", "Color", "hue"),
       "7 is not a valid Color enumeration value for 'hue'."},
  });
}

// Each argument type has a default letter and a set of allowed letters. A letter outside that set,
// such as f for an int or d for text, is replaced by the default, so the value is never misread.
// Integer letters reinterpret bits at the argument's own width: int -1 with u gives 4294967295,
// and UINT64_MAX with d gives -1.
TEST(FormatMessage, RendererDefaultsAndAllowedLetters) {
  Check({
      {"int32 default", FormatMessage("%1", -1), "-1"},
      {"int32 u", FormatMessage("%1$u", -1), "4294967295"},
      {"int32 x", FormatMessage("%1$x", 255), "ff"},
      {"int32 X", FormatMessage("%1$X", 255), "FF"},
      {"int32 o", FormatMessage("%1$o", 8), "10"},
      {"int32 i", FormatMessage("%1$i", 12), "12"},
      {"int32 c", FormatMessage("%1$c", 65), "A"},
      {"int32 unknown letter", FormatMessage("%1$q", 7), "7"},
      {"int32 f is not allowed", FormatMessage("%1$f", 7), "7"},
      {"uint32 default", FormatMessage("%1", 4294967295u), "4294967295"},
      {"uint32 d", FormatMessage("%1$d", 4294967295u), "-1"},
      {"uint32 s replaced", FormatMessage("%1$s", 3u), "3"},
      {"int64 default", FormatMessage("%1", std::int64_t{-5}), "-5"},
      {"int64 min", FormatMessage("%1", std::int64_t{INT64_MIN}), "-9223372036854775808"},
      {"int64 x", FormatMessage("%1$x", std::int64_t{-5}), "fffffffffffffffb"},
      {"int64 c", FormatMessage("%1$c", std::int64_t{66}), "B"},
      {"uint64 default", FormatMessage("%1", std::uint64_t{UINT64_MAX}), "18446744073709551615"},
      {"uint64 d", FormatMessage("%1$d", std::uint64_t{UINT64_MAX}), "-1"},
      {"uint64 X", FormatMessage("%1$X", std::uint64_t{0xABCDEF0123ull}), "ABCDEF0123"},
      {"char default", FormatMessage("%1", 'A'), "A"},
      {"char d", FormatMessage("%1$d", 'A'), "65"},
      {"char x", FormatMessage("%1$x", 'A'), "41"},
      {"char s replaced", FormatMessage("%1$s", 'A'), "A"},
      {"double default", FormatMessage("%1", 1.5), "1.5"},
      {"double large", FormatMessage("%1", 1e20), "1e+20"},
      {"double e", FormatMessage("%1$e", 1.5), "1.500000e+00"},
      {"double E", FormatMessage("%1$E", 1.5), "1.500000E+00"},
      {"double f", FormatMessage("%1$.2f", 1.5), "1.50"},
      {"double F", FormatMessage("%1$F", 1.5), "1.500000"},
      {"double G", FormatMessage("%1$G", 1e-10), "1E-10"},
      {"double a", FormatMessage("%1$a", 1.0), "0x1p+0"},
      {"double d replaced", FormatMessage("%1$d", 2.5), "2.5"},
      {"float", FormatMessage("%1", 0.25f), "0.25"},
      {"text default", FormatMessage("%1", "abc"), "abc"},
      {"text d replaced", FormatMessage("%1$d", "abc"), "abc"},
      {"text width", FormatMessage("%1$-5s|", "abc"), "abc  |"},
      {"text precision", FormatMessage("%1$.2s", "abc"), "ab"},
      {"std::string", FormatMessage("<%1>", std::string("str")), "<str>"},
      {"string_view", FormatMessage("<%1>", std::string_view("view-not-terminated").substr(0, 4)), "<view>"},
      {"null text", FormatMessage("%1", static_cast<const char*>(nullptr)), "(null)"},
      {"record with a text form", FormatMessage("v%1", Version{18, 0, 1}), "v18.0.1"},
      {"record width", FormatMessage("%1$8s", Version{1, 2, 3}), "   1.2.3"},
  });
}

// Narrower integers, bool, enums and long double are widened to the nearest supported type.
// uint8_t prints as a number, not a character, while a char-backed enum prints as a character.
TEST(FormatMessage, OtherIntegerTypesMapToTheNearestRow) {
  Check({
      {"bool true", FormatMessage("%1", true), "1"},
      {"bool false", FormatMessage("%1", false), "0"},
      {"int8", FormatMessage("%1", std::int8_t{-3}), "-3"},
      {"uint8 is a number", FormatMessage("%1", std::uint8_t{200}), "200"},
      {"int16", FormatMessage("%1", std::int16_t{-300}), "-300"},
      {"uint16", FormatMessage("%1", std::uint16_t{65535}), "65535"},
      {"long", FormatMessage("%1", -7L), "-7"},
      {"unsigned long", FormatMessage("%1", 7UL), "7"},
      {"size_t max", FormatMessage("%1", SIZE_MAX), std::to_string(SIZE_MAX)},
      {"long long", FormatMessage("%1", -8LL), "-8"},
      {"enum", FormatMessage("%1", Color::Red), "3"},
      {"enum of char", FormatMessage("%1", Letter::A), "A"},
      {"long double", FormatMessage("%1", 0.5L), "0.5"},
  });
}

// Length modifiers in the template are ignored in favour of the argument's real width. "hh" does
// not truncate 300, "h" on a 64-bit value prints all of 5000000000, and "l" on text reads it as
// ordinary text.
TEST(FormatMessage, LengthModifiersAreTheRenderersOwn) {
  Check({
      {"l on 32-bit", FormatMessage("%1$lx", 255), "ff"},
      {"ll on 32-bit", FormatMessage("%lld", -2), "-2"},
      {"hh does not truncate", FormatMessage("%1$hhd", 300), "300"},
      {"h on 64-bit", FormatMessage("%hd", std::int64_t{5000000000}), "5000000000"},
      {"none on 64-bit", FormatMessage("%d", std::int64_t{5000000000}), "5000000000"},
      {"z on 64-bit unsigned", FormatMessage("%zu", std::uint64_t{1} << 40), "1099511627776"},
      {"L on double", FormatMessage("%Lf", 1.5), "1.500000"},
      {"l on text", FormatMessage("%ls", "wide?"), "wide?"},
      {"j on char", FormatMessage("%jc", 'z'), "z"},
      {"t on 32-bit", FormatMessage("%1$tu", 9u), "9"},
  });
}

// Flags that do not apply to the letter are dropped: "#" on d, "0" on s, and precision on c.
// Repeated flags are accepted; in "%1$--+-5d", "-" left-aligns and "+" still applies.
TEST(FormatMessage, FlagsWidthAndPrecision) {
  Check({
      {"zero pad", FormatMessage("%1$08X", 255), "000000FF"},
      {"left", FormatMessage("[%1$-4d]", 5), "[5   ]"},
      {"plus", FormatMessage("%1$+d", 5), "+5"},
      {"space", FormatMessage("%1$ d", 5), " 5"},
      {"hash x", FormatMessage("%1$#x", 255), "0xff"},
      {"hash on d dropped", FormatMessage("%1$#d", 5), "5"},
      {"zero on s dropped", FormatMessage("%1$05s", "ab"), "   ab"},
      {"precision on c dropped", FormatMessage("%1$.3c", 'A'), "A"},
      {"integer precision", FormatMessage("%1$.3d", 7), "007"},
      {"dot alone is precision 0", FormatMessage("%1$.s|", "abc"), "|"},
      {"negative literal precision is none", FormatMessage("%1$.-2s", "abc"), "abc"},
      {"repeated flags", FormatMessage("%1$--+-5d|", 1), "+1   |"},
  });
}

// A "*" takes the next sequential argument, or a numbered one with "*N$", and it must be an
// integer type. A char, double or text there, a number that is zero or out of range, or a missing
// argument ends the output at that point. A negative width means left alignment; a negative
// precision means no precision.
TEST(FormatMessage, StarWidthsAndPrecisions) {
  Check({
      {"width from counter", FormatMessage("%*d|", 5, 42), "   42|"},
      {"left width from counter", FormatMessage("%-*d|", 5, 42), "42   |"},
      {"negative width means left", FormatMessage("%*d|", -4, 7), "7   |"},
      {"precision from counter", FormatMessage("%.*f", 2, 3.14159), "3.14"},
      {"width before precision", FormatMessage("%*.*f", 8, 2, 3.14159), "    3.14"},
      {"negative precision is none", FormatMessage("%.*s", -1, "abc"), "abc"},
      {"width from numbered argument", FormatMessage("%1$*2$d", 42, 6), "    42"},
      {"numbered width for text", FormatMessage("%2$*1$s", 4, "ab"), "  ab"},
      {"precision from numbered argument", FormatMessage("%1$.*2$s", "abcdef", 3), "abc"},
      {"width from unsigned", FormatMessage("%*d", 3u, 1), "  1"},
      {"width from 64-bit", FormatMessage("%*d", std::int64_t{3}, 1), "  1"},
      {"width from unsigned 64-bit", FormatMessage("%*d", std::uint64_t{3}, 1), "  1"},
      {"width from char stops", FormatMessage("x%*d", 'a', 5), "x"},
      {"width from double stops", FormatMessage("a%*d|", 1.5, 3), "a"},
      {"width from text stops", FormatMessage("a%*d|", "3", 3), "a"},
      {"precision from double stops", FormatMessage("a%.*f", 1.5, 3.0), "a"},
      {"numbered width out of range stops", FormatMessage("a%*9$d", 1, 2), "a"},
      {"numbered width zero stops", FormatMessage("a%*0$d", 1, 2), "a"},
      {"width argument missing stops", FormatMessage("a%*d", 3), "a"},
  });
}

// When the leading digits exceed the argument count, they become a width for the next sequential
// argument: "%3x" with two arguments pads 255 to " ff". In "%3$d", "$" becomes the letter; since
// it is not allowed, the default letter is used and "d" stays as literal text.
TEST(FormatMessage, NumberAboveArgumentCountIsAWidth) {
  Check({
      {"letter after digits", FormatMessage("%3x", 255, 1), " ff"},
      {"not-allowed letter replaced", FormatMessage("[%3]", "a", "b"), "[  a"},
      {"at the end no width", FormatMessage("x%3", 42, 43), "x42"},
      {"dollar becomes the letter", FormatMessage("%3$d", 1, 2), "  1d"},
      {"second placeholder of one argument", FormatMessage("%1 %2", "x"), "x x"},
      {"huge number", FormatMessage("%99999999999999999999x|", 1), std::string(kMaxFormattedLength, ' ')},
  });
}

// The template ends inside a specification: its last character gives way to
// the default letter.
TEST(FormatMessage, SpecificationCutByTheEndOfTheTemplate) {
  // The width and precision already read still apply: "a%.34" keeps precision 3 and turns 1.23456
  // into "1.23", and "a%52" keeps width 5.
  Check({
      {"lone percent", FormatMessage("a%", 7), "a7"},
      {"flag", FormatMessage("a%-", 7), "a7"},
      {"width digits", FormatMessage("a%52", 7), "a    7"},
      {"precision dot", FormatMessage("a%5.", 7), "a    7"},
      {"precision digit", FormatMessage("a%.34", 1.23456), "a1.23"},
      {"length", FormatMessage("a%ll", 7), "a7"},
      {"numbered with dollar", FormatMessage("a%1$", 7), "a7"},
      {"star is not passed", FormatMessage("a%*", 3, 7), "a7"},
      {"lone percent without arguments", FormatMessage("a%"), "a"},
  });
}

// A sequential placeholder with no argument left stops the output, keeping the text before it.
// "%n" writes nothing, but it still needs an argument and consumes one.
TEST(FormatMessage, StopRules) {
  Check({
      {"sequential runs out", FormatMessage("%s %s %s!", "a", "b"), "a b "},
      {"no arguments", FormatMessage("x%d y"), "x"},
      {"percent n emptied", FormatMessage("a%nb", 5), "ab"},
      {"numbered percent n emptied", FormatMessage("a%1$nb%1", 5), "ab5"},
      {"percent n needs an argument", FormatMessage("a%nb"), "a"},
      {"percent n consumes its argument", FormatMessage("%n%d", 1, 2), "2"},
  });
}

// A specification with kMaxSpecificationLength - 2 padding digits is accepted, and one digit more
// ends the output before it. The "1$" of a numbered placeholder is not counted, so 57 zeros after
// it still pass.
TEST(FormatMessage, SpecificationLengthLimit) {
  const std::string longest = "[%" + std::string(kMaxSpecificationLength - 2, '0') + "d]";
  const std::string tooLong = "[%" + std::string(kMaxSpecificationLength - 1, '0') + "d]";
  const std::string longWidth = "[%1$" + std::string(kMaxSpecificationLength - 2, '1') + "d]";
  Check({
      {"59 characters", FormatMessage(longest, 5), "[5]"},
      {"60 characters", FormatMessage(tooLong, 5), "["},
      {"59 characters of width", FormatMessage(longWidth, 5).substr(0, 2), "[ "},
      {"numbered prefix not counted", FormatMessage("[%1$" + std::string(57, '0') + "d]", 5), "[5]"},
  });
}

// The output is cut mid-value: "01234" survives after 4090 bytes. A "%%" at 4094 keeps the single
// "%" and drops the "x". A placeholder starting after 4095 bytes adds nothing, and a width-5 field
// starting at 4094 contributes only one space.
TEST(FormatMessage, OutputIsCutAt4095Bytes) {
  const std::string big(5000, 'a');
  EXPECT_EQ(FormatMessage(big), std::string(kMaxFormattedLength, 'a'));
  EXPECT_EQ(FormatMessage("%1", big), std::string(kMaxFormattedLength, 'a'));
  EXPECT_EQ(FormatMessage(std::string(4090, 'a') + "%1", "0123456789"), std::string(4090, 'a') + "01234");
  EXPECT_EQ(FormatMessage(std::string(4094, 'a') + "%%x"), std::string(4094, 'a') + "%");
  EXPECT_EQ(FormatMessage(std::string(4095, 'a') + "%1", 7), std::string(4095, 'a'));
  EXPECT_EQ(FormatMessage(std::string(4094, 'a') + "%1$5d", 7), std::string(4094, 'a') + " ");
}

// Huge widths and precisions, whether literal or passed as INT32_MAX or INT32_MIN, are clamped so
// the output fills to the cap instead of failing. INT32_MIN left-aligns, giving "1" and then
// spaces. On text, precision only limits length, so INT32_MAX leaves "abc" whole.
TEST(FormatMessage, HugeWidthsAndPrecisionsAreClamped) {
  const std::string spaces(kMaxFormattedLength, ' ');
  EXPECT_EQ(FormatMessage("%999999999999d|", 1), spaces);
  EXPECT_EQ(FormatMessage("%*d|", INT32_MAX, 1), spaces);
  const std::string left = FormatMessage("%*d|", INT32_MIN, 1);
  ASSERT_EQ(left.size(), kMaxFormattedLength);
  EXPECT_EQ(left.substr(0, 2), "1 ");
  const std::string digits = FormatMessage("%1$.99999999999f", 1.0);
  ASSERT_EQ(digits.size(), kMaxFormattedLength);
  EXPECT_EQ(digits.substr(0, 4), "1.00");
  EXPECT_EQ(FormatMessage("%.*s", INT32_MAX, "abc"), "abc");
}

// An integer NamedValue serves as a "*" width, giving "  1|". A bool there renders as "1|", and
// text stops the output after "a". A NamedValue passed to FormatMessage renders as its text.
TEST(FormatMessage, RuntimeValues) {
  const std::vector<NamedValue> values{NamedValue(true), NamedValue(std::int64_t{-2}),
                                       NamedValue(std::uint64_t{UINT64_MAX}), NamedValue(0.5), NamedValue("text")};
  EXPECT_EQ(FormatMessageValues("%1 %2 %3 %4 %5", values), "1 -2 18446744073709551615 0.5 text");
  EXPECT_EQ(FormatMessageValues("%*d|", std::vector<NamedValue>{NamedValue(3), NamedValue(1)}), "  1|");
  EXPECT_EQ(FormatMessageValues("%*d|", std::vector<NamedValue>{NamedValue(true), NamedValue(1)}), "1|");
  EXPECT_EQ(FormatMessageValues("a%*d|", std::vector<NamedValue>{NamedValue("3"), NamedValue(1)}), "a");
  EXPECT_EQ(FormatMessage("%1", NamedValue("named")), "named");
}

}  // namespace
}  // namespace Vexa
