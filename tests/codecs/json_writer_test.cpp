// ToJson: the compact and pretty layouts, escaping, numbers, enums and blobs.

#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "vexa/binding/types/type_registry.h"
#include "vexa/codecs/json.h"

namespace Vexa {
namespace {

// Pale repeats Light's value 1, and Unregistered is never added to the registry, for the enum
// test.
enum class Shade : std::int32_t { Dark = 0, Light = 1, Pale = 1 };
enum class Unregistered : std::int32_t { One = 1 };

// {"a": [1, 2], "b": {}}, with "b" inserted first.
BindingProperty SmallStructure() {
  // GetField and GetElement add what they name on first use, so assigning through them builds the
  // value.
  BindingProperty value;
  value.GetField("b").MakeStructure();
  value.GetField("a").GetElement(0).SetUnsigned(1);
  value.GetField("a").GetElement(1).SetUnsigned(2);
  return value;
}

TEST(JsonWriter, EmptyRootIsEmptyTextButNestedEmptyIsNull) {
  // An Empty root writes no text at all, pretty or not, while an Empty value inside a container
  // writes null.
  EXPECT_EQ(ToJson(BindingProperty{}), "");
  EXPECT_EQ(ToJson(BindingProperty{}, nullptr, "\n"), "");

  BindingProperty list;
  // GetElement(0) alone makes a one-element list whose element stays Empty.
  list.GetElement(0);
  EXPECT_EQ(ToJson(list), "[null]");
  BindingProperty object;
  object.GetField("x");
  EXPECT_EQ(ToJson(object), "{\"x\":null}");
}

TEST(JsonWriter, CompactLayout) {
  BindingProperty value = SmallStructure();
  value.GetField("c").SetString("t");
  value.GetField("d").MakeCollection();
  value.GetField("e").GetField("f").SetBool(false);
  const std::string expected = R"({"a":[1,2],"b":{},"c":"t","d":[],"e":{"f":false}})";
  EXPECT_EQ(ToJson(value), expected);
  // A null registry and an empty line break give the same compact text as the defaults.
  EXPECT_EQ(ToJson(value, nullptr, ""), expected);
}

TEST(JsonWriter, PrettyLayout) {
  const BindingProperty value = SmallStructure();
  // A non-empty line break turns on the pretty layout: four spaces per level, ": " after names,
  // and an empty container kept as {} on one line.
  EXPECT_EQ(ToJson(value, nullptr, "\n"),
            "{\n"
            "    \"a\": [\n"
            "        1,\n"
            "        2\n"
            "    ],\n"
            "    \"b\": {}\n"
            "}");
  EXPECT_EQ(ToJson(value, nullptr, "\r\n"),
            "{\r\n    \"a\": [\r\n        1,\r\n        2\r\n    ],\r\n    \"b\": {}\r\n}");
  // Any text is a line break, and line feeds inside strings are escaped, so
  // only the layout's own line feeds are replaced.
  BindingProperty text;
  text.GetElement(0).SetString("x\ny");
  EXPECT_EQ(ToJson(text, nullptr, "<br>"), "[<br>    \"x\\ny\"<br>]");
  // A scalar root has no layout line feeds, so the break text never shows.
  EXPECT_EQ(ToJson(BindingProperty(text.ElementAt(0)), nullptr, "\n"), "\"x\\ny\"");
}

TEST(JsonWriter, FieldsInByteOrderWhateverTheInsertionOrder) {
  BindingProperty value;
  value.GetField("b").SetUnsigned(1);
  value.GetField("a").SetUnsigned(2);
  value.GetField("B").SetUnsigned(3);
  value.GetField("\xC3\xA9").SetUnsigned(4);
  // Names are ordered by their bytes: "B" (0x42) comes before the lowercase letters, and the name
  // starting with byte 0xC3 comes last.
  EXPECT_EQ(ToJson(value), "{\"B\":3,\"a\":2,\"b\":1,\"\xC3\xA9\":4}");
}

TEST(JsonWriter, Scalars) {
  struct Case {
    const char* name;
    void (*set)(BindingProperty&);
    const char* json;
  };
  // Floats keep a point or an exponent so they read back as Float, 1.0 rather than 1; they take
  // the shortest digits that read back, as in 0.1, and write exponents without a plus sign or
  // zeros, as in 1e21. NaN and the infinities, which JSON lacks, become null.
  const Case cases[] = {
      {"true", [](BindingProperty& v) { v.SetBool(true); }, "true"},
      {"false", [](BindingProperty& v) { v.SetBool(false); }, "false"},
      {"signed", [](BindingProperty& v) { v.SetSigned(-5); }, "-5"},
      {"signed min", [](BindingProperty& v) { v.SetSigned(std::numeric_limits<std::int64_t>::min()); },
       "-9223372036854775808"},
      {"signed zero", [](BindingProperty& v) { v.SetSigned(0); }, "0"},
      // Either side of the 32-bit range, where the writer changes its digits.
      {"signed 32-bit min", [](BindingProperty& v) { v.SetSigned(INT32_MIN); }, "-2147483648"},
      {"signed below 32 bits", [](BindingProperty& v) { v.SetSigned(std::int64_t{INT32_MIN} - 1); }, "-2147483649"},
      {"signed 32-bit max", [](BindingProperty& v) { v.SetSigned(INT32_MAX); }, "2147483647"},
      {"signed above 32 bits", [](BindingProperty& v) { v.SetSigned(std::int64_t{INT32_MAX} + 1); }, "2147483648"},
      {"unsigned 32-bit max", [](BindingProperty& v) { v.SetUnsigned(UINT32_MAX); }, "4294967295"},
      {"unsigned above 32 bits", [](BindingProperty& v) { v.SetUnsigned(std::uint64_t{UINT32_MAX} + 1); },
       "4294967296"},
      {"unsigned max", [](BindingProperty& v) { v.SetUnsigned(std::numeric_limits<std::uint64_t>::max()); },
       "18446744073709551615"},
      {"float 1", [](BindingProperty& v) { v.SetFloat(1.0); }, "1.0"},
      {"float 0", [](BindingProperty& v) { v.SetFloat(0.0); }, "0.0"},
      {"float -0", [](BindingProperty& v) { v.SetFloat(-0.0); }, "-0.0"},
      {"float 1e21", [](BindingProperty& v) { v.SetFloat(1e21); }, "1e21"},
      {"float 1.5e-7", [](BindingProperty& v) { v.SetFloat(1.5e-7); }, "1.5e-7"},
      {"float 0.1", [](BindingProperty& v) { v.SetFloat(0.1); }, "0.1"},
      {"float max", [](BindingProperty& v) { v.SetFloat(std::numeric_limits<double>::max()); },
       "1.7976931348623157e308"},
      {"float min subnormal", [](BindingProperty& v) { v.SetFloat(std::numeric_limits<double>::denorm_min()); },
       "5e-324"},
      {"NaN", [](BindingProperty& v) { v.SetFloat(std::numeric_limits<double>::quiet_NaN()); }, "null"},
      {"infinity", [](BindingProperty& v) { v.SetFloat(std::numeric_limits<double>::infinity()); }, "null"},
      {"-infinity", [](BindingProperty& v) { v.SetFloat(-std::numeric_limits<double>::infinity()); }, "null"},
      {"empty string", [](BindingProperty& v) { v.SetString(""); }, "\"\""},
      {"empty blob", [](BindingProperty& v) { v.SetBlob(Blob{}); }, "\"\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BindingProperty value;
    c.set(value);
    EXPECT_EQ(ToJson(value), c.json);
  }
}

TEST(JsonWriter, NonFiniteFloatsKeepTheTextValid) {
  BindingProperty value;
  value.GetField("a").SetFloat(std::numeric_limits<double>::quiet_NaN());
  value.GetField("b").GetElement(0).SetFloat(std::numeric_limits<double>::infinity());
  value.GetField("b").GetElement(1).SetFloat(2.5);
  // null stands in for each non-finite value at any depth, and the finite neighbour is written as
  // usual in both layouts.
  EXPECT_EQ(ToJson(value), R"({"a":null,"b":[null,2.5]})");
  EXPECT_EQ(ToJson(value, nullptr, "\n"), "{\n    \"a\": null,\n    \"b\": [\n        null,\n        2.5\n    ]\n}");
}

TEST(JsonWriter, StringEscapes) {
  std::string text = "\"\\/\b\t\n\f\r";
  // Appended with an explicit length so the NUL byte stays in the text.
  text += std::string("\0\x01\x1F\x7F\xC3\xA9\xFF", 7);
  BindingProperty value;
  value.SetString(text);
  EXPECT_EQ(ToJson(value), "\"\\\"\\\\/\\b\\t\\n\\f\\r\\u0000\\u0001\\u001F\x7F\xC3\xA9\xFF\"");
}

// Texts are checked for bytes to escape four at a time: one such byte at any
// place of a word or of the bytes after the last word is escaped, and bytes
// either side of those values pass through, in strings and names alike.
TEST(JsonWriter, EveryPlaceOfATextIsCheckedForEscapes) {
  const struct {
    char byte;
    const char* written;
  } cases[] = {{'"', "\\\""}, {'\\', "\\\\"}, {'\x01', "\\u0001"}, {'\x1f', "\\u001F"},
               {' ', " "},      {'#', "#"},        {'[', "["},            {']', "]"},
               {'\x7f', "\x7f"}, {'\xc3', "\xc3"}};
  // Lengths 1 to 9 reach two full words and a byte left over. Every case byte goes to every index,
  // with 'a' elsewhere. The unescaped cases neighbour the escaped ones: space after 0x1F, '#'
  // after '"', '[' and ']' around '\\', and 0x7F.
  for (std::size_t length = 1; length <= 9; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      for (const auto& c : cases) {
        std::string text(length, 'a');
        text[at] = c.byte;
        const std::string written =
            "\"" + std::string(at, 'a') + c.written + std::string(length - at - 1, 'a') + "\"";
        SCOPED_TRACE(written);
        BindingProperty value;
        value.SetString(text);
        EXPECT_EQ(ToJson(value), written);
        BindingProperty structure;
        // The same text used as a field name must come out the same.
        structure.GetField(text).SetBool(true);
        EXPECT_EQ(ToJson(structure), "{" + written + ":true}");
      }
    }
  }
}

TEST(JsonWriter, FieldNamesAreEscapedLikeStrings) {
  BindingProperty value;
  // An explicit length keeps the NUL inside the name; the writer escapes it as it does in a string
  // value.
  value.GetField(std::string_view("a\"\0b", 4)).SetBool(true);
  EXPECT_EQ(ToJson(value), "{\"a\\\"\\u0000b\":true}");
}

TEST(JsonWriter, BlobIsAStringOfItsRawBytes) {
  BindingProperty value;
  const std::uint8_t bytes[] = {0x00, 0x41, 0xFF};
  value.SetBlob(std::span<const std::uint8_t>(bytes));
  EXPECT_EQ(ToJson(value), "\"\\u0000A\xFF\"");
  value.SetBlob(Blob{});
  EXPECT_EQ(ToJson(value), "\"\"");
}

TEST(JsonWriter, EnumsByNameThroughTheRegistry) {
  TypeRegistry registry;
  registry.Reset();
  // Names are given out of name order; 1 is named by both Light and Pale.
  registry.BeginType<Shade>("TestShade").AddEnumValue("Light", 1).AddEnumValue("Dark", 0).AddEnumValue("Pale", 1);

  BindingProperty value;
  value.GetElement(0).SetEnum({0, &StaticType::Identifier<Shade>()});
  // Two names share 1: the first in name order.
  value.GetElement(1).SetEnum({1, &StaticType::Identifier<Shade>()});
  // -7 has no name, Unregistered has no entry and a null type has none, so these three write their
  // number.
  value.GetElement(2).SetEnum({-7, &StaticType::Identifier<Shade>()});
  value.GetElement(3).SetEnum({1, &StaticType::Identifier<Unregistered>()});
  value.GetElement(4).SetEnum({1, nullptr});

  EXPECT_EQ(ToJson(value, &registry), R"(["Dark","Light",-7,1,1])");
  // Without a registry, every enum writes its number.
  EXPECT_EQ(ToJson(value), "[0,1,-7,1,1]");
}

TEST(JsonWriter, DeepValueWithoutRecursion) {
  // Far deeper than a recursive walk could go on a thread stack.
  constexpr std::uint32_t kDepth = 1'000'000;
  BindingProperty value;
  // Each GetElement(0) through the pointer adds the next collection, building a million nested
  // lists with 7 innermost.
  BindingProperty* level = &value;
  for (std::uint32_t i = 0; i < kDepth; ++i) {
    level = &level->GetElement(0);
  }
  level->SetUnsigned(7);
  const std::string json = ToJson(value);
  EXPECT_EQ(json, std::string(kDepth, '[') + "7" + std::string(kDepth, ']'));
}

}  // namespace
}  // namespace Vexa
