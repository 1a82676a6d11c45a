/*
 * Tests two functions. FormatNamed turns a template with named brace placeholders into a
 * positional template for FormatMessage and records each name and its value in a ParameterTable.
 * FormatNamedMessage renders the final message from the same values. Check compares the positional
 * text and requires the table to hold exactly the expected names and values. The cases cover brace
 * and percent escaping, "#" type suffixes, "?" alternative texts for empty values, "!" hidden
 * placeholders, and keeping the positional result unambiguous.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vexa/util/format.h"

namespace Vexa {
namespace {

// Check also compares the table size with this list, so an unexpected extra entry fails the case.
struct NamedCase {
  const char* format;
  std::vector<NamedValue> values;
  std::string positional;
  std::vector<std::pair<std::string, NamedValue>> recorded;
};

void Check(const std::vector<NamedCase>& cases) {
  for (const NamedCase& c : cases) {
    SCOPED_TRACE(c.format);
    ParameterTable table;
    EXPECT_EQ(FormatNamed(c.format, c.values, table), c.positional);
    EXPECT_EQ(table.size(), c.recorded.size());
    for (const auto& [name, value] : c.recorded) {
      SCOPED_TRACE(name);
      const auto found = table.find(name);
      ASSERT_NE(found, table.end());
      EXPECT_EQ(found->second, value);
    }
  }
}

// Values are taken in placeholder order. A ":" specification goes after "$", so "{count:08X}"
// becomes "%3$08X". An empty "{}" uses a value but records no name.
TEST(FormatNamed, PlaceholdersBecomePositional) {
  Check({
      {"Error response for {method} {url}: {error}",
       {NamedValue("GET"), NamedValue("/x"), NamedValue("boom")},
       "Error response for %1 %2: %3",
       {{"method", NamedValue("GET")}, {"url", NamedValue("/x")}, {"error", NamedValue("boom")}}},
      {"{a}{b}{count:08X}",
       {NamedValue(1), NamedValue(2), NamedValue(255)},
       "%1%2%3$08X",
       {{"a", NamedValue(1)}, {"b", NamedValue(2)}, {"count", NamedValue(255)}}},
      {"{}", {NamedValue(1)}, "%1", {}},
      {"no placeholders", {}, "no placeholders", {}},
  });
}

// "{{" becomes "{", a lone "}" stays, and "}}}" becomes "}}"; "%%" passes through unchanged. A
// printf placeholder outside braces also uses a value, so "{list}" after "%d" becomes %2, and only
// "list" is recorded.
TEST(FormatNamed, BracesAndPercents) {
  Check({
      {"{{x}}", {}, "{x}", {}},
      {"a}b", {}, "a}b", {}},
      {"a}}}b", {}, "a}}b", {}},
      {"100%% {a}", {NamedValue(1)}, "100%% %1", {{"a", NamedValue(1)}}},
      // A printf placeholder outside braces stands for the next value.
      {"%d items in {list}", {NamedValue(3), NamedValue("L")}, "%d items in %2", {{"list", NamedValue("L")}}},
      {"%1$08X {b}", {NamedValue(3), NamedValue("L")}, "%1$08X %2", {{"b", NamedValue("L")}}},
      {"tail %", {NamedValue(3)}, "tail %", {}},
  });
}

// "#" appends a suffix chosen from the value's kind: _bool, _int for signed or unsigned, _float,
// or _str. A name already ending in _int, _time, _ip, _long or _str is kept unchanged, even when
// that suffix disagrees with the value, as with "{#x_str}" holding an integer.
TEST(FormatNamed, TypeSuffixes) {
  Check({
      {"{#flag}", {NamedValue(true)}, "%1", {{"flag_bool", NamedValue(true)}}},
      {"{#count}", {NamedValue(std::int64_t{4})}, "%1", {{"count_int", NamedValue(std::int64_t{4})}}},
      {"{#count}", {NamedValue(std::uint64_t{4})}, "%1", {{"count_int", NamedValue(std::uint64_t{4})}}},
      {"{#ratio}", {NamedValue(0.5)}, "%1", {{"ratio_float", NamedValue(0.5)}}},
      {"{#name}", {NamedValue("n")}, "%1", {{"name_str", NamedValue("n")}}},
      {"{#count_int}", {NamedValue(4)}, "%1", {{"count_int", NamedValue(4)}}},
      {"{#when_time}", {NamedValue("t")}, "%1", {{"when_time", NamedValue("t")}}},
      {"{#peer_ip}", {NamedValue("1.2.3.4")}, "%1", {{"peer_ip", NamedValue("1.2.3.4")}}},
      {"{#size_long}", {NamedValue(4)}, "%1", {{"size_long", NamedValue(4)}}},
      // Only the part after the last "_" counts.
      {"{#a_int_b}", {NamedValue(4)}, "%1", {{"a_int_b_int", NamedValue(4)}}},
      {"{#x_str}", {NamedValue(4)}, "%1", {{"x_str", NamedValue(4)}}},
      {"{a#}", {NamedValue(4)}, "%1", {{"a#", NamedValue(4)}}},
  });
}

// Empty values are "", false, and zero of any numeric kind, including -0.0. For these the
// alternative text is written in place of the placeholder and nothing is recorded; "{x?}" writes
// nothing.
TEST(FormatNamed, AlternativeTextForEmptyValues) {
  Check({
      {"a {x?none} b", {NamedValue("")}, "a none b", {}},
      {"a {x?none} b", {NamedValue(false)}, "a none b", {}},
      {"a {x?none} b", {NamedValue(std::int64_t{0})}, "a none b", {}},
      {"a {x?none} b", {NamedValue(std::uint64_t{0})}, "a none b", {}},
      {"a {x?none} b", {NamedValue(0.0)}, "a none b", {}},
      {"a {x?none} b", {NamedValue(-0.0)}, "a none b", {}},
      {"a {x?none} b", {NamedValue("y")}, "a %1 b", {{"x", NamedValue("y")}}},
      {"a {x?none} b", {NamedValue(true)}, "a %1 b", {{"x", NamedValue(true)}}},
      {"a {x?} b", {NamedValue("")}, "a  b", {}},
      // "?" after ":" is part of the specification; ":" after "?" switches.
      {"{n:5?x}", {NamedValue(1)}, "%1$5?x", {{"n", NamedValue(1)}}},
      {"{n?none:d}", {NamedValue(1)}, "%1$d", {{"n", NamedValue(1)}}},
      {"{n?none:d}", {NamedValue(0)}, "none", {}},
      {"{n?why?}", {NamedValue(0)}, "why?", {}},
  });
}

// A "!" before or after the name hides the placeholder: the value is recorded but nothing is
// written, and the whitespace before it is removed. A backslash escapes }, :, ? and !. A stray "{"
// inside a name is dropped, and a placeholder left open at the end still counts.
TEST(FormatNamed, HiddenEscapesAndStrayBraces) {
  Check({
      {"value is \t {!x}.", {NamedValue(1)}, "value is.", {{"x", NamedValue(1)}}},
      {"line\n{x!}", {NamedValue(1)}, "line", {{"x", NamedValue(1)}}},
      {"{a\\}b}", {NamedValue(1)}, "%1", {{"a}b", NamedValue(1)}}},
      {"{a\\:b:d}", {NamedValue(1)}, "%1$d", {{"a:b", NamedValue(1)}}},
      {"{a\\?b}", {NamedValue(1)}, "%1", {{"a?b", NamedValue(1)}}},
      {"{a\\!}", {NamedValue(1)}, "%1", {{"a!", NamedValue(1)}}},
      {"{a{b}", {NamedValue(1)}, "%1", {{"ab", NamedValue(1)}}},
      {"a {b", {NamedValue(1)}, "a %1", {{"b", NamedValue(1)}}},
      {"a {b\\", {NamedValue(1)}, "a %1", {{"b", NamedValue(1)}}},
  });
}

// A placeholder with no value left writes nothing and records nothing. A repeated name keeps the
// later value in the table.
TEST(FormatNamed, MissingAndRepeatedValues) {
  Check({
      {"x {a} {b} y", {NamedValue(1)}, "x %1  y", {{"a", NamedValue(1)}}},
      {"{a} {a}", {NamedValue(1), NamedValue(2)}, "%1 %2", {{"a", NamedValue(2)}}},
      {"{a} {!b} {c?alt}", {}, "  ", {}},
  });
}

// A digit or "$" right after a placeholder would be read as part of its
// number, and a "%" in an alternative text as a specification.
TEST(FormatNamed, PositionalTemplateStaysUnambiguous) {
  // The check looks at what actually ends up next to the placeholder. After the hidden "{!m}"
  // removes itself and the space before it, the "5" still forces "%1$s".
  Check({
      {"{n}0", {NamedValue(5)}, "%1$s0", {{"n", NamedValue(5)}}},
      {"{n}$", {NamedValue(5)}, "%1$s$", {{"n", NamedValue(5)}}},
      {"{n} {!m}5", {NamedValue(5), NamedValue(6)}, "%1$s5", {{"n", NamedValue(5)}, {"m", NamedValue(6)}}},
      {"{n:d}0", {NamedValue(5)}, "%1$d0", {{"n", NamedValue(5)}}},
      {"{x?100%}", {NamedValue("")}, "100%%", {}},
  });
}

// Braces inside a value are not parsed again, so the payload "{]" appears as it is in the message.
TEST(FormatNamed, MessageFromTheSameValues) {
  struct Case {
    const char* format;
    std::vector<NamedValue> values;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"Error response for {method} {url}: {error}",
       {NamedValue("GET"), NamedValue("/x"), NamedValue("boom")},
       "Error response for GET /x: boom"},
      {"{a}-{b}-{count:08X}", {NamedValue("a"), NamedValue("b"), NamedValue(255)}, "a-b-000000FF"},
      {"{n}0 items", {NamedValue(5)}, "50 items"},
      {"{f} {b} {u}",
       {NamedValue(0.25), NamedValue(true), NamedValue(std::uint64_t{UINT64_MAX})},
       "0.25 1 18446744073709551615"},
      {"{x?100%} done, 100%%", {NamedValue("")}, "100% done, 100%"},
      {"%s and {b}", {NamedValue("x"), NamedValue("y")}, "x and y"},
      {"Failed to deserialize response payload \"{payload}\" to a {type}",
       {NamedValue("{]"), NamedValue("VerifyResponse")},
       "Failed to deserialize response payload \"{]\" to a VerifyResponse"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    ParameterTable table;
    EXPECT_EQ(FormatNamedMessage(c.format, c.values, table), c.message);
  }
}

// A default NamedValue is empty text. Integer types map to Signed or Unsigned by their signedness,
// and float maps to Double. Conversions saturate: 1e300 becomes INT64_MAX and -1.0 becomes
// unsigned 0. Equality compares the kind as well, so signed 1 differs from unsigned 1.
TEST(NamedValue, EmptinessAndConversions) {
  EXPECT_TRUE(NamedValue().IsEmpty());
  EXPECT_EQ(NamedValue().kind(), NamedValue::Kind::Text);
  EXPECT_EQ(NamedValue(std::int8_t{-1}).kind(), NamedValue::Kind::Signed);
  EXPECT_EQ(NamedValue(std::uint16_t{1}).kind(), NamedValue::Kind::Unsigned);
  EXPECT_EQ(NamedValue(1.0f).kind(), NamedValue::Kind::Double);
  EXPECT_EQ(NamedValue(static_cast<const char*>(nullptr)).AsText(), "");
  EXPECT_EQ(NamedValue(1e300).AsSigned(), INT64_MAX);
  EXPECT_EQ(NamedValue(-1e300).AsSigned(), INT64_MIN);
  EXPECT_EQ(NamedValue(-1.0).AsUnsigned(), 0u);
  EXPECT_EQ(NamedValue(std::uint64_t{7}).AsDouble(), 7.0);
  EXPECT_FALSE(NamedValue(1) == NamedValue(std::uint64_t{1}));
}

}  // namespace
}  // namespace Vexa
