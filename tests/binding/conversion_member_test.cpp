// Member conversion rules, one table per member type: every accepted source
// kind, every failure message, and the zero value a failed member is left at.

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vexa/binding/conversion/conversion.h"
#include "tests/binding/conversion_fixture.h"

namespace Vexa::ConversionTest {
namespace {

// One table row: the label goes to SCOPED_TRACE so a failing row is named in the test output.
template <class T>
struct Row {
  const char* label;
  BindingProperty source;
  T expected;           // the member after the conversion
  std::string message;  // "" when the conversion succeeds
};

// Builds and registers a fresh registry per test, so tests that register extra types, such as
// Shared, stay isolated.
class MemberConversion : public ::testing::Test {
 protected:
  MemberConversion() { RegisterTestTypes(registry_); }

  // Converts each row's source into a member that starts at `initial`.
  template <class T>
  void Run(const std::vector<Row<T>>& rows, const T& initial) {
    // Every row starts from the same `initial`, which differs from each failure value, so a row
    // expecting 0 proves a failed conversion reset the member; e.g. Int32 starts at 5 and
    // "Unsigned 2^31" must leave 0.
    for (const Row<T>& row : rows) {
      SCOPED_TRACE(row.label);
      T native = initial;
      const BindingResult result = FromValue(native, row.source, "x", registry_);
      // Checking the message and Succeeded() separately catches a success that carries a message
      // and a failure whose message is empty.
      EXPECT_EQ(result.ErrorMessage(), row.message);
      EXPECT_EQ(result.Succeeded(), row.message.empty());
      EXPECT_EQ(native, row.expected);
    }
  }

  TypeRegistry registry_;
};

// The name 'x' comes from the FromValue call in Run; an Empty source gives this message for every
// member type in these tables.
const std::string kRequired = "A value for 'x' is required.";

// Text is accepted only as exactly "true", "false", "1" or "0"; case and leading blanks fail, and
// numbers of every kind are rejected by kind. Starting at true shows that failures leave false.
TEST_F(MemberConversion, Bool) {
  // This follows "Value <text> ", so empty text yields two spaces before "for".
  const std::string badFormat =
      "for 'x' of type bool is in an incorrect format. Options are \"true\", \"false\", \"1\", \"0\".";
  const std::string badKind = "Couldn't assign value to 'x' of type bool because the input is of an invalid type ";
  Run<bool>(
      {
          {"Bool true", Bool(true), true, ""},
          {"Bool false", Bool(false), false, ""},
          {"text true", Text("true"), true, ""},
          {"text 1", Text("1"), true, ""},
          {"text false", Text("false"), false, ""},
          {"text 0", Text("0"), false, ""},
          {"text TRUE", Text("TRUE"), false, "Value TRUE " + badFormat},
          {"text ' true'", Text(" true"), false, "Value  true " + badFormat},
          {"empty text", Text(""), false, "Value  " + badFormat},
          {"Signed", Signed(1), false, badKind + "signed."},
          {"Unsigned", Unsigned(1), false, badKind + "unsigned."},
          {"Float", Float(1.0), false, badKind + "float."},
          {"Enum", Enum(1), false, badKind + "enum."},
          {"Blob", Bytes({1}), false, badKind + "blob."},
          {"Collection", List({Bool(true)}), false, badKind + "collection."},
          {"Structure", EmptyStructure(), false, badKind + "structure."},
          {"Empty", Empty(), false, kRequired},
      },
      true);
}

// Floats truncate toward zero (2.9 to 2, -2.9 to -2); NaN, infinities and 1e10 are out of range;
// text takes 0x hex and leading-0 octal, and empty text gives 0 without error.
TEST_F(MemberConversion, Int32) {
  const std::string badKind = "Couldn't assign value to 'x' of type int32 because the input is of an invalid type ";
  Run<std::int32_t>(
      {
          {"Signed", Signed(-7), -7, ""},
          {"Unsigned", Unsigned(7), 7, ""},
          {"Unsigned 2^31", Unsigned(2147483648u), 0, "Value 2147483648 for 'x' of type int32 is out of range"},
          {"Float truncates", Float(2.9), 2, ""},
          {"Float truncates toward zero", Float(-2.9), -2, ""},
          {"Float above", Float(1e10), 0, "Value 1e+10 for 'x' of type int32 is out of range"},
          {"Float NaN", Float(std::numeric_limits<double>::quiet_NaN()), 0,
           "Value nan for 'x' of type int32 is out of range"},
          {"Float -inf", Float(-std::numeric_limits<double>::infinity()), 0,
           "Value -inf for 'x' of type int32 is out of range"},
          {"Enum", Enum(-1), -1, ""},
          {"text hex", Text("0x10"), 16, ""},
          {"text octal", Text("010"), 8, ""},
          {"text blank and sign", Text("  -5"), -5, ""},
          {"empty text", Text(""), 0, ""},
          {"text trailing", Text("12abc"), 0, "Value 12abc for 'x' of type int32 is in an incorrect format"},
          {"text decimal point", Text("1.5"), 0, "Value 1.5 for 'x' of type int32 is in an incorrect format"},
          {"text above", Text("2147483648"), 0, "Value 2147483648 for 'x' of type int32 is out of range"},
          {"text beyond 64 bits", Text("-99999999999999999999"), 0,
           "Value -99999999999999999999 for 'x' of type int32 is out of range"},
          {"Bool", Bool(true), 0, badKind + "bool."},
          {"Blob", Bytes({1}), 0, badKind + "blob."},
          {"Collection", EmptyCollection(), 0, badKind + "collection."},
          {"Structure", EmptyStructure(), 0, badKind + "structure."},
          {"Empty", Empty(), 0, kRequired},
      },
      5);
}

// A leading minus in text is always out of range, even "-0" or after blanks. Float -0.5 also
// fails, although truncation would give 0, because the range is checked on the double first.
TEST_F(MemberConversion, Unsigned) {
  Run<std::uint64_t>(
      {
          {"text hex", Text("0x10"), 16, ""},
          {"text minus one", Text("-1"), 0, "Value -1 for 'x' of type uint64 is out of range"},
          {"text minus after blanks", Text(" -1"), 0, "Value  -1 for 'x' of type uint64 is out of range"},
          {"text minus zero", Text("-0"), 0, "Value -0 for 'x' of type uint64 is out of range"},
          {"Enum", Enum(3), 3, ""},
          {"Enum negative", Enum(-1), 0, "Value -1 for 'x' of type uint64 is out of range"},
          {"Float truncates", Float(7.99), 7, ""},
          {"Float negative", Float(-0.5), 0, "Value -0.5 for 'x' of type uint64 is out of range"},
          {"Bool", Bool(false), 0,
           "Couldn't assign value to 'x' of type uint64 because the input is of an invalid type bool."},
      },
      9u);
}

// The limit is float's: 1e39 is a valid double but above FLT_MAX (about 3.4e38), so it fails. Text
// is echoed as written ("1e39"), while numbers are formatted ("1e+39").
TEST_F(MemberConversion, Float) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Run<float>(
      {
          {"Float", Float(0.5), 0.5f, ""},
          {"Signed", Signed(-3), -3.0f, ""},
          {"Unsigned", Unsigned(3), 3.0f, ""},
          {"Enum", Enum(3), 3.0f, ""},
          {"text", Text(" 1.5"), 1.5f, ""},
          {"text exponent", Text("2e3"), 2000.0f, ""},
          {"empty text", Text(""), 0.0f, ""},
          {"Float above float", Float(1e39), 0.0f, "Value 1e+39 for 'x' of type float is out of range"},
          {"Float below float", Float(-1e39), 0.0f, "Value -1e+39 for 'x' of type float is out of range"},
          {"text above float", Text("1e39"), 0.0f, "Value 1e39 for 'x' of type float is out of range"},
          {"text overflow", Text("1e999"), 0.0f, "Value 1e999 for 'x' of type float is out of range"},
          {"text trailing", Text("1.5x"), 0.0f, "Value 1.5x for 'x' of type float is in an incorrect format"},
          {"Bool", Bool(true), 0.0f,
           "Couldn't assign value to 'x' of type float because the input is of an invalid type bool."},
          {"Structure", EmptyStructure(), 0.0f,
           "Couldn't assign value to 'x' of type float because the input is of an invalid type structure."},
          {"Empty", Empty(), 0.0f, kRequired},
      },
      9.0f);

  // NaN passes the range check, as a value and as text.
  for (const BindingProperty& source : {Float(nan), Text("nan")}) {
    // Starting at 1.0 means isnan proves the NaN was written into the member.
    float native = 1.0f;
    const BindingResult result = FromValue(native, source, "x", registry_);
    EXPECT_TRUE(result.Succeeded()) << result.ErrorMessage();
    EXPECT_TRUE(std::isnan(native));
  }
}

// The extremes ±max pass but inf does not; Unsigned 2^64-1 becomes the nearest double, 2^64;
// hex-float text "0x1p4" is 1·2^4 = 16.
TEST_F(MemberConversion, Double) {
  const double max = std::numeric_limits<double>::max();
  Run<double>(
      {
          {"Float max", Float(max), max, ""},
          {"Float -max", Float(-max), -max, ""},
          {"Float inf", Float(std::numeric_limits<double>::infinity()), 0.0,
           "Value inf for 'x' of type double is out of range"},
          {"Unsigned max", Unsigned(18446744073709551615u), 18446744073709551616.0, ""},
          {"text overflow", Text("-1e999"), 0.0, "Value -1e999 for 'x' of type double is out of range"},
          {"text hex", Text("0x1p4"), 16.0, ""},
          {"Blob", Bytes({}), 0.0,
           "Couldn't assign value to 'x' of type double because the input is of an invalid type blob."},
      },
      9.0);
}

// Only String and Enum sources are accepted; an Enum becomes its enumerator's name. Unnamed
// values, unregistered types and a null type fail with a message that, unlike the Enum table,
// names no type.
TEST_F(MemberConversion, String) {
  const std::string notAString = "Couldn't assign value to 'x' because the input is not a string.";
  Run<std::string>(
      {
          {"String", Text("abc"), "abc", ""},
          {"empty String", Text(""), "", ""},
          {"Enum with enumerator", Enum(3), "Three", ""},
          {"Enum without enumerator", Enum(7), "", "7 is not a valid enumeration value for 'x'."},
          {"Enum of unregistered type", Enum(3, &StaticType::Identifier<Inner>()), "",
           "3 is not a valid enumeration value for 'x'."},
          {"Enum without type", Enum(-1, nullptr), "", "-1 is not a valid enumeration value for 'x'."},
          {"Signed", Signed(1), "", notAString},
          {"Unsigned", Unsigned(1), "", notAString},
          {"Float", Float(1.0), "", notAString},
          {"Bool", Bool(true), "", notAString},
          {"Blob", Bytes({65}), "", notAString},
          {"Collection", List({Text("a")}), "", notAString},
          {"Structure", EmptyStructure(), "", notAString},
          {"Empty", Empty(), "", kRequired},
      },
      std::string("keep"));
}

// Re-registering E with "Alias" is expected to change nothing, and for a value named twice the
// expected name is "Bee", which was added after "Zed" but sorts before it.
TEST_F(MemberConversion, StringFromEnumTakesFirstNameOfAValue) {
  registry_.BeginType<E>("E").AddEnumValue("Alias", 3);  // already registered: ignored
  // A local enum with no enumerators: its names exist only in the registry.
  enum class Shared : std::int32_t {};
  registry_.BeginType<Shared>("Shared").AddEnumValue("Zed", 4).AddEnumValue("Bee", 4);
  std::string native;
  const BindingResult result = FromValue(native, Enum(4, &StaticType::Identifier<Shared>()), "x", registry_);
  EXPECT_EQ(result.ErrorMessage(), "");
  EXPECT_EQ(native, "Bee");
}

// Integers, Enums of any type, exact-case names, and number text including hex are all accepted.
// Unsigned 4294967295 reads as the 32-bit -1 (Minus), but 4294967299 = 2^32+3 is rejected, not
// wrapped to Three. Empty text is 0, which is Zero.
TEST_F(MemberConversion, Enum) {
  const std::string badKind = "Couldn't assign value to 'x' of enum type because the input is of an invalid type ";
  Run<E>(
      {
          {"Signed", Signed(3), E::Three, ""},
          {"Signed negative", Signed(-1), E::Minus, ""},
          {"Unsigned", Unsigned(1), E::One, ""},
          {"Unsigned as 32 bits", Unsigned(4294967295u), E::Minus, ""},
          {"Enum", Enum(3), E::Three, ""},
          {"Enum of another type", Enum(1, &StaticType::Identifier<Inner>()), E::One, ""},
          {"name", Text("Three"), E::Three, ""},
          {"number text", Text("3"), E::Three, ""},
          {"hex text", Text("0x3"), E::Three, ""},
          {"empty text is 0", Text(""), E::Zero, ""},
          {"Signed not an enumerator", Signed(2), E::Zero, "2 is not a valid E enumeration value for 'x'."},
          {"Enum not an enumerator", Enum(7), E::Zero, "7 is not a valid E enumeration value for 'x'."},
          {"number text not an enumerator", Text("2"), E::Zero, "2 is not a valid E enumeration value for 'x'."},
          {"name in another case", Text("three"), E::Zero, "three is not a valid E enumeration value for 'x'."},
          {"text beyond int32", Text("4294967299"), E::Zero, "4294967299 is not a valid E enumeration value for 'x'."},
          // Wider numbers never wrap onto an enumerator.
          {"Signed beyond 32 bits", Signed(4294967299), E::Zero,
           "4294967299 is not a valid E enumeration value for 'x'."},
          {"Unsigned beyond 32 bits", Unsigned(18446744073709551615u), E::Zero,
           "18446744073709551615 is not a valid E enumeration value for 'x'."},
          {"Bool", Bool(true), E::Zero, badKind + "bool."},
          {"Float", Float(3.0), E::Zero, badKind + "float."},
          {"Blob", Bytes({3}), E::Zero, badKind + "blob."},
          {"Collection", List({Signed(3)}), E::Zero, badKind + "collection."},
          {"Structure", EmptyStructure(), E::Zero, badKind + "structure."},
          {"Empty", Empty(), E::Zero, kRequired},
      },
      E::One);
}

// Each collection element converts as a uint8: an Empty element becomes 0 rather than failing as
// required, "0xff" is 255, and 256 fails, leaving {0} with a message that names uint8. The initial
// {9, 9} shows the old bytes are dropped.
TEST_F(MemberConversion, Blob) {
  Run<std::vector<std::uint8_t>>(
      {
          {"Blob", Bytes({1, 2, 255}), {1, 2, 255}, ""},
          {"collection of numbers", List({Unsigned(1), Signed(2), Empty(), Text("0xff")}), {1, 2, 0, 255}, ""},
          {"collection out of range", List({Signed(256)}), {0}, "Value 256 for 'x' of type uint8 is out of range"},
          {"String",
           Text("abc"),
           {},
           "Couldn't assign value to 'x' of type blob because the input is of an invalid type string."},
          {"Empty", Empty(), {}, kRequired},
      },
      {9, 9});
}

// A BindingProperty member takes any source kind whole, replacing what it held. Empty still fails
// as required and leaves the member empty.
TEST_F(MemberConversion, ObjectTakesAnyKindAsItIs) {
  BindingProperty source;
  source.GetField("a").SetSigned(1);
  // Setting element 1 creates element 0 as Empty, as the last check of this block shows.
  source.GetField("b").GetElement(1).SetString("two");
  BindingProperty native = Text("old");
  BindingResult result = FromValue(native, source, "x", registry_);
  ASSERT_TRUE(result.Succeeded()) << result.ErrorMessage();
  ASSERT_EQ(native.Kind(), BindingPropertyKind::Structure);
  EXPECT_EQ(native.FindField("a").GetSigned(), 1);
  EXPECT_EQ(native.FindField("b").ElementAt(1).GetString(), "two");
  EXPECT_EQ(native.FindField("b").ElementAt(0).Kind(), BindingPropertyKind::Empty);

  result = FromValue(native, Bool(true), "x", registry_);
  EXPECT_TRUE(result.Succeeded());
  EXPECT_TRUE(native.GetBool());

  result = FromValue(native, Empty(), "x", registry_);
  EXPECT_EQ(result.ErrorMessage(), kRequired);
  EXPECT_TRUE(native.IsEmpty());
}

// Signed integers become Signed and unsigned ones Unsigned, float widens to Float (0.25 is exact),
// enums keep their value and type identifier, byte vectors become a Blob, and a BindingProperty
// becomes the value itself.
TEST_F(MemberConversion, ToValueKinds) {
  const std::int8_t small = -5;
  BindingResult result = ToValue(small, registry_);
  EXPECT_EQ(result.Value().Kind(), BindingPropertyKind::Signed);
  EXPECT_EQ(result.Value().GetSigned(), -5);

  result = ToValue(std::uint8_t{200}, registry_);
  EXPECT_EQ(result.Value().Kind(), BindingPropertyKind::Unsigned);
  EXPECT_EQ(result.Value().GetUnsigned(), 200u);

  // uint64 max stays exact because it is stored as Unsigned, not as a double.
  result = ToValue(std::uint64_t{18446744073709551615u}, registry_);
  EXPECT_EQ(result.Value().GetUnsigned(), 18446744073709551615u);

  result = ToValue(0.25f, registry_);
  EXPECT_EQ(result.Value().Kind(), BindingPropertyKind::Float);
  EXPECT_EQ(result.Value().GetFloat(), 0.25);

  result = ToValue(true, registry_);
  EXPECT_EQ(result.Value().Kind(), BindingPropertyKind::Bool);
  EXPECT_TRUE(result.Value().GetBool());

  result = ToValue(std::string("hi"), registry_);
  EXPECT_EQ(result.Value().GetString(), "hi");

  result = ToValue(E::Minus, registry_);
  ASSERT_EQ(result.Value().Kind(), BindingPropertyKind::Enum);
  EXPECT_EQ(result.Value().GetEnum().value, -1);
  EXPECT_EQ(result.Value().GetEnum().type, &StaticType::Identifier<E>());

  const std::vector<std::uint8_t> bytes{1, 2};
  result = ToValue(bytes, registry_);
  EXPECT_EQ(result.Value().GetBlob(), bytes);

  BindingProperty object;
  object.GetElement(2).SetString("deep");
  result = ToValue(object, registry_);
  EXPECT_EQ(result.Value().ElementAt(2).GetString(), "deep");
  EXPECT_EQ(object.ElementAt(2).GetString(), "deep");  // copied, not moved
}

}  // namespace
}  // namespace Vexa::ConversionTest
