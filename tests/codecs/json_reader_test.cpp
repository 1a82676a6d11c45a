// FromJson: values, number kinds, repeated keys, failure messages, and the
// inputs that used to crash the reader.

#include <string>

#include <gtest/gtest.h>

#include "vexa/codecs/json.h"
#include "vexa/codecs/internal/json_reading.h"
#include "tests/support/small_stack.h"
#include "codec_test_support.h"

namespace Vexa {
namespace {

using CodecTest::Describe;

// A table row; text is a std::string rather than a C string so rows can hold NUL bytes and the
// bytes after them.
struct Case {
  std::string text;
  // The described value on success, else the failure message.
  std::string expected;
};

// One expected string covers both outcomes: Describe of the value on success, the error message on
// failure, so a row fails whether the text is wrongly accepted or wrongly refused.
void ExpectDecodes(const Case& c) {
  SCOPED_TRACE(c.text);
  const BindingResult result = FromJson(c.text);
  EXPECT_EQ(result.Succeeded() ? Describe(result.Value()) : result.ErrorMessage(), c.expected);
}

TEST(JsonReader, RootValues) {
  // Whitespace around the root is skipped, and the last row shows fields described as "a" before
  // "b" though "b" comes first in the text.
  const Case cases[] = {
      {"null", "~"},
      {" \t\r\nnull \n", "~"},
      {"true", "true"},
      {"false", "false"},
      {"\"x\"", "\"x\""},
      {"[]", "[]"},
      {"{}", "{}"},
      {"[null,true,[],{}]", "[~,true,[],{}]"},
      {R"({"b":{"c":[1,{"d":null}]},"a":"t"})", R"({"a":"t","b":{"c":[u1,{"d":~}]}})"},
  };
  for (const Case& c : cases) {
    ExpectDecodes(c);
  }
}

TEST(JsonReader, NumberKinds) {
  // Nonnegative integers read as Unsigned up to 18446744073709551615, negative ones as Signed down
  // to -9223372036854775808, and one past either end as Float; "-0" stays Signed 0, while "-0.0"
  // with its fraction is Float -0, and 1e-400 underflows to 0 rather than failing.
  const Case cases[] = {
      {"0", "u0"},
      {"-0", "s0"},
      {"-1", "s-1"},
      {"4294967295", "u4294967295"},
      {"4294967296", "u4294967296"},
      {"-2147483648", "s-2147483648"},
      {"-2147483649", "s-2147483649"},
      {"18446744073709551615", "u18446744073709551615"},
      {"18446744073709551616", "f1.8446744073709552e+19"},
      {"-9223372036854775808", "s-9223372036854775808"},
      {"-9223372036854775809", "f-9.2233720368547758e+18"},
      {"1.0", "f1"},
      {"1e2", "f100"},
      {"1E+2", "f100"},
      {"-0.0", "f-0"},
      {"0.1", "f0.10000000000000001"},
      {"1.7976931348623157e308", "f1.7976931348623157e+308"},
      {"5e-324", "f4.9406564584124654e-324"},
      {"1e-400", "f0"},
      {"100000000000000000000", "f1e+20"},
  };
  for (const Case& c : cases) {
    ExpectDecodes(c);
  }
}

TEST(JsonReader, Strings) {
  const Case cases[] = {
      {R"("\u0041\n\"\\\/")", R"("A\n\"\\/")"},
      {R"("\uD83D\uDE00")", "\"\xF0\x9F\x98\x80\""},
      {"\"\xC3\xA9\"", "\"\xC3\xA9\""},
      // No validation: bytes that are not UTF-8 pass as they are.
      {"\"\xFF\xFE\"", "\"\xFF\xFE\""},
  };
  for (const Case& c : cases) {
    ExpectDecodes(c);
  }
}

TEST(JsonReader, StringValuesKeepEmbeddedNulButFieldNamesEndThere) {
  const BindingResult value = FromJson(R"("a\u0000b")");
  ASSERT_TRUE(value.Succeeded());
  // Built with an explicit length of 3 so the NUL and the b after it are part of the compared
  // string.
  EXPECT_EQ(value.Value().GetString(), std::string("a\0b", 3));

  // Both NUL names are cut to "a", so all three members land on one field: 1 is replaced by
  // {"x":2}, which then merges with {"y":3}.
  const BindingResult object = FromJson(R"({"a\u0000b":1,"a\u0000c":{"x":2},"a":{"y":3}})");
  ASSERT_TRUE(object.Succeeded());
  EXPECT_EQ(Describe(object.Value()), R"({"a":{"x":u2,"y":u3}})");
}

TEST(JsonReader, TextEndsAtTheFirstNulByte) {
  // A NUL ends the text wherever it sits: what follows it is never read, a leading NUL leaves an
  // empty document, and one inside an array or string is reported at its own offset as the end.
  const Case cases[] = {
      {std::string("[1]\0garbage", 11), "[u1]"},
      {std::string("\0[1]", 4), "Error: The document is empty. at offset 0."},
      {std::string("[1\0]", 4), "Error: Missing a comma or ']' after an array element. at offset 2."},
      {std::string("\"a\0\"", 4), "Error: Missing a closing quotation mark in string. at offset 2."},
  };
  for (const Case& c : cases) {
    ExpectDecodes(c);
  }
  // A plain text read after these cut-short ones still decodes in full.
  const BindingResult result = FromJson("[2]");
  EXPECT_EQ(Describe(result.Value()), "[u2]");
}

TEST(JsonReader, RepeatedKeys) {
  // A repeated key merges into the earlier value: a later scalar replaces it, a later null leaves
  // it, structures merge field by field with the later winning, arrays concatenate, and a
  // different kind replaces; separate objects in an array never merge.
  const Case cases[] = {
      {R"({"a":1,"a":2})", R"({"a":u2})"},
      {R"({"a":1,"a":null})", R"({"a":u1})"},
      {R"({"a":null,"a":null})", R"({"a":~})"},
      {R"({"a":{"x":1,"y":2},"a":{"y":3,"z":4}})", R"({"a":{"x":u1,"y":u3,"z":u4}})"},
      {R"({"a":[1],"a":[2,3]})", R"({"a":[u1,u2,u3]})"},
      {R"({"a":[1],"a":{"y":2}})", R"({"a":{"y":u2}})"},
      {R"({"a":{"x":1},"a":"t"})", R"({"a":"t"})"},
      {R"({"a":"t","a":[null]})", R"({"a":[~]})"},
      {R"({"a":{"b":[1]},"a":{"b":[2]}})", R"({"a":{"b":[u1,u2]}})"},
      {R"([{"a":1,"a":2},{"a":3}])", R"([{"a":u2},{"a":u3}])"},
  };
  for (const Case& c : cases) {
    ExpectDecodes(c);
  }
}

TEST(JsonReader, FailureMessages) {
  // Each message is the reader's text plus the offset where reading stopped, e.g. 7 in
  // "{\"a\":1,}", the brace where a name was due, but 0, the number's start, for "1e309". "01"
  // reads 0 as the whole root, so the 1 is a second value.
  const Case cases[] = {
      {"", "Error: The document is empty. at offset 0."},
      {" \t\r\n", "Error: The document is empty. at offset 4."},
      {"1 2", "Error: The document root must not be followed by other values. at offset 2."},
      {"{}x", "Error: The document root must not be followed by other values. at offset 2."},
      {"01", "Error: The document root must not be followed by other values. at offset 1."},
      {"nul", "Error: Invalid value. at offset 3."},
      {"[1,]", "Error: Invalid value. at offset 3."},
      {"{\"a\":1,}", "Error: Missing a name for object member. at offset 7."},
      {"{1:2}", "Error: Missing a name for object member. at offset 1."},
      {"{\"a\" 1}", "Error: Missing a colon after a name of object member. at offset 5."},
      {"{\"a\":1 \"b\"}", "Error: Missing a comma or '}' after an object member. at offset 7."},
      {"[1 2]", "Error: Missing a comma or ']' after an array element. at offset 3."},
      {R"("\u12G4")", "Error: Incorrect hex digit after \\u escape in string. at offset 1."},
      {R"("\uD800x")", "Error: The surrogate pair in string is invalid. at offset 1."},
      {R"("\x")", "Error: Invalid escape character in string. at offset 1."},
      {"\"abc", "Error: Missing a closing quotation mark in string. at offset 4."},
      {"\"a\x01\"", "Error: Invalid escape character in string. at offset 2."},
      {"1e309", "Error: Number too big to be stored in double. at offset 0."},
      {"[0e400]", "Error: Number too big to be stored in double. at offset 1."},
      {"1.", "Error: Miss fraction part in number. at offset 2."},
      {"1e+", "Error: Miss exponent in number. at offset 3."},
      {"-", "Error: Invalid value. at offset 1."},
      {"NaN", "Error: Invalid value. at offset 0."},
      {"[1,2", "Error: Missing a comma or ']' after an array element. at offset 4."},
      {"{\"a\":", "Error: Invalid value. at offset 5."},
      {"[\"a\":1]", "Error: Missing a comma or ']' after an array element. at offset 4."},
      {"// c\n1", "Error: Invalid value. at offset 0."},
      {"['a']", "Error: Invalid value. at offset 1."},
  };
  for (const Case& c : cases) {
    ExpectDecodes(c);
  }
}

TEST(JsonReader, StructuralCharacterAtTheRootIsAnInvalidValue) {
  // The iterative reader calls these an empty document; the recursive one,
  // whose results we keep, an invalid value.
  const Case cases[] = {
      {"]", "Error: Invalid value. at offset 0."},
      {"  }", "Error: Invalid value. at offset 2."},
      {",", "Error: Invalid value. at offset 0."},
      {"\n:1", "Error: Invalid value. at offset 1."},
  };
  for (const Case& c : cases) {
    ExpectDecodes(c);
  }
}

TEST(JsonReader, HugeNegativeExponentsAreZero) {
  // Exponents far below a double's range, even with more digits than any integer holds, give zero
  // with the mantissa's sign, and leading zeros in an exponent don't count:
  // 2.5e-0000000000000000000001 is 0.25.
  const Case cases[] = {
      {"0.0000074836628E-2147483636", "f0"},
      {"1e-00011111111111", "f0"},
      {"128.74836467836484838364836483643636483648e-336", "f0"},
      {"-0.0000074836628E-2147483636", "f-0"},
      {"[0.0000074836628e-2147483636,1,2.5e-0000000000000000000001]", "[f0,u1,f0.25]"},
      {"[1e-999999,1e-1000000,123456789.123456789e-99999999999999999999999]", "[f0,f0,f0]"},
      // Inside strings the same characters are text and stay as they are.
      {R"(["1e-2147483636","\"1e-2147483636",1e-2147483636])", R"(["1e-2147483636","\"1e-2147483636",f0])"},
      {R"({"1e-2147483636\\":0.5e-2147483636})", R"({"1e-2147483636\\":f0})"},
      // Error offsets after such a number are unchanged.
      {"[1e-2147483636x]", "Error: Missing a comma or ']' after an array element. at offset 14."},
      {"1e-99999999999999999999 x", "Error: The document root must not be followed by other values. at offset 24."},
      {"1e-2147483636e-2147483636", "Error: The document root must not be followed by other values. at offset 13."},
      {"1.e-2147483636", "Error: Miss fraction part in number. at offset 2."},
      {"1e2147483636", "Error: Number too big to be stored in double. at offset 0."},
  };
  for (const Case& c : cases) {
    ExpectDecodes(c);
  }
  // The look-out for such exponents reads the text in blocks: every place of
  // the "e-" against a block's edges.
  for (std::size_t pad = 0; pad < 140; ++pad) {
    // Each extra space shifts the first "e-" one byte further, so the pads walk it over a run of
    // 140 byte positions.
    const std::string text = "[" + std::string(pad, ' ') + "1e-2147483636,-2E-99999999]";
    ExpectDecodes({text, "[f0,f-0]"});
  }
}

TEST(JsonReader, MillionLevelsDecodeOnAHostSizedStack) {
  const bool ran = TestSupport::RunOnSmallStack(TestSupport::kHostStackBytes, [] {
    // Reading, writing and copying a million levels must all fit on a host-sized stack, so none of
    // them may spend stack per level.
    constexpr std::size_t kDepth = 1'000'000;
    const std::string arrays = std::string(kDepth, '[') + std::string(kDepth, ']');
    BindingResult result = FromJson(arrays);
    ASSERT_TRUE(result.Succeeded()) << result.ErrorMessage();
    EXPECT_EQ(ToJson(result.Value()), arrays);
    // Copying is a third deep walk; looking two levels into the copy checks that it holds the
    // nesting.
    const BindingProperty copy(result.Value());
    EXPECT_EQ(copy.ElementAt(0).ElementAt(0).Kind(), BindingPropertyKind::Collection);

    std::string objects;
    for (std::size_t i = 0; i < kDepth; ++i) {
      objects += "{\"a\":";
    }
    objects += "1" + std::string(kDepth, '}');
    result = FromJson(objects);
    ASSERT_TRUE(result.Succeeded()) << result.ErrorMessage();
    EXPECT_EQ(ToJson(result.Value()), objects);

    // With only openers, the error falls at offset 1000000, the text's end, where a value was due.
    const BindingResult open = FromJson(std::string(kDepth, '['));
    EXPECT_EQ(open.ErrorMessage(), "Error: Invalid value. at offset 1000000.");
  });
  // Asserted after the lambda so that a body that never ran cannot pass.
  ASSERT_TRUE(ran);
}

// The deepest text still read by the recursive reader, and the first one read
// again without it, give the same value, nothing doubled by the second reading.
TEST(JsonReader, DepthAroundTheRecursiveLimit) {
  const bool ran = TestSupport::RunOnSmallStack(TestSupport::kHostStackBytes, [] {
    // Levels alternate an array opening with 7 and an object keyed "k", so both kinds of container
    // sit at the limit.
    for (const std::size_t depth : {JsonDetail::kRecursiveDepthLimit, JsonDetail::kRecursiveDepthLimit + 1}) {
      std::string text;
      for (std::size_t i = 0; i < depth; ++i) {
        text += i % 2 == 0 ? "[7," : "{\"k\":";
      }
      text += "0";
      // Counting i back down closes each level with the bracket that the same i % 2 test chose for
      // its opener.
      for (std::size_t i = depth; i-- > 0;) {
        text += i % 2 == 0 ? "]" : "}";
      }
      const BindingResult result = FromJson(text);
      ASSERT_TRUE(result.Succeeded()) << result.ErrorMessage();
      EXPECT_EQ(ToJson(result.Value()), text);
    }
  });
  ASSERT_TRUE(ran);
}

}  // namespace
}  // namespace Vexa
